// The "live-stt" worker as a child process: the real message loop, sherpa-onnx runtime and Silero
// voice-activity detection, with a scripted decoder in place of the recogniser (the test build of the
// worker); speech made with espeak-ng.

#include "services/speech/workers/live_stt_worker.h"
#include "live_stt/live_stt_protocol.h"
#include "services/speech/speech_fixture.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <variant>
#include <vector>

#include <sys/types.h>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

constexpr qint64 kToleranceMs = 400;

// A coroutine lambda's captures die with the lambda, so flushes run in this helper that owns its
// arguments.
QCoro::Task<void> flushThen(LiveSttWorker* worker, std::function<void()> done) {
  co_await worker->flush();
  done();
}

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

struct Error {
  QString message;
};
struct LanguageRefused {
  QString language;
  QString message;
};
using Event = std::variant<LiveSttResult, Error, LanguageRefused>;

// A spawned worker with every callback recorded.
struct Recorded {
  std::unique_ptr<LiveSttWorker> worker;
  std::shared_ptr<std::vector<Event>> events = std::make_shared<std::vector<Event>>();
  std::shared_ptr<qint64> processedBytes = std::make_shared<qint64>(0);

  std::vector<LiveSttResult> results() const {
    std::vector<LiveSttResult> out;
    for (const Event& event : *events) {
      if (const auto* result = std::get_if<LiveSttResult>(&event)) out.push_back(*result);
    }
    return out;
  }
  std::vector<QString> errors() const {
    std::vector<QString> out;
    for (const Event& event : *events) {
      if (const auto* error = std::get_if<Error>(&event)) out.push_back(error->message);
    }
    return out;
  }
  std::vector<LanguageRefused> refusals() const {
    std::vector<LanguageRefused> out;
    for (const Event& event : *events) {
      if (const auto* refusal = std::get_if<LanguageRefused>(&event)) out.push_back(*refusal);
    }
    return out;
  }

  // Feeds `pcm` in chunks of `chunkBytes` starting at `byteOffset`; returns the offset behind it.
  qint64 feed(const QByteArray& pcm, qint64 byteOffset, qsizetype chunkBytes) {
    for (qsizetype at = 0; at < pcm.size(); at += chunkBytes) {
      worker->feed(pcm.mid(at, chunkBytes), byteOffset + at);
    }
    return byteOffset + pcm.size();
  }
};

LiveSttPaths vadOnlyPaths() {
  LiveSttPaths paths;
  paths.engine = LiveSttEngine::whisperBase;
  paths.vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
  // The scripted decoder never opens these.
  paths.tokens = QStringLiteral("/nonexistent/base-tokens.txt");
  paths.whisperEncoder = QStringLiteral("/nonexistent/base-encoder.int8.onnx");
  paths.whisperDecoder = QStringLiteral("/nonexistent/base-decoder.int8.onnx");
  return paths;
}

LiveSttWorkerOptions fakeWorker(const QString& script = {}, const QString& refuse = {}) {
  LiveSttWorkerOptions options;
  options.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALLOWIN_FAKE_DECODER_SCRIPT"), script);
  environment.insert(QStringLiteral("TALLOWIN_FAKE_DECODER_REFUSE"), refuse);
  options.environment = environment;
  return options;
}

Recorded spawnRecorded(const QString& language, LiveSttWorkerOptions options) {
  Recorded recorded;
  recorded.worker = awaitTask(LiveSttWorker::spawn(language, vadOnlyPaths(), std::move(options)));
  auto events = recorded.events;
  auto processed = recorded.processedBytes;
  recorded.worker->onResult = [events](const LiveSttResult& result) { events->push_back(result); };
  recorded.worker->onError = [events](const LiveSttWorkerError& error) {
    events->push_back(Error{QString::fromStdString(error.what())});
  };
  recorded.worker->onLanguageFailed = [events](const QString& language, const LiveSttWorkerError& error) {
    events->push_back(LanguageRefused{language, QString::fromStdString(error.what())});
  };
  recorded.worker->onProcessed = [processed](qint64 bytes) { *processed += bytes; };
  return recorded;
}

class LiveSttWorkerProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { speech_ = new speech_fixture::TwoSentences(speech_fixture::twoSentences()); }
  static void TearDownTestSuite() {
    delete speech_;
    speech_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(speech_->pcm.isEmpty()); }

  static speech_fixture::TwoSentences* speech_;
};

speech_fixture::TwoSentences* LiveSttWorkerProcess::speech_ = nullptr;

// ---- segments and their offsets ----

struct FeedCase {
  const char* name;
  qsizetype chunkBytes;  // 0: the whole recording in one chunk
  qint64 firstByteOffset;
};

void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }

class LiveSttWorkerSegments : public LiveSttWorkerProcess, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(LiveSttWorkerSegments, TwoSentencesGiveTwoSegmentsAtTheirOffsets) {
  const FeedCase& c = GetParam();
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker());
  const QByteArray& pcm = speech_->pcm;
  recorded.feed(pcm, c.firstByteOffset, c.chunkBytes > 0 ? c.chunkBytes : pcm.size());
  awaitTask(recorded.worker->flush());

  // Results of the flush are delivered before the flush completes.
  const auto results = recorded.results();
  ASSERT_EQ(results.size(), 2u);
  const qint64 baseMs = c.firstByteOffset / speech_fixture::kBytesPerMs;
  EXPECT_NEAR(results[0].startMs, baseMs + speech_->firstSpeechMs, kToleranceMs);
  EXPECT_NEAR(results[1].startMs, baseMs + speech_->secondSpeechMs, kToleranceMs);
  EXPECT_EQ(results[0].text, QStringLiteral("en build 1 segment 1"));
  EXPECT_EQ(results[1].text, QStringLiteral("en build 1 segment 2"));
  EXPECT_TRUE(recorded.errors().empty());
  EXPECT_TRUE(waitUntil([&] { return *recorded.processedBytes == pcm.size(); }));
}

INSTANTIATE_TEST_SUITE_P(Feeds, LiveSttWorkerSegments,
                         ::testing::Values(FeedCase{"chunksOf100ms", 3200, 0},
                                           // fewer than 512 samples per chunk
                                           FeedCase{"chunksOf1000Bytes", 1000, 0},
                                           // a worker that starts 30 s into a recording
                                           FeedCase{"oneChunkAt30s", 0, 960000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSttWorkerProcess, FlushEndsOpenSpeechAndLaterAudioKeepsAbsoluteTimes) {
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker());
  // The first sentence without the silence after it: its speech is still open.
  const QByteArray head = speech_fixture::silence(500) + speech_->first;
  const qint64 next = recorded.feed(head, 0, 3000);  // 1,500 samples a chunk: some stay pending
  ASSERT_TRUE(waitUntil([&] { return *recorded.processedBytes == head.size(); }));
  EXPECT_TRUE(recorded.results().empty());

  awaitTask(recorded.worker->flush());
  auto results = recorded.results();
  ASSERT_EQ(results.size(), 1u) << "the flush turns the open speech into a segment before it completes";
  EXPECT_NEAR(results[0].startMs, speech_->firstSpeechMs, kToleranceMs);

  // The rest of the recording continues at the same offsets; the detector was reset by the flush.
  const QByteArray tail = speech_fixture::silence(2000) + speech_->second + speech_fixture::silence(1000);
  recorded.feed(tail, next, 3000);
  awaitTask(recorded.worker->flush());
  results = recorded.results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results[1].startMs, speech_->secondSpeechMs, kToleranceMs);

  // A flush without speech only answers; two flushes in a row complete in their order.
  std::vector<int> completed;
  auto first = flushThen(recorded.worker.get(), [&] { completed.push_back(0); });
  auto second = flushThen(recorded.worker.get(), [&] { completed.push_back(1); });
  ASSERT_TRUE(waitUntil([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed, (std::vector<int>{0, 1}));
  EXPECT_EQ(recorded.results().size(), 2u);
  EXPECT_TRUE(recorded.errors().empty());
}

TEST_F(LiveSttWorkerProcess, GapInOffsetsEndsOpenSpeechAndRestartsTheBase) {
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker());
  const QByteArray head = speech_fixture::silence(500) + speech_->first;
  recorded.feed(head, 0, 3200);
  // Audio was dropped: the next chunk comes at 10 s.
  constexpr qint64 kResumeOffset = 10 * 32000;
  const QByteArray tail = speech_fixture::silence(1000) + speech_->second + speech_fixture::silence(1000);
  recorded.feed(tail, kResumeOffset, 3200);
  awaitTask(recorded.worker->flush());

  const auto results = recorded.results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results[0].startMs, speech_->firstSpeechMs, kToleranceMs) << "stamped on the old base";
  EXPECT_NEAR(results[1].startMs, 10000 + 1000 + speech_fixture::firstVoicedMs(speech_->second), kToleranceMs)
      << "stamped on the new base";
}

