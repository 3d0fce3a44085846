// Microphone capture with a scripted recorder: the WAV file and the PCM stream, the captured duration,
// pause and resume, the level stream, failing starts, cancel and dispose, the WAV size limit and the
// window writer of a cloud session.

#include "services/audio/recording_service.h"

#include "l10n/l10n.h"
#include "services/audio/background_capture.h"
#include "services/audio/pcm_tee_writer.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_audio_recorder.h"
#include "support/full_disk_file.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/unclosable_file.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

#include <csignal>
#include <sys/resource.h>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::FakeAudioRecorder;
using test_support::pcmPattern;
using test_support::readBytes;
using test_support::waitUntil;

namespace {

class CountingKeepAwake final : public KeepAwake {
 public:
  int acquired = 0;
  int released = 0;
  bool throws = false;
  void acquire() override {
    ++acquired;
    if (throws) throw std::runtime_error("no session bus");
  }
  void release() override {
    ++released;
    if (throws) throw std::runtime_error("no session bus");
  }
};

// Files of this process that are open on `path` right now.
int openDescriptorsOn(const QString& path) {
  const QString target = QFileInfo(path).canonicalFilePath();
  int count = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) ++count;
  }
  return count;
}

quint32 wavDataSize(const QString& path) {
  const QByteArray bytes = readBytes(path);
  return bytes.size() >= 44 ? qFromLittleEndian<quint32>(bytes.constData() + 40) : 0;
}

// A window writer that notes what it was given and, for each chunk, how large the WAV file already was.
class FakeWindowWriter final : public PcmWindowWriter {
 public:
  struct Log {
    QString folder;
    QString stem;
    QStringList calls;
    QByteArray received;
    QList<qint64> wavSizeAtAdd;
    std::function<void(const SttAudioWindow&)> onWindow;
    int failAddNumber = -1;  // the add (counted from 0) that throws
  };
  FakeWindowWriter(std::shared_ptr<Log> log, QString wavPath) : log_(std::move(log)), wavPath_(std::move(wavPath)) {}

  QCoro::Task<void> add(QByteArray pcm) override {
    const int number = static_cast<int>(log_->wavSizeAtAdd.size());
    log_->wavSizeAtAdd.append(QFileInfo(wavPath_).size());
    co_await QCoro::sleepFor(2ms);  // a slow consumer: later chunks queue behind it
    if (number == log_->failAddNumber) throw std::runtime_error("window write failed");
    log_->received += pcm;
    log_->calls << QStringLiteral("add");
  }
  QCoro::Task<void> flush() override {
    log_->calls << QStringLiteral("flush");
    co_return;
  }
  QCoro::Task<void> close() override {
    log_->calls << QStringLiteral("close");
    co_return;
  }

 private:
  std::shared_ptr<Log> log_;
  QString wavPath_;
};

}  // namespace

class RecordingServiceTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    previousKeepAwake_ = BackgroundCapture::setKeepAwake(keepAwake);
    BackgroundCapture::end();
    keepAwake->released = 0;
  }
  void TearDown() override {
    service.reset();
    BackgroundCapture::end();
    BackgroundCapture::setKeepAwake(previousKeepAwake_);
  }

  void makeService(std::function<void(RecordingService::Options&)> adjust = {}) {
    auto fake = std::make_unique<FakeAudioRecorder>();
    recorder = fake.get();
    RecordingService::Options options;
    options.dataRoot = [root = tempPath()]() -> QCoro::Task<QString> { co_return root; };
    options.clock = clock;
    options.levelInterval = 5ms;
    if (adjust) adjust(options);
    service = std::make_unique<RecordingService>(std::move(fake), std::move(options));
  }

  QString expectedPath() const { return tempPath("recordings") + QStringLiteral("/rec_%1.wav").arg(clock->epochMs()); }

  template <typename T>
  RecordingStateError::Reason stateErrorOf(QCoro::Task<T> task) {
    try {
      awaitTask(std::move(task));
    } catch (const RecordingStateError& error) {
      return error.reason();
    }
    ADD_FAILURE() << "no state error";
    return {};
  }

  std::shared_ptr<CountingKeepAwake> keepAwake = std::make_shared<CountingKeepAwake>();
  std::unique_ptr<RecordingService> service;
  FakeAudioRecorder* recorder = nullptr;
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>(1700000000000);

 private:
  std::shared_ptr<KeepAwake> previousKeepAwake_;
};

