// The system's recorder against a PulseAudio of the test's own: starts that deliver from their first
// fragment (audio waiting at the connect, a main thread busy meanwhile), a microphone that is unplugged
// with no other input (every source unloaded) or with only the speakers' monitor left, the student's own
// move to that monitor, a microphone that stalls (a FIFO nobody writes), a sound server killed and started
// again under the running program, an error of a stream that was stopped since, a stop whose file cannot
// be closed, and a recorder that goes while it starts.

#include "platform/recorder/pulse_audio_recorder.h"
#include "platform/recorder/system_audio_recorder.h"

#include "l10n/l10n.h"
#include "services/audio/recording_service.h"
#include "services/audio/wav_pcm.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/private_sound_server.h"
#include "support/test_paths.h"
#include "support/unclosable_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::PrivateSoundServer;
using test_support::waitUntil;

namespace {

// Writes PCM into a FIFO in 100 ms pieces at the pace of time: `before`, then nothing for `stall` while
// it keeps the FIFO open (a microphone that stalls), then `after`.
class FifoFeeder {
 public:
  FifoFeeder(const QString& fifo, QByteArray before, std::chrono::milliseconds stall, QByteArray after) {
    thread_ = std::thread([path = QFile::encodeName(fifo), before, stall, after, this] {
      const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      auto write = [fd](const QByteArray& pcm) {
        const auto start = std::chrono::steady_clock::now();
        for (qsizetype offset = 0; offset < pcm.size(); offset += 3200) {
          std::this_thread::sleep_until(start + std::chrono::milliseconds(offset / 32));
          if (::write(fd, pcm.constData() + offset, std::min<qsizetype>(3200, pcm.size() - offset)) <= 0) return;
        }
      };
      write(before);
      beforeWritten_ = true;
      std::this_thread::sleep_for(stall);
      write(after);
      ::close(fd);
    });
  }
  ~FifoFeeder() { thread_.join(); }
  bool beforeWritten() const { return beforeWritten_; }

 private:
  std::atomic<bool> beforeWritten_ = false;
  std::thread thread_;
};

class PulseAudioRecorderOwnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseAudioRecorder::available()) GTEST_SKIP() << "built without libpulse";
    if (!PrivateSoundServer::installed()) GTEST_SKIP() << "no pulseaudio";
    server_ = std::make_unique<PrivateSoundServer>();
    ASSERT_TRUE(server_->up()) << "the test's own PulseAudio did not start";
    server_->useInThisProcess();
  }

  // A recording service over the system's recorder, writing below a data root of its own.
  std::unique_ptr<RecordingService> makeService(PcmTeeWriter::FileFactory captureFile = {}) {
    RecordingService::Options options;
    options.dataRoot = [root = root_.path()]() -> QCoro::Task<QString> { co_return root; };
    options.captureFile = std::move(captureFile);
    return std::make_unique<RecordingService>(createSystemAudioRecorder(), std::move(options));
  }

  // The server's numbers of this program's record streams.
  QStringList ownRecordStreams() const {
    const QString listing = server_->pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).value_or(QString());
    QStringList numbers;
    for (const QString& block : listing.split(QStringLiteral("Source Output #"), Qt::SkipEmptyParts)) {
      if (block.contains(QStringLiteral("application.name = \"Tallowin\""))) {
        numbers << block.section(QLatin1Char('\n'), 0, 0).trimmed();
      }
    }
    return numbers;
  }

  // The 16-bit samples of `pcm` that are not silence.
  static qsizetype soundingSamples(const QByteArray& pcm) {
    qsizetype count = 0;
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2) {
      if (pcm[at] != 0 || pcm[at + 1] != 0) ++count;
    }
    return count;
  }

  QStringList recordings() const {
    return QDir(root_.filePath(QStringLiteral("recordings"))).entryList(QDir::Files, QDir::Name);
  }

  // Checks that the file holds every byte the capture received, with a header that counts them.
  static void expectWholeFile(const QString& path, qint64 captured) {
    const QByteArray wav = test_support::readBytes(path);
    EXPECT_EQ(wav.size(), WavPcm::headerBytes + captured);
    EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(wav.size() - WavPcm::headerBytes));
  }

  // Waits `span` and says whether the capture stayed without a stall the whole time.
  static bool arrivesThroughout(const RecordingService& service, std::chrono::milliseconds span) {
    bool stalled = false;
    waitUntil([&] {
      stalled = stalled || !service.soundArriving();
      return false;
    }, span);
    return !stalled && service.soundArriving();
  }

  std::unique_ptr<PrivateSoundServer> server_;
  QTemporaryDir root_;
};

