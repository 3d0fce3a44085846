// The on-device speech provider with the worker's test build (real Silero detection, scripted decoder)
// over placeholder model files: speech through the PulseAudio pipe microphone and the capture, a
// recogniser that is lost mid-recording, and a decoder that never answers.

#include "platform/recorder/qt_audio_recorder.h"
#include "services/audio/recording_service.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/speech_fixture.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/pulse_test_mic.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <vector>

using test_support::awaitTask;
using test_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// How far the gap between the two transcript events may differ from the gap in the source, in
// either direction.
constexpr qint64 kToleranceMs = 400;

// Feeds audio without a microphone in the tests where the capture itself does not matter.
class PcmSource : public QObject {
  Q_OBJECT
 signals:
  void chunk(const QByteArray& pcm);
};

struct Recorded {
  std::vector<TranscriptEvent> events;
  std::vector<QString> errors;
};

// The speech is made once per suite and shared, as the tests just read it. The model folder is a
// member, so each test may damage its files without touching those of another.
class LiveSttProviderWithWorker : public ::testing::Test {
 protected:
  // The parameterised suite derived from this fixture inherits both functions and makes its own
  // copy, so the pointer must be freed and cleared when a suite ends.
  static void SetUpTestSuite() { speech_ = new speech_fixture::TwoSentences(speech_fixture::twoSentences()); }
  static void TearDownTestSuite() {
    delete speech_;
    speech_ = nullptr;
  }

  // Lays out a Whisper set that looks complete on disk. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    ASSERT_FALSE(speech_->pcm.isEmpty());
    ASSERT_TRUE(models_.isValid());
    // Placeholder files the scripted decoder never opens, and the real voice-activity model.
    const QDir folder(models_.filePath(LiveSttModel::folderName(LiveSttEngine::whisperBase)));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
      // The worker runs real voice detection, so this one file must be the real model; the others
      // just have to exist.
      if (name == QLatin1String("silero_vad.onnx")) {
        ASSERT_TRUE(QFile::copy(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"),
                                folder.filePath(name)));
      } else {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("placeholder, not a model\n");
      }
    }
  }

  // Builds a provider over real worker processes. The script and the refused language reach the
  // decoder through the worker's environment, and the two limits bound the flush of a pause and of
  // a stop.
  std::shared_ptr<LiveSttSpeechProvider> makeProvider(const QString& script, const QString& refuse = {},
                                                      std::chrono::milliseconds shortLimit = 5s,
                                                      std::chrono::milliseconds stopLimit = 30s) {
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = models_.path()]() -> QCoro::Task<QString> { co_return root; };
    backends.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    backends.worker.killDelay = 300ms;
    // Starts from the environment of the test itself, so the worker keeps variables such as its
    // library search path; an empty environment would take them away.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_DECODER_SCRIPT"), script);
    environment.insert(QStringLiteral("TALLOWIN_FAKE_DECODER_REFUSE"), refuse);
    backends.worker.environment = environment;
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    options.shortFlushLimit = shortLimit;
    options.stopFlushLimit = stopLimit;
    return LiveSttSpeechProvider::create(std::move(options));
  }

  // Unlike a fake backend, a worker process needs real time to start, so nothing is settled here:
  // callers wait for a backend or a notice with waitUntil. They must also have initialised the
  // provider before.
  std::shared_ptr<TranscriptStream> listen(LiveSttSpeechProvider& provider) {
    auto stream = provider.startListening();
    QObject::connect(stream.get(), &TranscriptStream::transcript, [r = recorded_](const TranscriptEvent& e) { r->events.push_back(e); });
    QObject::connect(stream.get(), &TranscriptStream::error, [r = recorded_](const QString& m) { r->errors.push_back(m); });
    return stream;
  }

  // Cuts the audio into 3200-byte chunks; mid() shortens the last, so 7000 bytes give 3200, 3200
  // and 600. All are emitted in one go, without waiting for the worker in between.
  void feed(PcmSource& source, const QByteArray& pcm) {
    for (qsizetype at = 0; at < pcm.size(); at += 3200) emit source.chunk(pcm.mid(at, 3200));
  }

  static speech_fixture::TwoSentences* speech_;
  QTemporaryDir models_;
  std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
};

speech_fixture::TwoSentences* LiveSttProviderWithWorker::speech_ = nullptr;