TEST_F(RecordingServiceTest, WritesEveryChunkToTheWavFileAndThePcmStreamInOrder) {
  makeService();
  QByteArray published;
  QObject::connect(service.get(), &RecordingService::pcmChunk, [&](const QByteArray& chunk) { published += chunk; });

  const QString path = awaitTask(service->startRecording());
  EXPECT_EQ(path, expectedPath());
  EXPECT_TRUE(service->isRecording());
  ASSERT_TRUE(recorder->startedWith);
  EXPECT_EQ(recorder->startedWith->sampleRate, 16000);
  EXPECT_EQ(recorder->startedWith->numChannels, 1);
  EXPECT_EQ(recorder->startedWith->bitRate, 128000);
  EXPECT_FALSE(recorder->startedWith->autoGain || recorder->startedWith->echoCancel || recorder->startedWith->noiseSuppress);
  EXPECT_EQ(keepAwake->acquired, 1);
  EXPECT_TRUE(BackgroundCapture::isActive());

  QByteArray sent;
  for (int i = 0; i < 20; ++i) {
    const QByteArray chunk = pcmPattern(3200 + 2 * i, i);
    sent += chunk;
    recorder->push(chunk);
  }
  recorder->push({});
  EXPECT_EQ(service->capturedBytes(), sent.size());

  const RecordingStopResult result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.path, path);
  // The wall clock stood still; the file's own length decides.
  EXPECT_EQ(result.duration.count(), sent.size() / 32);
  EXPECT_EQ(published, sent);
  EXPECT_EQ(readBytes(path), WavPcm::header(sent.size()) + sent);
  EXPECT_EQ(wavDataSize(path), static_cast<quint32>(service->capturedBytes()));
  EXPECT_EQ(openDescriptorsOn(path), 0);
  EXPECT_EQ(keepAwake->released, 1);
  EXPECT_FALSE(BackgroundCapture::isActive());
  EXPECT_TRUE(recorder->calls.contains("stop"));
  EXPECT_FALSE(service->isRecording());
}

struct DurationCase {
  qint64 fileBytes;
  qint64 expectedMs;
};

class RecordingDuration : public RecordingServiceTest, public ::testing::WithParamInterface<DurationCase> {};

// The length is what the file holds, also less than a millisecond or nothing at all (a microphone that
// delivered no sound records no time), whatever the clock says.
TEST_P(RecordingDuration, IsWhatTheFileHolds) {
  makeService();
  awaitTask(service->startRecording());
  if (GetParam().fileBytes > 0) recorder->push(pcmPattern(GetParam().fileBytes));
  clock->advance(1000ms);
  awaitTask(service->pauseRecording());
  clock->advance(5000ms);  // paused: not counted
  awaitTask(service->resumeRecording());
  clock->advance(1500ms);
  EXPECT_EQ(awaitTask(service->stopRecording()).duration.count(), GetParam().expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingDuration,
                         ::testing::Values(DurationCase{0, 0}, DurationCase{20, 0}, DurationCase{31, 0},
                                           DurationCase{32, 1}, DurationCase{64000, 2000}, DurationCase{3200000, 100000}));

TEST_F(RecordingServiceTest, PauseAndResumeKeepEveryChunkAndSwitchTheLevelOff) {
  makeService();
  QList<double> levels;
  QObject::connect(service.get(), &RecordingService::amplitude, [&](double level) { levels << level; });

  awaitTask(service->pauseRecording());  // idle: nothing happens
  awaitTask(service->resumeRecording());
  EXPECT_TRUE(recorder->calls.isEmpty());

  awaitTask(service->startRecording());
  recorder->amplitudeDbfs = -30;
  ASSERT_TRUE(waitUntil([&] { return !levels.isEmpty(); }));
  EXPECT_DOUBLE_EQ(levels.last(), 0.5);

  const QByteArray before = pcmPattern(6400, 1);
  recorder->push(before);
  awaitTask(service->pauseRecording());
  EXPECT_EQ(recorder->calls.last(), "pause");
  const QString path = expectedPath();
  EXPECT_EQ(QFileInfo(path).size(), 44 + before.size());  // the pause waited for the write
  const qsizetype levelsAtPause = levels.size();
  waitUntil([] { return false; }, 60ms);
  EXPECT_EQ(levels.size(), levelsAtPause);

  awaitTask(service->resumeRecording());
  EXPECT_EQ(recorder->calls.last(), "resume");
  recorder->amplitudeDbfs = -80;
  ASSERT_TRUE(waitUntil([&] { return levels.size() > levelsAtPause && levels.last() == 0.0; }));
  const QByteArray after = pcmPattern(3200, 2);
  recorder->push(after);
  awaitTask(service->stopRecording());
  EXPECT_EQ(readBytes(path), WavPcm::header(before.size() + after.size()) + before + after);
}

TEST_F(RecordingServiceTest, LevelSamplesThatFailAreSkipped) {
  makeService();
  QList<double> levels;
  QObject::connect(service.get(), &RecordingService::amplitude, [&](double level) { levels << level; });
  recorder->amplitudeFailure = "device gone";
  awaitTask(service->startRecording());
  waitUntil([] { return false; }, 40ms);
  EXPECT_TRUE(levels.isEmpty());
  recorder->amplitudeFailure.reset();
  recorder->amplitudeDbfs = 0;
  ASSERT_TRUE(waitUntil([&] { return !levels.isEmpty(); }));
  EXPECT_DOUBLE_EQ(levels.last(), 1.0);
}

TEST(RecordingLevel, MapsMinusSixtyToZeroDbfsOntoZeroToOne) {
  const std::pair<double, double> cases[] = {{-160, 0}, {-80, 0}, {-60, 0}, {-45, 0.25}, {-30, 0.5},
                                             {0, 1},    {6, 1},   {-INFINITY, 0}, {NAN, 0}};
  for (const auto& [dbfs, level] : cases) {
    EXPECT_DOUBLE_EQ(RecordingService::levelFromDbfs(dbfs), level) << dbfs;
  }
}

TEST_F(RecordingServiceTest, ASecondStartFailsAndTheFirstCaptureGoesOn) {
  makeService();
  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(640, 1));
  clock->advance(5ms);
  EXPECT_EQ(stateErrorOf(service->startRecording()), RecordingStateError::Reason::recordingInProgress);
  EXPECT_TRUE(service->isRecording());
  recorder->push(pcmPattern(640, 2));
  const auto result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.path, path);
  EXPECT_EQ(readBytes(path), WavPcm::header(1280) + pcmPattern(640, 1) + pcmPattern(640, 2));
  EXPECT_EQ(recorder->calls.count("start"), 1);
  EXPECT_EQ(keepAwake->acquired, 1);
}