// Writes PCM into a FIFO at `speed` times the pace of time, from the moment it is made. Ahead of time
// (speed 3) it is a feeder with a backlog: the server has audio for a stream at the moment it connects
// (the pipe source leaves the FIFO unread while nobody records it). Writes that find the FIFO full are
// tried again until the feeder goes.
class PacedFeeder {
 public:
  PacedFeeder(const QString& fifo, QByteArray pcm, int speed = 3) {
    thread_ = std::thread([path = QFile::encodeName(fifo), pcm, speed, this] {
      const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return;
      const auto start = std::chrono::steady_clock::now();
      qsizetype offset = 0;
      while (offset < pcm.size() && !stop_) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(offset / (32 * speed)));
        const ssize_t n = ::write(fd, pcm.constData() + offset, std::min<qsizetype>(3200, pcm.size() - offset));
        if (n > 0) {
          offset += n;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      ::close(fd);
      written_ = true;
    });
  }
  ~PacedFeeder() {
    stop_ = true;
    thread_.join();
  }
  void waitWritten() {
    while (!written_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<bool> written_ = false;
  std::thread thread_;
};

// A start delivers from the first fragment the server sends, however early that comes: with audio
// waiting at the connect (a feeder ahead of time) and with the main thread held busy for 300 ms while
// the stream opens and a microphone speaks in real time. The first audio arrives right after the start
// (a start that drops its first delivery gets none before the input is opened again, past the 2 s stall
// limit), the input is never taken for a stalled one, and the file holds it all. Several starts in a
// row, as a student starts lectures. The pipe microphone throughout: the null sink's monitor hands over
// its first audio up to the sink's 2 s render block late, which is the test server's and not the start's.
struct FirstAudioCase {
  const char* name;
  int feedSpeed;  // 3: ahead of time, with audio waiting at the connect; 1: in real time
  bool busyMainThread;
};

void PrintTo(const FirstAudioCase& c, std::ostream* out) { *out << c.name; }

// One test for each way a start meets its first audio, so that each runs in its own process within the
// limit of one test: the three starts of each case speak in real time (a minute and more for all of them
// in a sanitized build, whose waits are three times as long).
class PulseAudioRecorderStart : public PulseAudioRecorderOwnServer, public ::testing::WithParamInterface<FirstAudioCase> {};

TEST_P(PulseAudioRecorderStart, DeliversFromItsFirstFragment) {
  const FirstAudioCase& c = GetParam();
  ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("pipe_mic")}).has_value());
  // Audio that outlasts the checks below at the feeder's speed, however long a build's waits are scaled:
  // a feeder that ran dry would be a stall of the test's own.
  const qint64 feedMs = c.feedSpeed * (test_support::scaled(1500ms + 2500ms) + 2s).count();
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    test_support::LogCapture log;
    auto service = makeService();
    PacedFeeder feeder(server_->fifoPath(), test_support::pcmPattern(feedMs * WavPcm::byteRate / 1000, start),
                       c.feedSpeed);
    QCoro::Task<QString> starting = service->startRecording();
    if (c.busyMainThread) QThread::msleep(300);
    const QString path = awaitTask(std::move(starting));
    // Timed from the stream being ready (the start returned), so a server slow to connect under load
    // does not count; well short of the stall limit, which a start that drops its first delivery
    // waits out before anything arrives.
    EXPECT_TRUE(waitUntil([&] { return service->capturedBytes() > 0; }, 1500ms))
        << "no audio arrived in the first 1.5 s after the stream was ready";
    EXPECT_TRUE(arrivesThroughout(*service, 2500ms)) << "the input was taken for a stalled one";
    EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("no audio has arrived")));
    const RecordingStopResult result = awaitTask(service->stopRecording());
    expectWholeFile(path, service->capturedBytes());
    EXPECT_GE(result.duration, 2s);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseAudioRecorderStart,
                         ::testing::Values(FirstAudioCase{"audioWaitingAtTheConnect", 3, false},
                                           FirstAudioCase{"aMainThreadBusyWhileTheStreamOpens", 1, true},
                                           FirstAudioCase{"both", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The only microphone is unplugged while the speakers play: the server moves the stream to what is left,
// the monitor of the speakers. The recording does not follow it there (nor reopen onto it, and the log
// says why in true words): nothing of the speakers is in the file, the capture says no sound arrives,
// and it goes on from the same microphone when that is back, though the server's default is another one.
// A move to another microphone is followed without a break, and a recording begun on the monitor (chosen
// as the input on purpose) records it. With the server remembering streams' inputs
// (module-stream-restore), as on every desktop.
TEST_F(PulseAudioRecorderOwnServer, AnUnpluggedMicrophoneIsNotFollowedToTheSpeakers) {
  ASSERT_TRUE(server_->pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore")}).has_value());
  ASSERT_TRUE(server_->playTone());
  ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("pipe_mic")}).has_value());
  const QByteArray spoken = test_support::pcmPattern(WavPcm::byteRate, 3);
  {
    auto service = makeService();
    const QString path = awaitTask(service->startRecording());
    PacedFeeder feeder(server_->fifoPath(), spoken);
    feeder.waitWritten();  // written whole before the microphone goes
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size(); }, 10s));
    test_support::LogCapture log;
    ASSERT_TRUE(server_->unloadMicrophones());
    QElapsedTimer sinceUnplug;
    sinceUnplug.start();
    ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 10s));
    EXPECT_LT(sinceUnplug.elapsed(), 8000);
    // The input is opened again meanwhile, and refuses the monitor.
    ASSERT_TRUE(waitUntil([&] { return log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("no input to record yet")); }, 10s));
    EXPECT_FALSE(service->soundArriving());
    EXPECT_EQ(service->capturedBytes(), spoken.size()) << "the speakers reached the recording";
    const QString said = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("the microphone the recording was on (pipe_mic) is gone"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("the only input left"))) << said.toStdString();

    server_->unloadSources();  // the speakers' sink too (the microphones are gone already)
    ASSERT_TRUE(server_->loadSources(QStringLiteral("room_mic")));
    const QByteArray back = test_support::pcmPattern(WavPcm::byteRate, 5);
    PacedFeeder again(server_->fifoPath(), back);
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size() + back.size(); }, 15s))
        << "the microphone that came back is not recorded";
    awaitTask(service->stopRecording());
    const QByteArray wav = test_support::readBytes(path);
    EXPECT_TRUE(wav.mid(WavPcm::headerBytes, spoken.size()) == spoken) << "the speakers reached the recording";
    EXPECT_TRUE(wav.mid(WavPcm::headerBytes + spoken.size(), back.size()) == back)
        << "the recording did not go on from its own microphone";
  }
  ASSERT_TRUE(server_->playTone());

  // Moved from one microphone to another: followed, with no notice.
  ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("pipe_mic")}).has_value());
  {
    auto service = makeService();
    awaitTask(service->startRecording());
    PacedFeeder feeder(server_->fifoPath(), spoken);
    feeder.waitWritten();
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size(); }, 10s));
    ASSERT_TRUE(server_->pactl({QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")}).has_value());
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size() + WavPcm::byteRate; }, 5s))
        << "the other microphone is not followed";
    EXPECT_TRUE(arrivesThroughout(*service, 1s));
    awaitTask(service->stopRecording());
  }

  // Begun on the monitor: it is what the student chose, and it records.
  ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("room.monitor")}).has_value());
  {
    auto service = makeService();
    awaitTask(service->startRecording());
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 5s));
    EXPECT_TRUE(arrivesThroughout(*service, 1s));
    awaitTask(service->stopRecording());
  }
}