TEST_F(LiveSttProviderWithWorker, SpeechFromThePipeMicrophoneGivesTwoFinalEventsAtTheSourcesGap) {
  if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
  test_support::PulseMicLock mic;
  QTemporaryDir data;
  RecordingService::Options capture;
  capture.dataRoot = [path = data.path()]() -> QCoro::Task<QString> { co_return path; };
  RecordingService recording(std::make_unique<QtAudioRecorder>(test_support::pipeMicDeviceId()), std::move(capture));

  auto provider = makeProvider(QString());
  awaitTask(provider->initialize(QStringLiteral("en-US")));
  awaitTask(recording.startRecording());
  // The capture is already running, so the provider starts counting at the bytes captured so far.
  // With 0 its offsets would lag behind the recording by that amount.
  provider->attachPcm(PcmSignal(&recording, &RecordingService::pcmChunk), recording.capturedBytes());
  auto stream = listen(*provider);
  // Audio that arrives before the backend is ready is dropped, so the sentences must not be played
  // earlier.
  ASSERT_TRUE(waitUntil([&] { return provider->hasBackend(); }, 20s)) << "the worker did not become ready";

  mic.feed(speech_->pcm);
  ASSERT_TRUE(waitUntil([&] { return recording.capturedBytes() >= speech_->pcm.size(); }, 30s));
  // The stop flushes the recogniser, which brings out the final event of the last sentence before
  // the events are counted.
  awaitTask(provider->stopListening());
  awaitTask(recording.stopRecording());

  ASSERT_EQ(recorded_->events.size(), 2u);
  for (const TranscriptEvent& event : recorded_->events) {
    EXPECT_TRUE(event.isFinal);
    ASSERT_TRUE(event.startMs.has_value());
  }
  // Compares gaps and not absolute times: the microphone runs for an unknown while before the
  // speech begins, and that delay is the same in both events. Starts at 1300 and 4300 ms would
  // match a source with 1000 and 4000 ms.
  EXPECT_NEAR(*recorded_->events[1].startMs - *recorded_->events[0].startMs,
              speech_->secondSpeechMs - speech_->firstSpeechMs, kToleranceMs);
  // The text is the scripted decoder's and not what was spoken; it begins with en, the language
  // the provider made of en-US.
  EXPECT_EQ(recorded_->events[0].text, QStringLiteral("en build 1 segment 1"));
  EXPECT_TRUE(recorded_->errors.empty());
}

// An installed set the recogniser refuses at the start (its detector file is an error page a server sent
// as the model): the recording is told that the model is damaged and where to download it again, not that
// a download failed; it listens on without a recogniser.
TEST_F(LiveSttProviderWithWorker, AnInstalledSetTheRecogniserRefusesIsToldAsDamaged) {
  const QDir folder(models_.filePath(LiveSttModel::folderName(LiveSttEngine::whisperBase)));
  QFile vad(folder.filePath(QStringLiteral("silero_vad.onnx")));
  // The short page replaces the detector completely. The file keeps its name and the rest of the
  // set stays, so the set still counts as installed and nothing is downloaded.
  ASSERT_TRUE(vad.open(QIODevice::WriteOnly | QIODevice::Truncate));
  vad.write("<html><body>503 Service Unavailable</body></html>\n");
  vad.close();

  auto provider = makeProvider(QString());
  awaitTask(provider->initialize(QStringLiteral("en-US")));
  auto stream = listen(*provider);
  // The refusal comes from a separate process, so the test waits for the notice and then checks
  // that it is the right one.
  ASSERT_TRUE(waitUntil([&] { return !recorded_->errors.empty(); }, 20s));
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::modelDamaged().message}));
  EXPECT_TRUE(provider->isListening());
  EXPECT_FALSE(provider->hasBackend());
  awaitTask(provider->stopListening());
}