TEST_F(RecordingServiceTest, ErrorsCarryTheTextOfTheInterfaceLanguage) {
  makeService();
  try {
    awaitTask(service->stopRecording());
    FAIL() << "stop without a capture went ahead";
  } catch (const RecordingStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().noActiveRecording());
    EXPECT_FALSE(error.message().isEmpty());
  }
  recorder->permission = false;
  try {
    awaitTask(service->startRecording());
    FAIL() << "the start went ahead";
  } catch (const RecordingStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().micPermissionDenied());
  }
}

TEST_F(RecordingServiceTest, RefusedPermissionFailsBeforeAnythingIsCreated) {
  makeService();
  recorder->permission = false;
  EXPECT_EQ(stateErrorOf(service->startRecording()), RecordingStateError::Reason::micPermissionDenied);
  EXPECT_FALSE(QFileInfo::exists(tempPath("recordings")));
  EXPECT_EQ(keepAwake->acquired, 0);
  EXPECT_FALSE(recorder->calls.contains("start"));
  EXPECT_FALSE(service->isRecording());
}

TEST_F(RecordingServiceTest, AFailingStartClosesItsFileAndEndsKeepAwake) {
  makeService();
  recorder->startFailure = "The sound server cannot be reached: Connection refused";
  test_support::LogCapture log;
  try {
    awaitTask(service->startRecording());
    FAIL() << "the start went ahead";
  } catch (const AppError& error) {
    // Told in words of what happened and what to do; the system's own words go to the log.
    EXPECT_EQ(error.message(), l10n::tr().microphoneUnavailable());
  }
  EXPECT_TRUE(test_support::LogCapture::warnings().join('\n').contains(QStringLiteral("Connection refused")));
  const QString path = expectedPath();
  EXPECT_FALSE(QFile::exists(path)) << "a start that recorded nothing leaves no file";
  EXPECT_TRUE(QDir(tempPath("recordings")).isEmpty());
  EXPECT_EQ(keepAwake->acquired, 1);
  EXPECT_EQ(keepAwake->released, 1);
  EXPECT_FALSE(BackgroundCapture::isActive());
  EXPECT_FALSE(service->isRecording());
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);

  recorder->startFailure.reset();
  clock->advance(1ms);
  EXPECT_EQ(awaitTask(service->startRecording()), expectedPath());
  recorder->push(pcmPattern(64));
  EXPECT_EQ(awaitTask(service->stopRecording()).duration.count(), 2);
}

TEST_F(RecordingServiceTest, CancelKeepsThePatchedFileAndCancelWhenIdleOnlyResets) {
  makeService();
  awaitTask(service->cancelRecording());
  EXPECT_TRUE(recorder->calls.isEmpty());
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);

  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(6400));
  awaitTask(service->cancelRecording());
  EXPECT_FALSE(service->isRecording());
  EXPECT_EQ(readBytes(path), WavPcm::header(6400) + pcmPattern(6400));
  EXPECT_EQ(openDescriptorsOn(path), 0);
  EXPECT_TRUE(recorder->calls.contains("stop"));
  EXPECT_EQ(keepAwake->released, 1);
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);
}