// The student moves the recording from the microphone to the speakers' monitor in the desktop's mixer,
// to take the sound of a video: the move is followed, and what the speakers play reaches the file after
// what the microphone heard. When no sound arrives for a while afterwards, the input opened
// again (the speakers fell silent for a while) is that monitor, the source the recording was on, not the
// server's default microphone: without the server remembering the choice (first) and with it
// (module-stream-restore, as on every desktop).
TEST_F(PulseAudioRecorderOwnServer, AMoveTheStudentMakesToTheSpeakersIsFollowed) {
  ASSERT_TRUE(server_->playTone());
  const QByteArray spoken = test_support::pcmPattern(WavPcm::byteRate, 4);
  for (const bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "with module-stream-restore" : "without module-stream-restore");
    if (restore) {
      ASSERT_TRUE(server_->pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore")}).has_value());
    }
    // The default is the pipe microphone, silent but for what the test writes.
    ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("pipe_mic")}).has_value());
    test_support::LogCapture log;
    auto service = makeService();
    const QString path = awaitTask(service->startRecording());
    PacedFeeder feeder(server_->fifoPath(), spoken);
    feeder.waitWritten();
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size(); }, 10s));
    const QStringList streams = ownRecordStreams();
    ASSERT_EQ(streams.size(), 1);
    ASSERT_TRUE(server_->pactl({QStringLiteral("move-source-output"), streams.first(), QStringLiteral("room.monitor")})
                    .has_value());
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= spoken.size() + 2 * WavPcm::byteRate; }, 15s))
        << "the monitor the student chose is not recorded";
    EXPECT_TRUE(arrivesThroughout(*service, 1s));

    // The speakers fall silent (suspended) until the input is opened again, which is on the monitor.
    ASSERT_TRUE(server_->pactl({QStringLiteral("suspend-sink"), QStringLiteral("room"), QStringLiteral("1")}).has_value());
    ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 10s));
    const qint64 atStall = service->capturedBytes();
    QSignalSpy reopened(service.get(), &RecordingService::inputReopened);
    ASSERT_TRUE(waitUntil([&] { return reopened.count() > 0; }, 10s));
    ASSERT_TRUE(server_->pactl({QStringLiteral("suspend-sink"), QStringLiteral("room"), QStringLiteral("0")}).has_value());
    ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= atStall + 2 * WavPcm::byteRate; }, 20s))
        << "the input opened again is not the monitor the recording was on";
    awaitTask(service->stopRecording());
    const QString said = log.lines().join(QLatin1Char('\n'));
    EXPECT_FALSE(said.contains(QStringLiteral("monitor of the speakers"))) << said.toStdString();

    const QByteArray wav = test_support::readBytes(path);
    EXPECT_TRUE(wav.mid(WavPcm::headerBytes, spoken.size()) == spoken);
    // The tone the speakers play is in the rest (its samples are silence only where it crosses zero).
    const QByteArray played = wav.mid(WavPcm::headerBytes + spoken.size());
    EXPECT_GT(soundingSamples(played), played.size() / 2 / 2) << "the speakers' sound is not in the file";
  }
}