TEST_F(LiveSttWorkerProcess, DecoderThatThrowsStillGetsItsAnswers) {
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker(QStringLiteral("throw,echo")));
  recorded.feed(speech_->pcm, 0, 3200);
  awaitTask(recorded.worker->flush());

  const auto errors = recorded.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("scripted decoding failure"))) << errors[0].toStdString();
  const auto results = recorded.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, QStringLiteral("en build 1 segment 2"));
  EXPECT_NEAR(results[0].startMs, speech_->secondSpeechMs, kToleranceMs);
  EXPECT_TRUE(waitUntil([&] { return *recorded.processedBytes == speech_->pcm.size(); }));
}

TEST_F(LiveSttWorkerProcess, LanguageSwitchRebuildsTheRecogniserAndAFailedOneIsReported) {
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker({}, QStringLiteral("xx")));
  const QByteArray& pcm = speech_->pcm;
  qint64 offset = 0;

  // The current language: nothing is rebuilt.
  recorded.worker->setLanguage(QStringLiteral("en"));
  offset = recorded.feed(speech_fixture::silence(500) + speech_->first + speech_fixture::silence(1000), offset, 3200);
  awaitTask(recorded.worker->flush());
  ASSERT_EQ(recorded.results().size(), 1u);
  EXPECT_EQ(recorded.results().back().text, QStringLiteral("en build 1 segment 1"));

  // A language the recogniser cannot be built for: the switch is answered with a failure, later
  // segments fail to decode, and every feed and flush is still answered.
  recorded.worker->setLanguage(QStringLiteral("xx"));
  offset = recorded.feed(pcm, offset, 3200);
  awaitTask(recorded.worker->flush());
  ASSERT_EQ(recorded.refusals().size(), 1u);
  EXPECT_EQ(recorded.refusals()[0].language, QStringLiteral("xx"));
  EXPECT_TRUE(recorded.refusals()[0].message.contains(QStringLiteral("scripted refusal")));
  EXPECT_EQ(recorded.results().size(), 1u);
  EXPECT_EQ(recorded.errors().size(), 2u) << "each of the two segments failed to decode";

  // Asking for the same language again tries again instead of doing nothing.
  recorded.worker->setLanguage(QStringLiteral("xx"));
  awaitTask(recorded.worker->flush());
  EXPECT_EQ(recorded.refusals().size(), 2u);

  // A language that works brings the recogniser back.
  recorded.worker->setLanguage(QStringLiteral("de"));
  offset = recorded.feed(pcm, offset, 3200);
  awaitTask(recorded.worker->flush());
  const auto results = recorded.results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[1].text.startsWith(QStringLiteral("de build 2 "))) << results[1].text.toStdString();
  EXPECT_TRUE(waitUntil([&] { return *recorded.processedBytes == offset; }));
}

TEST_F(LiveSttWorkerProcess, CloseCompletesAPendingFlushAndAHangingWorkerIsKilledAfterTheDelay) {
  LiveSttWorkerOptions options = fakeWorker(QStringLiteral("hang"));
  options.killDelay = std::chrono::milliseconds(600);
  Recorded recorded = spawnRecorded(QStringLiteral("en"), options);
  const qint64 pid = recorded.worker->processId();
  ASSERT_TRUE(processAlive(pid));
  recorded.feed(speech_->pcm, 0, 3200);

  bool flushed = false;
  auto flush = flushThen(recorded.worker.get(), [&] { flushed = true; });
  // The decoder hangs on the first segment: the flush is never answered by the worker.
  EXPECT_FALSE(waitUntil([&] { return flushed; }, std::chrono::milliseconds(300)));

  QElapsedTimer sinceClose;
  sinceClose.start();
  recorded.worker->close();
  EXPECT_TRUE(waitUntil([&] { return flushed; }, std::chrono::milliseconds(200))) << "close completes the flush";
  EXPECT_TRUE(processAlive(pid));
  ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }, std::chrono::seconds(5)));
  EXPECT_GE(sinceClose.elapsed(), 600);
  EXPECT_TRUE(recorded.results().empty());
  EXPECT_EQ(LiveSttWorkerOptions{}.killDelay, std::chrono::seconds(5));
}