// A recording whose recogniser did not start for another reason than the model's files (the worker not
// ready in time on a loaded machine, crashed or killed before it was ready, missing) is told that the
// recogniser did not start and what to try, not that the model is damaged; only a worker whose library
// refuses a file says so. Each listens on without a recogniser.
TEST_F(LiveSttProviderWithWorker, AWorkerThatDidNotStartIsToldApartFromADamagedModel) {
  // Only the worker that hangs gets a short ready timeout, 1500 ms. The others have 60 s, longer
  // than the 20 s the test waits for a notice, so a crash, a kill or a missing program must be
  // noticed by itself and not through the timeout.
  const struct {
    const char* name;
    QString start;
    QString program;
    std::chrono::milliseconds readyTimeout;
    bool damagedDetector;
    bool damaged;
  } cases[] = {
      {"a worker not ready in time", QStringLiteral("hang"), QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER), 1500ms,
       false, false},
      {"a worker that crashes before it is ready", QStringLiteral("crash"), QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER),
       60s, false, false},
      {"a worker killed before it is ready", QStringLiteral("killed"), QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER), 60s,
       false, false},
      {"a missing worker", {}, QStringLiteral("/nonexistent/live-stt-worker"), 60s, false, false},
      {"a worker whose library refuses the detector file", {}, QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER), 60s,
       true, true},
  };
  const QDir folder(models_.filePath(LiveSttModel::folderName(LiveSttEngine::whisperBase)));
  // Read before the loop, while the file is still the real model, so that each round can put it
  // back.
  const QByteArray detector = test_support::readBytes(folder.filePath(QStringLiteral("silero_vad.onnx")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_->errors.clear();
    // Written in every round, so a round does not depend on what the one before left in the
    // folder.
    ASSERT_TRUE(test_support::writeBytes(folder.filePath(QStringLiteral("silero_vad.onnx")),
                                         c.damagedDetector ? QByteArray("<html>503</html>\n") : detector));
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = models_.path()]() -> QCoro::Task<QString> { co_return root; };
    backends.worker.program = c.program;
    backends.worker.killDelay = 300ms;
    backends.worker.readyTimeout = c.readyTimeout;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_START"), c.start);
    backends.worker.environment = environment;
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    auto provider = LiveSttSpeechProvider::create(std::move(options));
    awaitTask(provider->initialize(QStringLiteral("en-US")));
    auto stream = listen(*provider);
    ASSERT_TRUE(waitUntil([&] { return !recorded_->errors.empty(); }, 20s));
    // The exact list is compared: one notice and no second one, with the damaged model named just
    // for the refused detector.
    EXPECT_EQ(recorded_->errors, (std::vector<QString>{c.damaged ? SttNotice::modelDamaged().message
                                                                 : SttNotice::recogniserNotStarted().message}));
    EXPECT_TRUE(provider->isListening());
    EXPECT_FALSE(provider->hasBackend());
    awaitTask(provider->stopListening());
    // Only the refusal is kept for the sheet of the model.
    const LiveSttModel model(LiveSttEngine::whisperBase, models_.path());
    EXPECT_EQ(awaitTask(model.setState()), c.damaged ? LiveSttSetState::refused : LiveSttSetState::ready);
    // Takes the mark of a refusal away again, so that a later round would not find the set already
    // refused.
    LiveSttModel::markRefused(folder.path(), false);
  }
  // If two of these texts were the same, the comparisons above could not tell the cases apart.
  EXPECT_NE(SttNotice::recogniserNotStarted().message, SttNotice::modelDamaged().message);
  EXPECT_NE(SttNotice::recogniserNotStarted().message, SttNotice::modelFailed().message);
}

// One way to lose a recogniser that was already running: what the decoder is told to do, the
// language it refuses, and the language to switch to, if there is one.
struct LossCase {
  const char* name;
  const char* script;
  const char* refuse;
  const char* switchTo;  // a language switch after the first sentence, or nullptr
};

// gtest finds this through the namespace of LossCase and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const LossCase& c, std::ostream* out) { *out << c.name; }

class LiveSttProviderLoss : public LiveSttProviderWithWorker, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LiveSttProviderLoss, ALostRecogniserIsToldOnceAndTheProviderListensOn) {
  const LossCase& c = GetParam();
  PcmSource source;
  auto provider = makeProvider(QString::fromLatin1(c.script), QString::fromLatin1(c.refuse));
  awaitTask(provider->initialize(QStringLiteral("en-US")));
  provider->attachPcm(PcmSignal(&source, &PcmSource::chunk), 0);
  auto stream = listen(*provider);
  // The recogniser must be up first; a failure before that would be a failed start, with another
  // notice.
  ASSERT_TRUE(waitUntil([&] { return provider->hasBackend(); }, 20s));

  // Made before any audio is fed. In the languageRefused case the switch to de-DE asks the worker
  // for de, which its decoder was told to refuse.
  if (c.switchTo) awaitTask(provider->setLanguage(QString::fromLatin1(c.switchTo)));
  feed(source, speech_->pcm);
  ASSERT_TRUE(waitUntil([&] { return !recorded_->errors.empty(); }, 20s));
  // Both losses end in the same single notice, whether the process exited or refused the language.
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::recogniserLost().message}));
  EXPECT_FALSE(provider->hasBackend());
  EXPECT_EQ(provider->backlogBytes(), 0);

  // Audio keeps coming and is dropped quietly; no second notice.
  feed(source, speech_->pcm);
  EXPECT_TRUE(provider->isListening());
  EXPECT_FALSE(stream->isClosed());
  awaitTask(provider->stopListening());
  // Counted after the stop, so a second notice from the repeated feed or from the stop itself
  // would show.
  EXPECT_EQ(recorded_->errors.size(), 1u);
  EXPECT_TRUE(stream->isClosed());
}