// End is pressed and the file cannot be closed: the capture lets go of the microphone at once and for
// good (the server has no record stream of the program, also after the input watch's limits), and the
// next recording starts in the same running program.
TEST_F(PulseAudioRecorderOwnServer, AStopThatCannotCloseItsFileLetsGoOfTheMicrophone) {
  auto broken = std::make_shared<bool>(false);
  auto service = makeService(test_support::UnclosableFile::factory(broken));
  awaitTask(service->startRecording());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s));
  ASSERT_EQ(ownRecordStreams().size(), 1);
  *broken = true;
  EXPECT_THROW(awaitTask(service->stopRecording()), AudioFileError);
  EXPECT_FALSE(service->isRecording());
  EXPECT_TRUE(waitUntil([&] { return ownRecordStreams().isEmpty(); }, 5s));
  // Past the first-audio limit and the stall limit, after which a watch still running opens it again.
  EXPECT_FALSE(waitUntil([&] { return !ownRecordStreams().isEmpty(); }, 7s)) << "the microphone was opened again";

  *broken = false;
  const QString next = awaitTask(service->startRecording());
  EXPECT_EQ(ownRecordStreams().size(), 1);
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s));
  awaitTask(service->stopRecording());
  expectWholeFile(next, service->capturedBytes());
  EXPECT_TRUE(waitUntil([&] { return ownRecordStreams().isEmpty(); }, 5s));
}