// The recorder tells a failed stream (a source unloaded, the sound server gone): the capture opens the
// input again at once, into the same file, and goes on with what arrives from it.
TEST_F(RecordingServiceTest, AFailedStreamOpensTheInputAgainIntoTheSameFile) {
  makeService();
  QSignalSpy failed(service.get(), &RecordingService::captureFailed);
  recorder->failStream(QStringLiteral("before any capture"));  // idle: nothing to open
  EXPECT_TRUE(recorder->calls.isEmpty());

  const QString path = awaitTask(service->startRecording());
  ASSERT_TRUE(recorder->startedWith);
  EXPECT_FALSE(recorder->startedWith->continuesRecording);
  recorder->push(pcmPattern(6400, 1));
  recorder->calls.clear();
  recorder->failStream(QStringLiteral("audio stream failed: Entity killed"));
  ASSERT_TRUE(waitUntil([&] { return recorder->calls == QStringList({"stop", "start"}); }))
      << recorder->calls.join(',').toStdString();
  // The input opened again continues this recording: one begun on a microphone takes no monitor.
  EXPECT_TRUE(recorder->startedWith->continuesRecording);
  EXPECT_TRUE(service->isRecording());
  EXPECT_FALSE(service->soundArriving());
  clock->advance(700ms);
  recorder->push(pcmPattern(3200, 2));
  EXPECT_TRUE(service->soundArriving());
  // From the last chunk before the failure to where the 100 ms of the first one after it begin.
  EXPECT_EQ(service->inputGaps(), 600ms);
  const RecordingStopResult result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.path, path);
  EXPECT_EQ(readBytes(path), WavPcm::header(9600) + pcmPattern(6400, 1) + pcmPattern(3200, 2));
  EXPECT_EQ(failed.count(), 0);
  EXPECT_EQ(keepAwake->released, 1);
}

// No PCM for the stall limit (an unplugged or stalled microphone that the backend does not report): the
// watch notes it, the level drops to 0 and the input is opened again: again after the first-audio limit
// while the opened input stays silent, and every stall limit while none can be opened. The gap ends with
// the first chunk, and the file goes on.
TEST_F(RecordingServiceTest, AnInputThatDeliversNothingIsOpenedAgainUntilAudioArrives) {
  makeService();
  QList<double> levels;
  QObject::connect(service.get(), &RecordingService::amplitude, [&](double level) { levels << level; });
  const QString path = awaitTask(service->startRecording());
  recorder->amplitudeDbfs = -30;
  recorder->push(pcmPattern(6400, 1));
  const auto starts = [&] { return recorder->calls.count("start"); };

  clock->advance(1999ms);
  waitUntil([] { return false; }, 40ms);
  EXPECT_TRUE(service->soundArriving());
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(service->inputGaps(), 0ms);

  clock->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return starts() == 2; }));
  EXPECT_FALSE(service->soundArriving());
  EXPECT_EQ(service->inputGaps(), 2000ms);
  levels.clear();
  ASSERT_TRUE(waitUntil([&] { return !levels.isEmpty(); }));
  EXPECT_EQ(levels.last(), 0.0) << "the level of the last chunk stays on the bars";

  // The input opened again but stays silent: tried again once it has had the first-audio limit. No
  // input can be opened now.
  recorder->startFailure = "No microphone could be opened: No such entity";
  clock->advance(3999ms);
  waitUntil([] { return false; }, 40ms);
  EXPECT_EQ(starts(), 2);
  clock->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return starts() == 3; }));
  EXPECT_TRUE(service->isRecording());
  EXPECT_EQ(service->inputGaps(), 6000ms);

  // A start that failed is tried again once the stall limit has passed since.
  recorder->startFailure.reset();
  clock->advance(1999ms);
  waitUntil([] { return false; }, 40ms);
  EXPECT_EQ(starts(), 3);
  clock->advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return starts() == 4; }));
  recorder->push(pcmPattern(3200, 2));
  EXPECT_TRUE(service->soundArriving());
  clock->advance(1000ms);
  EXPECT_EQ(service->inputGaps(), 7900ms);  // the last chunk's 100 ms are audio
  ASSERT_TRUE(waitUntil([&] { return !levels.isEmpty() && levels.last() == 0.5; }));
  const RecordingStopResult result = awaitTask(service->stopRecording());
  EXPECT_EQ(readBytes(path), WavPcm::header(9600) + pcmPattern(6400, 1) + pcmPattern(3200, 2));
  EXPECT_EQ(result.duration, 300ms);
}