// The names of the cases become part of the test names, where gtest accepts no spaces, hence
// workerExits and languageRefused.
INSTANTIATE_TEST_SUITE_P(Losses, LiveSttProviderLoss,
                         ::testing::Values(LossCase{"workerExits", "exit", "", nullptr},
                                           LossCase{"languageRefused", "echo", "de", "de-DE"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder never answers, so each flush runs into its limit. The limits are shortened to 600
// and 1500 ms to keep the test quick, and they differ so that a stop using the pause's limit would
// be noticed.
TEST_F(LiveSttProviderWithWorker, HungDecoderHoldsPauseAndStopOnlyUntilTheirLimits) {
  constexpr auto kShort = 600ms;
  constexpr auto kStop = 1500ms;
  PcmSource source;
  auto provider = makeProvider(QStringLiteral("hang"), {}, kShort, kStop);
  awaitTask(provider->initialize(QStringLiteral("en-US")));
  provider->attachPcm(PcmSignal(&source, &PcmSource::chunk), 0);
  auto stream = listen(*provider);
  ASSERT_TRUE(waitUntil([&] { return provider->hasBackend(); }, 20s));
  feed(source, speech_->pcm);

  QElapsedTimer timer;
  timer.start();
  // The 10 s bound the test's own wait, far above both limits, so a pause that never returns fails
  // here and does not hang the run.
  awaitTask(provider->pauseListening(), 10s);
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(timer.elapsed(), kShort.count() * 9 / 10) << "the pause waited for the flush up to its limit";
  // Listening again before the stop, so the stop has a flush of its own to wait for.
  awaitTask(provider->resumeListening());

  timer.restart();
  awaitTask(provider->stopListening(), 10s);
  EXPECT_GE(timer.elapsed(), kStop.count() * 9 / 10);
  EXPECT_TRUE(stream->isClosed());
  // The speech was fed, but a decoder that never answered can have produced no event, and the
  // limits must not make one up.
  EXPECT_TRUE(recorded_->events.empty());
}

// A recording with no model on disk: the download is announced only once bytes of it arrive. With no
// model server (a refused connection) the one notice is the failure, with no word of a download that never
// ran; a server that sends files that are not the model's makes the download begin, then fail.
TEST(LiveSttProviderDownload, TheDownloadIsAnnouncedOnlyOnceItsBytesArrive) {
  const struct {
    const char* name;
    bool serverListens;
    std::vector<SttNoticeKind> kinds;
  } cases[] = {
      {"no model server", false, {SttNoticeKind::modelFailed}},
      {"a server that sends other files", true, {SttNoticeKind::modelDownloading, SttNoticeKind::modelFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir models;
    ASSERT_TRUE(models.isValid());
    test_support::FakeHttpServer server;
    // Listens in both cases, because the addresses given to the provider need a port. In the first
    // case it stops again below, and that port then refuses connections.
    ASSERT_TRUE(server.listen());
    server.setHandler([](const test_support::RecordedRequest&) {
      // The same 64 KiB answer for every path: enough for bytes to arrive and the download to be
      // announced, but not the content of any model file, so the download fails afterwards.
      return test_support::ScriptedResponse::ok(QByteArray(64 * 1024, 'x'));
    });
    if (!c.serverListens) server.stopListening();
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = models.path()]() -> QCoro::Task<QString> { co_return root; };
    // All three sources point at the test's server, so the result does not depend on a real model
    // server.
    backends.model.sources.whisperBase = server.url(QStringLiteral("/whisper/"));
    backends.model.sources.senseVoice = server.url(QStringLiteral("/sense/"));
    backends.model.sources.vad = server.url(QStringLiteral("/vad/silero_vad.onnx"));
    backends.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    auto provider = LiveSttSpeechProvider::create(std::move(options));
    awaitTask(provider->initialize(QStringLiteral("en-US")));

    // Declared before the stream, whose slot refers to it, so it is destroyed after the stream.
    std::vector<SttNoticeKind> kinds;
    auto stream = provider->startListening();
    QObject::connect(stream.get(), &TranscriptStream::error,
                     [&kinds](const QString&, SttNoticeKind kind) { kinds.push_back(kind); });
    // A download notice alone does not end the wait, since the failure is still to come; the list
    // is compared once its last entry is something else.
    ASSERT_TRUE(waitUntil([&] { return !kinds.empty() && kinds.back() != SttNoticeKind::modelDownloading; }, 60s));
    EXPECT_EQ(kinds, c.kinds);
    // Shows that the two cases really differ: with the server stopped no request was recorded,
    // with it running at least one was.
    EXPECT_EQ(server.requests().isEmpty(), !c.serverListens);
    EXPECT_FALSE(provider->hasBackend());
    awaitTask(provider->stopListening());
  }
}

}  // namespace

#include "live_stt_speech_provider_worker_test.moc"