// A recorder that goes while its stream still opens, or is stopped then, leaves nothing behind that
// still calls it, and the stream is closed on the recorder's thread. Audio flows the whole time.
TEST_F(PulseAudioRecorderOwnServer, ARecorderThatGoesWhileItStartsIsNotCalledAgain) {
  ASSERT_TRUE(server_->playTone());
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto recorder = std::make_unique<PulseAudioRecorder>();
    qint64 received = 0;
    QObject::connect(recorder.get(), &AudioRecorder::pcm, [&](const QByteArray& chunk) { received += chunk.size(); });
    QCoro::Task<void> starting = recorder->startStream(RecordConfig{});
    QThread::msleep(round * 20);  // the server answers meanwhile, and audio arrives
    if (round % 2 == 0) {
      recorder.reset();
    } else {
      awaitTask(recorder->stop());
    }
    awaitTask(std::move(starting));
    const qint64 atEnd = received;
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(received, atEnd) << "a stopped recorder delivered";
  }
  // Every connection was closed again.
  EXPECT_TRUE(waitUntil([&] {
    return server_->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("clients")})
               .value_or(QStringLiteral("x"))
               .count('\n') <= 1;
  }, 5s));
}

// A USB microphone unplugged on a machine with no other input: every source goes. Nothing arrives, which
// the capture tells within the stall limit (well within 8 s), the file stops growing and the recording
// waits; when a source is back as the default, the same recording goes on from it.
TEST_F(PulseAudioRecorderOwnServer, ARecordingWaitsWhileNoSourceIsLeftAndGoesOnWhenOneIsBack) {
  auto service = makeService();
  const QString path = awaitTask(service->startRecording());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s));

  ASSERT_TRUE(server_->unloadSources());
  QElapsedTimer sinceUnplug;
  sinceUnplug.start();
  ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 10s));
  EXPECT_LT(sinceUnplug.elapsed(), 8000);
  const qint64 atUnplug = service->capturedBytes();
  QElapsedTimer waited;
  waited.start();
  waitUntil([&] { return waited.elapsed() >= 3000; });
  EXPECT_EQ(service->capturedBytes(), atUnplug);
  EXPECT_FALSE(service->soundArriving());
  EXPECT_TRUE(service->isRecording());
  EXPECT_GE(service->inputGaps(), 3s);

  ASSERT_TRUE(server_->loadSources());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= atUnplug + WavPcm::byteRate; }, 15s));
  EXPECT_TRUE(service->soundArriving());
  const RecordingStopResult result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.path, path);
  expectWholeFile(path, service->capturedBytes());
  EXPECT_EQ(recordings().size(), 1);
}

// The microphone stalls: no bytes arrive, though the source is there. Told within the stall limit; when
// it delivers again, the recording holds exactly what it delivered, before and after.
TEST_F(PulseAudioRecorderOwnServer, AStalledMicrophoneIsToldAndWhatItDeliversLaterJoinsTheSameFile) {
  ASSERT_TRUE(server_->pactl({QStringLiteral("set-default-source"), QStringLiteral("pipe_mic")}).has_value());
  const QByteArray before = test_support::pcmPattern(3 * WavPcm::byteRate, 1);
  const QByteArray after = test_support::pcmPattern(2 * WavPcm::byteRate, 7);
  auto service = makeService();
  const QString path = awaitTask(service->startRecording());
  // Three seconds of nothing: the input is opened again two seconds after the last chunk, and the next
  // time two seconds later, with the feed back in between.
  FifoFeeder feeder(server_->fifoPath(), before, 3s, after);
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= before.size(); }, 15s));
  QElapsedTimer sinceStall;
  sinceStall.start();
  ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 10s));
  EXPECT_LT(sinceStall.elapsed(), 8000);
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= before.size() + after.size(); }, 15s));
  EXPECT_TRUE(service->soundArriving());
  awaitTask(service->stopRecording());
  const QByteArray wav = test_support::readBytes(path);
  EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(before.size() + after.size()));
  EXPECT_TRUE(wav.mid(WavPcm::headerBytes) == before + after) << "the recording is not what the microphone delivered";
}