// An input that has just opened may take longer than the stall limit for its first audio (a sink's
// monitor renders its next block up to 1.9 s later): at the start and after a resume it has the
// first-audio limit before it is taken for a stalled one. First audio just inside it is no stall, and from
// then on the stall limit counts; nothing by then is told and the input is opened again.
TEST_F(RecordingServiceTest, AnInputThatHasJustOpenedHasTheFirstAudioLimitForItsFirstChunk) {
  for (const bool resumed : {false, true}) {
    for (const bool delivers : {true, false}) {
      SCOPED_TRACE(std::string(resumed ? "after a resume" : "at the start") + (delivers ? ", delivers" : ", silent"));
      makeService();
      awaitTask(service->startRecording());
      if (resumed) {
        recorder->push(pcmPattern(3200, 1));
        awaitTask(service->pauseRecording());
        clock->advance(10s);
        awaitTask(service->resumeRecording());
      }
      const auto starts = [&] { return recorder->calls.count("start"); };
      clock->advance(3999ms);
      waitUntil([] { return false; }, 40ms);
      EXPECT_TRUE(service->soundArriving());
      EXPECT_EQ(starts(), 1);
      if (delivers) {
        recorder->push(pcmPattern(3200, 2));
        clock->advance(1999ms);
        waitUntil([] { return false; }, 40ms);
        EXPECT_TRUE(service->soundArriving());
        EXPECT_EQ(starts(), 1);
        EXPECT_EQ(service->inputGaps(), 0ms);
        clock->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return starts() == 2; })) << "a stall after the first audio";
      } else {
        clock->advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return starts() == 2; }));
        EXPECT_FALSE(service->soundArriving());
        EXPECT_EQ(service->inputGaps(), 4000ms);
      }
      awaitTask(service->stopRecording());
    }
  }
}

// A recorder hands over what it still holds inside its stop (the fragment under way, or everything
// since a stall): a stop or a cancel takes it into the file, as the end of the lecture.
TEST_F(RecordingServiceTest, WhatTheRecorderHandsOverAtItsStopEndsTheFile) {
  for (const bool cancelling : {false, true}) {
    SCOPED_TRACE(cancelling ? "cancel" : "stop");
    makeService();
    QByteArray published;
    QObject::connect(service.get(), &RecordingService::pcmChunk, [&](const QByteArray& chunk) { published += chunk; });
    const QString path = awaitTask(service->startRecording());
    recorder->push(pcmPattern(6400, 1));
    recorder->heldAtStop = pcmPattern(3200, 2);
    if (cancelling) {
      awaitTask(service->cancelRecording());
    } else {
      EXPECT_EQ(awaitTask(service->stopRecording()).duration, 300ms);
    }
    const QByteArray all = pcmPattern(6400, 1) + pcmPattern(3200, 2);
    EXPECT_EQ(readBytes(path), WavPcm::header(all.size()) + all);
    EXPECT_EQ(published, all);
    EXPECT_FALSE(BackgroundCapture::isActive());
  }
}

// The recorded time is the position in the WAV file: it grows with what is written and with nothing
// else, so it stands while the input stalls, is opened again or the capture is paused, and it stays
// after the stop until the next start.
TEST_F(RecordingServiceTest, TheRecordedTimeIsThePositionInTheFile) {
  makeService();
  awaitTask(service->startRecording());
  EXPECT_EQ(service->recordedTime(), 0ms);
  recorder->push(pcmPattern(16000, 1));  // 500 ms
  clock->advance(4s);                    // the input stalls: told, and opened again
  ASSERT_TRUE(waitUntil([&] { return !service->soundArriving() && recorder->calls.count("start") == 2; }));
  EXPECT_EQ(service->recordedTime(), 500ms);
  recorder->push(pcmPattern(3200, 2));
  EXPECT_EQ(service->recordedTime(), 600ms);
  awaitTask(service->pauseRecording());
  clock->advance(10s);
  EXPECT_EQ(service->recordedTime(), 600ms);
  awaitTask(service->resumeRecording());
  recorder->heldAtStop = pcmPattern(1600, 3);
  awaitTask(service->stopRecording());
  EXPECT_EQ(service->recordedTime(), 650ms);
  clock->advance(1s);
  awaitTask(service->startRecording());
  EXPECT_EQ(service->recordedTime(), 0ms);
  awaitTask(service->stopRecording());
}

// A stop, a pause or a cancel that comes while the input is being opened again waits for that start, so
// the recorder does not start behind a capture that ended or paused.
TEST_F(RecordingServiceTest, AnInputOpeningAgainIsFollowedByTheStopOrPauseThatCameMeanwhile) {
  for (const bool pausing : {false, true}) {
    SCOPED_TRACE(pausing ? "pause" : "stop");
    makeService();
    awaitTask(service->startRecording());
    recorder->startDelay = 30ms;
    recorder->calls.clear();
    recorder->failStream(QStringLiteral("audio stream failed"));
    ASSERT_TRUE(waitUntil([&] { return recorder->calls.contains("start"); }));
    if (pausing) {
      awaitTask(service->pauseRecording());
      EXPECT_EQ(recorder->calls, QStringList({"stop", "start", "pause"}));
      awaitTask(service->resumeRecording());
      EXPECT_TRUE(service->soundArriving());
    }
    awaitTask(service->stopRecording());
    EXPECT_EQ(recorder->calls.last(), "stop");
    EXPECT_FALSE(BackgroundCapture::isActive());
  }
}