TEST_F(LiveSttWorkerProcess, CloseEndsAnIdleWorkerAtOnceAndDropsLaterMessages) {
  LiveSttWorkerOptions options = fakeWorker();
  options.killDelay = std::chrono::seconds(30);
  Recorded recorded = spawnRecorded(QStringLiteral("en"), options);
  const qint64 pid = recorded.worker->processId();
  recorded.feed(speech_->pcm, 0, 3200);
  recorded.worker->close();
  recorded.worker->feed(speech_->pcm, speech_->pcm.size());  // ignored after close
  EXPECT_TRUE(waitUntil([&] { return !processAlive(pid); }, std::chrono::seconds(5)));
  // Nothing the worker answered after close reaches the owner.
  EXPECT_TRUE(recorded.events->empty());
  EXPECT_EQ(*recorded.processedBytes, 0);
}

TEST_F(LiveSttWorkerProcess, WorkerThatDiesIsReportedAndReleasesItsFlushes) {
  // The scripted decoder ends the process as the library does on a model it cannot use.
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker(QStringLiteral("exit")));
  recorded.feed(speech_->pcm, 0, 3200);
  awaitTask(recorded.worker->flush(), std::chrono::seconds(10));
  const auto errors = recorded.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("exit code 255"))) << errors[0].toStdString();
  EXPECT_EQ(recorded.worker->processId(), 0);
  // Later calls on the handle of a dead worker do nothing and complete.
  recorded.worker->feed(speech_->pcm, 0);
  awaitTask(recorded.worker->flush(), std::chrono::seconds(1));
}

TEST_F(LiveSttWorkerProcess, OwnerWithAnEndCallbackTellsTheEndApartFromFailedSegments) {
  // The first segment fails to decode, the second ends the process.
  Recorded recorded = spawnRecorded(QStringLiteral("en"), fakeWorker(QStringLiteral("throw,exit")));
  auto ends = std::make_shared<std::vector<QString>>();
  recorded.worker->onEnded = [ends](const LiveSttWorkerError& error) { ends->push_back(error.message()); };
  recorded.feed(speech_->pcm, 0, 3200);
  awaitTask(recorded.worker->flush(), std::chrono::seconds(10));
  const auto errors = recorded.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("scripted decoding failure"))) << errors[0].toStdString();
  ASSERT_EQ(ends->size(), 1u);
  EXPECT_TRUE(ends->front().contains(QStringLiteral("exit code 255"))) << ends->front().toStdString();
}

// ---- failed starts ----