// The sound server is killed under a recording and started again more than three seconds later (after
// the one retry of Qt's own backend). While it is away the recording waits, a stop keeps what arrived,
// and a new start says in words what is wrong and leaves no file; once it is back, the recording that
// waited goes on and a new one records, in the same running program.
TEST_F(PulseAudioRecorderOwnServer, ASoundServerThatRestartsNeedsNoRestartOfTheProgram) {
  auto service = makeService();
  const QString first = awaitTask(service->startRecording());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s));
  ASSERT_TRUE(server_->kill());
  ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 8s));
  waitUntil([] { return false; }, 4s);
  awaitTask(service->stopRecording());
  expectWholeFile(first, service->capturedBytes());

  try {
    awaitTask(service->startRecording());
    ADD_FAILURE() << "a start went ahead without a sound server";
  } catch (const AppError& error) {
    EXPECT_EQ(error.message(), l10n::tr().microphoneUnavailable());
  }
  EXPECT_EQ(recordings(), QStringList{QFileInfo(first).fileName()}) << "a failed start left a file";

  ASSERT_TRUE(server_->start());
  const QString second = awaitTask(service->startRecording());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s))
      << "the restarted server's microphone delivers nothing";

  // A recording that waits through a restart goes on when the server is back.
  ASSERT_TRUE(server_->kill());
  ASSERT_TRUE(waitUntil([&] { return !service->soundArriving(); }, 8s));
  const qint64 atKill = service->capturedBytes();
  waitUntil([] { return false; }, 4s);
  ASSERT_TRUE(server_->start());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= atKill + WavPcm::byteRate; }, 15s));
  EXPECT_TRUE(service->soundArriving());
  awaitTask(service->stopRecording());
  expectWholeFile(second, service->capturedBytes());
}

// A start that fails says what failed: a server that does not answer within the start's time (stalled) is
// not told as a missing microphone, and a server that answers without a microphone is. A failed start
// leaves no file, and once the server is mended the same service records.
TEST_F(PulseAudioRecorderOwnServer, AFailedStartTellsASilentServerFromAMissingMicrophone) {
  struct FailedStart {
    const char* name;
    bool (*breakServer)(PrivateSoundServer&);
    bool (*mendServer)(PrivateSoundServer&);
    QString expected;
  };
  const FailedStart cases[] = {
      {"stalled server", [](PrivateSoundServer& server) { return server.stall(); },
       [](PrivateSoundServer& server) { return server.resume(); }, l10n::tr().soundServerNotAnswering()},
      {"no microphone", [](PrivateSoundServer& server) { return server.unloadSources(); },
       [](PrivateSoundServer& server) { return server.loadSources(); }, l10n::tr().microphoneUnavailable()},
  };
  auto service = makeService();
  for (const FailedStart& failed : cases) {
    SCOPED_TRACE(failed.name);
    ASSERT_TRUE(failed.breakServer(*server_));
    try {
      awaitTask(service->startRecording());
      ADD_FAILURE() << "a start went ahead";
    } catch (const AppError& error) {
      EXPECT_EQ(error.message(), failed.expected);
    }
    ASSERT_TRUE(failed.mendServer(*server_));
    EXPECT_TRUE(recordings().isEmpty()) << "a failed start left a file";
  }
  const QString path = awaitTask(service->startRecording());
  ASSERT_TRUE(waitUntil([&] { return service->capturedBytes() >= WavPcm::byteRate; }, 10s));
  awaitTask(service->stopRecording());
  expectWholeFile(path, service->capturedBytes());
}

// A stream that fails reports it; a failure that was still on its way when its stream was stopped and a
// new one started stays with the stream that raised it.
TEST_F(PulseAudioRecorderOwnServer, AStreamErrorReachesOnlyTheStreamThatRaisedIt) {
  PulseAudioRecorder recorder;
  QSignalSpy errors(&recorder, &AudioRecorder::streamError);
  qint64 received = 0;
  QObject::connect(&recorder, &AudioRecorder::pcm, [&](const QByteArray& chunk) { received += chunk.size(); });
  // With no source left the server kills the stream (with another one it would move the stream there).
  awaitTask(recorder.startStream(RecordConfig{}));
  ASSERT_TRUE(waitUntil([&] { return received > 0; }, 5s));
  ASSERT_TRUE(server_->unloadSources());
  ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, 5s)) << "the killed stream was not reported";

  ASSERT_TRUE(server_->loadSources());
  awaitTask(recorder.startStream(RecordConfig{}));
  ASSERT_TRUE(server_->unloadSources());
  QThread::msleep(500);  // the failure is on its way, not yet handled
  awaitTask(recorder.stop());
  ASSERT_TRUE(server_->loadSources());
  const qint64 before = received;
  awaitTask(recorder.startStream(RecordConfig{}));
  ASSERT_TRUE(waitUntil([&] { return received > before; }, 5s));
  EXPECT_EQ(errors.count(), 1) << errors.last().at(0).toString().toStdString();
  awaitTask(recorder.stop());
}

}  // namespace