TEST_F(RecordingServiceTest, ACancelWhileTheStartWaitsUndoesTheStart) {
  struct Case {
    const char* name;
    std::chrono::milliseconds dataRootDelay;
    std::chrono::milliseconds recorderStartDelay;
    bool recorderStarted;
  };
  const Case cases[] = {
      {"while the data root is found", 30ms, 0ms, false},
      {"while the recorder starts", 0ms, 30ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeService([&](RecordingService::Options& options) {
      options.dataRoot = [root = tempPath(), delay = c.dataRootDelay]() -> QCoro::Task<QString> {
        if (delay.count() > 0) co_await QCoro::sleepFor(delay);
        co_return root;
      };
    });
    recorder->startDelay = c.recorderStartDelay;
    keepAwake->acquired = 0;
    keepAwake->released = 0;
    QSignalSpy chunks(service.get(), &RecordingService::pcmChunk);

    QCoro::Task<QString> start = service->startRecording();
    awaitTask(service->cancelRecording());
    EXPECT_EQ(stateErrorOf(std::move(start)), RecordingStateError::Reason::noActiveRecording);
    EXPECT_FALSE(service->isRecording());
    EXPECT_FALSE(BackgroundCapture::isActive());
    EXPECT_EQ(keepAwake->acquired, keepAwake->released);
    EXPECT_EQ(recorder->calls.contains("start"), c.recorderStarted);
    EXPECT_EQ(recorder->calls.contains("stop"), c.recorderStarted);  // the microphone is not left live
    if (c.recorderStarted) {
      EXPECT_EQ(openDescriptorsOn(expectedPath()), 0);
    }
    recorder->push(pcmPattern(640));
    EXPECT_EQ(chunks.count(), 0);
    EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);

    // The cancel is spent: the next start captures normally.
    recorder->startDelay = 0ms;
    clock->advance(1ms);
    const QString path = awaitTask(service->startRecording());
    recorder->push(pcmPattern(640, 3));
    EXPECT_EQ(awaitTask(service->stopRecording()).path, path);
    EXPECT_EQ(readBytes(path), WavPcm::header(640) + pcmPattern(640, 3));
    clock->advance(1ms);
  }
}

TEST_F(RecordingServiceTest, OverlappingStopsEndTheCaptureOnce) {
  makeService();
  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(3200));
  recorder->stopDelay = 20ms;
  QCoro::Task<RecordingStopResult> first = service->stopRecording();
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);
  const RecordingStopResult result = awaitTask(std::move(first));
  EXPECT_EQ(result.path, path);
  EXPECT_EQ(result.duration.count(), 100);
  EXPECT_EQ(recorder->calls.count("stop"), 1);
  EXPECT_EQ(keepAwake->released, 1);
  EXPECT_EQ(readBytes(path), WavPcm::header(3200) + pcmPattern(3200));
}

// Lowers this process's file size limit for its lifetime, so that writes past it fail as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(RecordingServiceTest, AFailedWriteEndsTheCaptureWithWhatWasWrittenAndSaysSoOnce) {
  makeService();
  QSignalSpy failed(service.get(), &RecordingService::captureFailed);
  const QString path = awaitTask(service->startRecording());
  {
    test_support::LogCapture log;
    FileSizeLimit limit(WavPcm::headerBytes + 1000);
    ASSERT_TRUE(limit.ok());
    for (int i = 0; i < 4; ++i) recorder->push(pcmPattern(640, i));  // the second no longer fits
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    int writeWarnings = 0;
    for (const QString& line : test_support::LogCapture::warnings()) {
      if (line.startsWith(QStringLiteral("[recording] The capture file can no longer be written"))) ++writeWarnings;
    }
    EXPECT_EQ(writeWarnings, 1);
  }
  EXPECT_FALSE(service->isRecording());
  EXPECT_TRUE(recorder->calls.contains("stop"));
  EXPECT_FALSE(BackgroundCapture::isActive());
  EXPECT_EQ(openDescriptorsOn(path), 0);
  // The header counts the chunk that was written whole; what a cut write left behind it is not counted.
  EXPECT_EQ(wavDataSize(path), 640u);
  EXPECT_EQ(readBytes(path).left(44 + 640), WavPcm::header(640) + pcmPattern(640, 0));
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);
}