struct StartCase {
  const char* name;
  bool fakeWorker;
  const char* program;   // overrides the program when set
  const char* language;
  bool missingVad;
  const char* expected;  // part of the failure's message
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class LiveSttWorkerStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LiveSttWorkerStart, FailsWithTheWorkersReason) {
  const StartCase& c = GetParam();
  LiveSttWorkerOptions options = c.fakeWorker ? fakeWorker({}, QStringLiteral("xx")) : LiveSttWorkerOptions{};
  if (c.program != nullptr) options.program = QString::fromUtf8(c.program);
  LiveSttPaths paths = vadOnlyPaths();
  if (c.missingVad) paths.vad = QStringLiteral("/nonexistent/silero_vad.onnx");
  try {
    awaitTask(LiveSttWorker::spawn(QString::fromUtf8(c.language), paths, options));
    FAIL() << "spawn succeeded";
  } catch (const LiveSttWorkerError& error) {
    EXPECT_TRUE(QString::fromStdString(error.what()).contains(QString::fromUtf8(c.expected))) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveSttWorkerStart,
    ::testing::Values(
        // The shipped worker from the data folder: the library refuses missing recogniser models.
        StartCase{"shippedWorkerWithoutModels", false, nullptr, "en", false, "refused the recogniser"},
        StartCase{"refusedLanguage", true, nullptr, "xx", false, "scripted refusal"},
        StartCase{"missingVoiceModel", true, nullptr, "en", true, "voice-activity model"},
        StartCase{"missingProgram", false, "/nonexistent/live-stt-worker", "en", false, "could not start"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the library's refusal ----

// sherpa-onnx ends the process with _Exit(-1) on a model file it cannot use. A POSIX parent sees the low
// 8 bits of that status, 255; on Windows QProcess reports a normal exit with the whole 32-bit code
// 0xFFFFFFFF, that is -1. Both are the library's refusal on every system, and no other code is.
TEST(LiveSttLibraryRefusal, IsRecognisedAsEachSystemReportsIt) {
  const struct {
    const char* name;
    int exitCode;
    bool refusal;
  } cases[] = {
      {"POSIX: the low 8 bits of _Exit(-1)", 255, true},
      {"Windows: 0xFFFFFFFF as QProcess reports it", static_cast<int>(0xFFFFFFFFu), true},
      {"a worker that ended normally", 0, false},
      {"a failure of the worker's own", 1, false},
      {"the worker's end when its owner is gone", 3, false},
      {"one below the POSIX code", 254, false},
      {"Windows: another negative code", -2, false},
      {"Windows: a code whose low byte is 255", 511, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(live_stt_protocol::isLibraryRefusalExit(c.exitCode), c.refusal);
  }
}

// How a process ended, as QProcess reports it.
struct ProcessEnd {
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = 0;
  friend bool operator==(const ProcessEnd&, const ProcessEnd&) = default;
};

void PrintTo(const ProcessEnd& end, std::ostream* out) {
  *out << (end.status == QProcess::NormalExit ? "normal exit " : "crash ") << end.code;
}

// Starts `program`, sends it `firstFrame` and waits for its end.
ProcessEnd endOf(const QString& program, const QProcessEnvironment& environment, const QByteArray& firstFrame) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, {});
  if (!process.waitForStarted(10000)) return {};
  process.write(firstFrame);
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(5000);
    return {};
  }
  return {process.exitStatus(), process.exitCode()};
}

// The worker's test build ends the way the library does on this system (on Windows too, where the code
// is not 255): as the shipped worker ends when its library is given a detector file it cannot run. Its
// owner takes that end, before Ready, for the library's refusal of the files.
TEST(LiveSttLibraryRefusal, TheTestWorkerEndsTheWayTheLibraryDoes) {
  using namespace live_stt_protocol;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString identity = folder.filePath(QStringLiteral("identity.onnx"));
  QFile file(identity);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(speech_fixture::identityOnnx()), 75);
  file.close();

  const ProcessEnd library = endOf(LiveSttWorker::defaultProgram(), QProcessEnvironment::systemEnvironment(),
                                   encodeFrame(ToWorker{InitDetector{identity}}));
  ASSERT_EQ(library.status, QProcess::NormalExit) << "the library ends the process itself";
  EXPECT_TRUE(isLibraryRefusalExit(library.code)) << library.code;

  LiveSttWorkerOptions refusing = fakeWorker();
  refusing.environment->insert(QStringLiteral("TALLOWIN_FAKE_START"), QStringLiteral("exit"));
  const ProcessEnd scripted =
      endOf(refusing.program, *refusing.environment, encodeFrame(ToWorker{Init{vadOnlyPaths(), QStringLiteral("en")}}));
  EXPECT_EQ(scripted, library);

  EXPECT_THROW(awaitTask(LiveSttWorker::spawn(QStringLiteral("en"), vadOnlyPaths(), refusing)),
               LiveSttModelRefusedError);
}

TEST(LiveSttWorkerProgram, LiesBesideTheApplicationLibrary) {
  EXPECT_EQ(LiveSttWorker::defaultProgram(), test_support::buildDir() + QStringLiteral("/data/live-stt-worker"));
  EXPECT_TRUE(QFile::exists(LiveSttWorker::defaultProgram()));
}

}  // namespace