TEST_F(RecordingServiceTest, AWriteThatFindsNoRoomEndsTheCaptureAndSaysWhy) {
  struct Case {
    const char* name;
    int systemError;
    RecordingService::CaptureFailure reason;
  };
  const Case cases[] = {
      {"a full disk", ENOSPC, RecordingService::CaptureFailure::diskFull},
      {"a full quota", EDQUOT, RecordingService::CaptureFailure::diskFull},
      {"an input/output error", EIO, RecordingService::CaptureFailure::writeFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Room for three chunks and part of a fourth.
    makeService([&](RecordingService::Options& options) {
      options.captureFile = test_support::FullDiskFile::factory(WavPcm::headerBytes + 3 * 640 + 100, c.systemError);
    });
    QSignalSpy failed(service.get(), &RecordingService::captureFailed);
    const QString path = awaitTask(service->startRecording());
    test_support::LogCapture log;
    for (int i = 0; i < 5; ++i) recorder->push(pcmPattern(640, i));
    ASSERT_TRUE(waitUntil([&] { return failed.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(1).value<RecordingService::CaptureFailure>(), c.reason);
    EXPECT_FALSE(service->isRecording());
    EXPECT_EQ(openDescriptorsOn(path), 0);
    // Nothing written is lost: the header counts the three whole chunks in the file.
    EXPECT_EQ(wavDataSize(path), 3u * 640);
    const QByteArray written = pcmPattern(640, 0) + pcmPattern(640, 1) + pcmPattern(640, 2);
    EXPECT_EQ(readBytes(path).left(WavPcm::headerBytes + 3 * 640), WavPcm::header(3 * 640) + written);
    clock->advance(1ms);
  }
}

// The stop cannot close the file (its header patch fails: an I/O error, a disk that filled at End): the
// stop says so, and the capture has ended all the same. The recorder stays stopped (the input watch does
// not open it again however long nothing arrives), the keep-awake request is gone, the file keeps what was
// written for the finishing of left recordings, and the next start records in the same running service.
TEST_F(RecordingServiceTest, AStopThatCannotCloseItsFileStillEndsTheCapture) {
  auto broken = std::make_shared<bool>(false);
  makeService([&](RecordingService::Options& options) {
    options.captureFile = test_support::UnclosableFile::factory(broken);
  });
  QSignalSpy levels(service.get(), &RecordingService::amplitude);
  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(6400, 1));
  *broken = true;
  {
    test_support::LogCapture log;
    EXPECT_THROW(awaitTask(service->stopRecording()), AudioFileError);
    EXPECT_TRUE(test_support::LogCapture::warnings().join('\n').contains(QStringLiteral("could not be closed")));
  }
  EXPECT_FALSE(service->isRecording());
  EXPECT_FALSE(BackgroundCapture::isActive());
  EXPECT_EQ(keepAwake->released, 1);
  EXPECT_EQ(recorder->calls, QStringList({"hasPermission", "start", "stop"}));
  EXPECT_EQ(openDescriptorsOn(path), 0);
  EXPECT_EQ(readBytes(path), WavPcm::header(0) + pcmPattern(6400, 1)) << "the samples stay for the finishing";

  // Long past the stall limit and the first-audio limit: the watch has stopped with the capture.
  clock->advance(30s);
  const qsizetype levelsAtStop = levels.count();
  waitUntil([] { return false; }, 100ms);
  EXPECT_EQ(recorder->calls.count("start"), 1) << "the input was opened again after the stop";
  EXPECT_EQ(levels.count(), levelsAtStop) << "the level is still published";
  EXPECT_EQ(stateErrorOf(service->stopRecording()), RecordingStateError::Reason::noActiveRecording);

  *broken = false;
  clock->advance(1ms);
  const QString next = awaitTask(service->startRecording());
  EXPECT_NE(next, path);
  EXPECT_TRUE(BackgroundCapture::isActive());
  recorder->push(pcmPattern(3200, 2));
  EXPECT_EQ(awaitTask(service->stopRecording()).duration.count(), 100);
  EXPECT_EQ(readBytes(next), WavPcm::header(3200) + pcmPattern(3200, 2));
  EXPECT_EQ(keepAwake->released, 2);
}

TEST_F(RecordingServiceTest, ACaptureThatReceivedNoSoundLastsNothing) {
  makeService();
  const QString path = awaitTask(service->startRecording());
  clock->advance(21s);
  const RecordingStopResult result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.duration.count(), 0);
  EXPECT_EQ(readBytes(path), WavPcm::header(0));
}

TEST_F(RecordingServiceTest, DisposeStopsARunningCaptureAndClosesTheStreams) {
  makeService();
  QSignalSpy closed(service.get(), &RecordingService::streamsClosed);
  QSignalSpy chunks(service.get(), &RecordingService::pcmChunk);
  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(3200));
  awaitTask(service->dispose());
  EXPECT_EQ(readBytes(path), WavPcm::header(3200) + pcmPattern(3200));
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(recorder->calls.contains("stop"));
  EXPECT_EQ(recorder->calls.last(), "release");
  EXPECT_FALSE(BackgroundCapture::isActive());
  recorder->push(pcmPattern(3200));
  EXPECT_EQ(chunks.count(), 1);
  awaitTask(service->dispose());
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(RecordingServiceTest, ACaptureLongerThanAWavCanHoldStopsTheFileButNotTheStream) {
  // The real limit is 0xFFFFFFFF - 36 bytes (about 37 hours); a small one shows the behaviour.
  makeService([](RecordingService::Options& options) { options.maxWavDataBytes = 1001; });
  QByteArray published;
  QObject::connect(service.get(), &RecordingService::pcmChunk, [&](const QByteArray& chunk) { published += chunk; });
  const QString path = awaitTask(service->startRecording());
  QByteArray sent;
  for (int i = 0; i < 3; ++i) {
    sent += pcmPattern(640, i);
    recorder->push(pcmPattern(640, i));
  }
  const auto result = awaitTask(service->stopRecording());
  EXPECT_EQ(published, sent);
  EXPECT_EQ(service->capturedBytes(), 1920);
  // Whole samples only: the file stops at 1,000 bytes.
  EXPECT_EQ(readBytes(path), WavPcm::header(1000) + sent.left(1000));
  EXPECT_EQ(result.duration.count(), 31);
}

TEST_F(RecordingServiceTest, ACloudCaptureFeedsTheWindowWriterAfterTheFileAndFlushesItAtStop) {
  auto log = std::make_shared<FakeWindowWriter::Log>();
  log->failAddNumber = 2;
  int made = 0;
  makeService([&](RecordingService::Options& options) {
    options.windowWriterFactory = [&, log](const QString& folder, std::function<void(const SttAudioWindow&)> onWindow,
                                           const QString& stem) -> std::unique_ptr<PcmWindowWriter> {
      ++made;
      log->folder = folder;
      log->stem = stem;
      log->onWindow = std::move(onWindow);
      return std::make_unique<FakeWindowWriter>(log, folder + "/" + stem + ".wav");
    };
  });
  QList<SttAudioWindow> windows;
  QObject::connect(service.get(), &RecordingService::sttWindow, [&](const SttAudioWindow& w) { windows << w; });

  awaitTask(service->startRecording());
  EXPECT_EQ(made, 0);  // not a cloud capture
  awaitTask(service->stopRecording());

  clock->advance(1000ms);
  const QString path = awaitTask(service->startRecording({.cloudWindows = true}));
  ASSERT_EQ(made, 1);
  EXPECT_EQ(log->folder, tempPath("recordings"));
  EXPECT_EQ(log->stem, QStringLiteral("rec_%1").arg(clock->epochMs()));

  QByteArray sent;
  for (int i = 0; i < 6; ++i) {
    sent += pcmPattern(320, i);
    recorder->push(pcmPattern(320, i));
  }
  log->onWindow(SttAudioWindow{path + ".win", 0, 1000, false});
  const auto result = awaitTask(service->stopRecording());
  EXPECT_EQ(result.duration.count(), 60);

  // Chunk n reached the window writer only after the file held it.
  ASSERT_EQ(log->wavSizeAtAdd.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(log->wavSizeAtAdd[i], 44 + 320 * (i + 1)) << i;
  // The third window write failed; the ones after it went on.
  EXPECT_EQ(log->received, sent.left(640) + sent.mid(960));
  EXPECT_EQ(log->calls.mid(log->calls.size() - 2), (QStringList{"flush", "close"}));
  EXPECT_EQ(readBytes(path), WavPcm::header(sent.size()) + sent);
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0].path, path + ".win");
}

TEST_F(RecordingServiceTest, KeepAwakeIsOnePerProcessAndItsFailuresAreSwallowed) {
  BackgroundCapture::begin();
  BackgroundCapture::begin();
  EXPECT_TRUE(BackgroundCapture::isActive());
  BackgroundCapture::end();
  EXPECT_FALSE(BackgroundCapture::isActive());
  BackgroundCapture::end();
  EXPECT_EQ(keepAwake->acquired, 1);
  EXPECT_EQ(keepAwake->released, 1);

  keepAwake->throws = true;
  makeService();
  const QString path = awaitTask(service->startRecording());
  recorder->push(pcmPattern(64));
  EXPECT_EQ(awaitTask(service->stopRecording()).path, path);
  EXPECT_EQ(keepAwake->acquired, 2);
  EXPECT_EQ(keepAwake->released, 2);
}

TEST(PcmTeeWriter, PatchesTheHeaderWithTheBytesWrittenAndIgnoresChunksOutsideOpenAndClose) {
  QTemporaryDir dir;
  const QString path = dir.filePath("nested/tee.wav");
  test_support::writeBytes(dir.filePath("old.wav"), "x");
  {
    PcmTeeWriter writer(path);
    writer.add(pcmPattern(64));  // not open yet
    writer.open();
    EXPECT_EQ(readBytes(path), WavPcm::header(0));
    writer.add(pcmPattern(100, 1));
    writer.add({});
    writer.add(pcmPattern(60, 2));
    EXPECT_EQ(writer.writtenBytes(), 160);
    writer.close();
    writer.add(pcmPattern(64));  // closed
    writer.close();
  }
  EXPECT_EQ(readBytes(path), WavPcm::header(160) + pcmPattern(100, 1) + pcmPattern(60, 2));

  // Opening again truncates the earlier recording.
  PcmTeeWriter again(path);
  again.open();
  again.add(pcmPattern(10));
  again.close();
  EXPECT_EQ(readBytes(path), WavPcm::header(10) + pcmPattern(10));

  PcmTeeWriter blocked(dir.filePath("old.wav/tee.wav"));  // a file where the folder should be
  EXPECT_THROW(blocked.open(), AudioFileError);
}
