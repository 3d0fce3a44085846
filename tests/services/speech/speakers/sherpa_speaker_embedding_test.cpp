// The CAM++ speaker engine against a loopback model host and a temporary model root: when the model is
// downloaded, verified and kept; the worker that owns the extractor, including a model that crashes it;
// and the composite engine's choice between CAM++ and the spectral fallback.

#include "services/speech/speakers/sherpa_speaker_embedding.h"
#include "live_stt/speaker_embedding_protocol.h"
#include "platform/preference_keys.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/speaker_model_file.h"
#include "services/speech/speakers/composite_speaker_embedding.h"
#include "services/speech/workers/speaker_embedding_worker.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <numeric>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;
using test_support::waitUntil;

namespace {

// Gives lower-case hexadecimal, the form in which the options take the expected digest.
QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened gives the same empty array as an empty file, so callers for whom
// the difference matters check that the result is not empty.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Not an ONNX file: the library refuses it when the extractor is created.
QByteArray garbage() {
  // The loop sets each of the 4096 bytes, so leaving them uninitialised here is harmless. The
  // bytes depend only on their index, so separate calls give equal content and digests; for
  // example index 5 gives 655 + 1 = 656, stored as the low byte 144.
  QByteArray bytes(4096, Qt::Uninitialized);
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 5);
  return bytes;
}

// A valid ONNX file that is not a speaker model: the library makes an extractor of it and then crashes
// on its first use.
QString sileroPath() { return test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"); }

// A sine with a peak of 0.3, starting at zero. At 16 kHz, 6400 samples are 0.4 seconds; the tests
// use 6400 and 6399 as the two sides of the least length that is accepted.
std::vector<float> tone(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = 0.3f * static_cast<float>(std::sin(0.07 * i));
  return samples;
}

// Each test gets its own server and model root, so request counts start at zero and no model is
// left over from another test.
class SherpaSpeakerEmbeddingTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the paths below are built from its temporary folder. A
    // fatal failure in SetUp keeps the test body from running.
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());
  }

  // Nothing creates this folder in advance: either placeModel or the engine has to make it.
  QString root() const { return tempPath(QStringLiteral("models")); }
  QString modelPath() const {
    return root() + QStringLiteral("/speaker_models/3dspeaker_speech_campplus_sv_zh-cn_16k-common.onnx");
  }
  // The ".part" file the download writes beside the model (this account's own).
  QString partPath() const { return live_stt_download::partOf(modelPath(), true); }

  // Options that lead the engine to the loopback server and the temporary root. The digest is
  // passed in, so a test can have arbitrary bytes accepted as the expected model; the worker
  // settings stay at their defaults until a test replaces them.
  SherpaSpeakerEmbeddingOptions options(const QString& digest) const {
    SherpaSpeakerEmbeddingOptions options;
    options.source = server_.url(QStringLiteral("/models/campplus.onnx"));
    options.expectedSha256 = digest;
    const QString modelRoot = root();
    // The path is copied into the lambda, so the options do not depend on the fixture when the
    // engine asks for the root.
    options.modelRoot = [modelRoot]() -> QCoro::Task<QString> { co_return modelRoot; };
    return options;
  }

  void serve(const QByteArray& body) {
    // Answers every request alike, whatever its path; the body is held by value because the
    // handler outlives this call.
    server_.setHandler([body](const RecordedRequest&) { return ScriptedResponse::ok(body); });
  }

  void placeModel(const QByteArray& bytes) const {
    // QFile does not create missing parent folders, so they have to exist before the file is
    // opened.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(modelPath()).absolutePath()));
    QFile file(modelPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  FakeHttpServer server_;
};

// One way for the download to fail. The limits default to values that these small, local answers
// do not reach, and a case overrides just the limit it is about.
struct NotReadyCase {
  const char* name;
  // The server is passed in because its address is known only once it listens, while the cases are
  // built outside any running test.
  std::function<ScriptedResponse(const FakeHttpServer&)> answer;
  std::chrono::milliseconds timeout = 180s;
  qint64 maxBodyBytes = 64 * 1024 * 1024;
};

class SpeakerModelNotReady : public SherpaSpeakerEmbeddingTest, public ::testing::WithParamInterface<NotReadyCase> {};

// Every way of not getting the model gives false and leaves neither the model nor a ".part" file.
TEST_P(SpeakerModelNotReady, LeavesNoFile) {
  const NotReadyCase& c = GetParam();
  const FakeHttpServer& server = server_;
  server_.setHandler([&c, &server](const RecordedRequest& request) {
    if (request.target == "/elsewhere") return ScriptedResponse::ok(garbage());
    return c.answer(server);
  });
  // The expected digest is that of the unaltered body. Had a case's transfer been accepted by
  // mistake, the file would pass the digest check and stay, so the test can tell a refused
  // transfer from a refused digest.
  SherpaSpeakerEmbeddingOptions o = options(sha256(garbage()));
  o.download.timeout = c.timeout;
  o.download.maxBodyBytes = c.maxBodyBytes;
  SherpaSpeakerEmbedding engine(o);

  EXPECT_FALSE(awaitTask(engine.ensureReady()));
  EXPECT_FALSE(QFile::exists(modelPath()));
  EXPECT_FALSE(QFile::exists(partPath()));
  // Only the files are removed; the folder made for the download stays.
  EXPECT_TRUE(QDir(root() + QStringLiteral("/speaker_models")).exists());
  // At least one and not exactly one, since a redirect may lead to further requests.
  ASSERT_GE(server_.requests().size(), 1);
  EXPECT_EQ(server_.requests().first().target, "/models/campplus.onnx");
  // The model host must not be sent credentials.
  EXPECT_FALSE(server_.requests().first().hasHeader("Authorization"));
  // There is enough audio here, so the missing value comes from the missing model and not from a
  // clip that is too short.
  EXPECT_FALSE(awaitTask(engine.extract(tone(16000))).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SpeakerModelNotReady,
    ::testing::Values(
        NotReadyCase{"notFound", [](const FakeHttpServer&) { return ScriptedResponse::withStatus(404); }},
        NotReadyCase{"serverError", [](const FakeHttpServer&) { return ScriptedResponse::withStatus(500); }},
        NotReadyCase{"wrongDigest", [](const FakeHttpServer&) { return ScriptedResponse::ok(garbage() + "x"); }},
        NotReadyCase{"okWithAnotherStatus",
                     [](const FakeHttpServer&) {
                       // The body is complete and has the right digest, so the status 203 is the
                       // only thing to refuse: a success status other than 200 is not enough.
                       ScriptedResponse response = ScriptedResponse::ok(garbage());
                       response.status = 203;
                       return response;
                     }},
        NotReadyCase{"connectionDropped",
                     [](const FakeHttpServer&) {
                       ScriptedResponse response;
                       response.reset = true;
                       return response;
                     }},
        NotReadyCase{"bodyCutShort",
                     [](const FakeHttpServer&) {
                       ScriptedResponse response = ScriptedResponse::ok(garbage());
                       // The connection delivers 1000 of the 4096 bytes, so a partly written file
                       // has to be cleaned up.
                       response.sendBytes = 1000;
                       return response;
                     }},
        NotReadyCase{"noAnswerInTime",
                     [](const FakeHttpServer&) {
                       ScriptedResponse response;
                       // The server stays silent, so the 300 ms limit of this case has to end the
                       // attempt; with the default it would wait for three minutes.
                       response.noAnswer = true;
                       return response;
                     },
                     300ms},
        NotReadyCase{"announcedBodyTooLarge", [](const FakeHttpServer&) { return ScriptedResponse::ok(garbage()); },
                     180s, 4095},
        NotReadyCase{"chunkedBodyTooLarge",
                     [](const FakeHttpServer&) {
                       ScriptedResponse response;
                       // The chunks hold 3000 and 1096 bytes. A chunked answer announces no total,
                       // so the limit of 4095 is passed only while the second chunk is being read,
                       // by a single byte.
                       response.chunks = {garbage().left(3000), garbage().mid(3000)};
                       response.chunkDelayMs = 5;
                       return response;
                     },
                     180s, 4095},
        NotReadyCase{"redirectToAFile",
                     [](const FakeHttpServer&) {
                       // Following this would read a file of the local machine in place of a web
                       // answer, so a redirect must not leave the web schemes.
                       return ScriptedResponse::redirect(302, QUrl(QStringLiteral("file:///etc/hostname")));
                     }},
        NotReadyCase{"endlessRedirects",
                     [](const FakeHttpServer& server) {
                       // The target is the address just asked for, so the chain ends only if the
                       // client stops following it.
                       return ScriptedResponse::redirect(302, server.url(QStringLiteral("/models/campplus.onnx")));
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A model file that differs from the expected digest is never used and never damaged: a failed download
// leaves it as it is.
TEST_F(SherpaSpeakerEmbeddingTest, KeepsAnAlteredModelWhenTheDownloadFails) {
  QByteArray altered = garbage();
  // One flipped bit leaves the size unchanged, so a check of the length alone would take this file
  // for the right one.
  altered[100] = static_cast<char>(altered[100] ^ 0x01);
  placeModel(altered);
  // The first answer fails before there is a body to keep; the second arrives whole but has one
  // byte too many and so the wrong digest. Both must leave the existing file untouched.
  for (const ScriptedResponse& answer : {ScriptedResponse::withStatus(500), ScriptedResponse::ok(garbage() + "x")}) {
    server_.setHandler([answer](const RecordedRequest&) { return answer; });
    SherpaSpeakerEmbedding engine(options(sha256(garbage())));
    EXPECT_FALSE(awaitTask(engine.ensureReady()));
    EXPECT_EQ(readAll(modelPath()), altered);
    EXPECT_FALSE(QFile::exists(partPath()));
  }
  // Each of the two engines asked once: the altered file was not accepted in place of a download,
  // and a failure was not retried within the call.
  EXPECT_EQ(server_.requests().size(), 2);
}

// A body with the expected digest (injected here) is renamed into place, also over an altered file, and
// a later engine uses it without asking the host. The library refuses it, since it is not a model.
TEST_F(SherpaSpeakerEmbeddingTest, KeepsAVerifiedDownloadAndReusesIt) {
  placeModel("an older, damaged copy");
  server_.setHandler([this](const RecordedRequest& request) {
    // The first address only redirects, so the body comes from the second one and the digest is
    // checked on what arrives there.
    if (request.target == "/models/campplus.onnx") return ScriptedResponse::redirect(302, server_.url("/moved"));
    return ScriptedResponse::ok(garbage());
  });
  {
    // The scope ends this engine before the next one is made, so what the later engine knows can
    // come only from the file on disk.
    SherpaSpeakerEmbedding engine(options(sha256(garbage())));
    // False although the download succeeded: being ready also needs a worker that can create its
    // extractor from the file.
    EXPECT_FALSE(awaitTask(engine.ensureReady()));
  }
  EXPECT_EQ(readAll(modelPath()), garbage());
  EXPECT_FALSE(QFile::exists(partPath()));
  // One request for the redirect and one for its target. The count must still be two after the
  // later engine has run.
  ASSERT_EQ(server_.requests().size(), 2);
  EXPECT_EQ(server_.requests().at(1).target, "/moved");

  SherpaSpeakerEmbedding later(options(sha256(garbage())));
  EXPECT_FALSE(awaitTask(later.ensureReady()));
  EXPECT_EQ(server_.requests().size(), 2);
}

// Callers that overlap share one attempt; a failed attempt is forgotten, so the next call tries again.
TEST_F(SherpaSpeakerEmbeddingTest, ConcurrentCallersShareOneDownload) {
  server_.setHandler([](const RecordedRequest&) {
    ScriptedResponse response = ScriptedResponse::withStatus(404);
    // The delay keeps the first attempt open while the second caller arrives.
    response.delay = 200ms;
    return response;
  });
  SherpaSpeakerEmbedding engine(options(sha256(garbage())));
  // Both tasks are started before either is awaited; awaiting the first at once would make two
  // attempts, one after the other.
  QCoro::Task<bool> first = engine.ensureReady();
  QCoro::Task<bool> second = engine.ensureReady();
  EXPECT_FALSE(awaitTask(std::move(first)));
  EXPECT_FALSE(awaitTask(std::move(second)));
  EXPECT_EQ(server_.requests().size(), 1);

  EXPECT_FALSE(awaitTask(engine.ensureReady()));
  EXPECT_EQ(server_.requests().size(), 2);
}

// A valid ONNX file that is no speaker model makes the library crash (2.0.3 does so while creating the
// extractor). The crash ends only the worker: this process goes on, the verified file stays, and the
// next ensureReady tries a new worker without asking the host again.
TEST_F(SherpaSpeakerEmbeddingTest, AModelThatCrashesTheLibraryEndsOnlyTheWorker) {
  const QByteArray silero = readAll(sileroPath());
  // Without this check a missing asset would serve an empty body, and the test would no longer be
  // about a crash.
  ASSERT_FALSE(silero.isEmpty());
  serve(silero);
  // The digest is the file's own, so it passes the check and gets as far as the library.
  SherpaSpeakerEmbedding engine(options(sha256(silero)));
  EXPECT_FALSE(awaitTask(engine.ensureReady()));
  // 6400 samples are enough for a request, so this call cannot be turned away for its length and
  // has to deal with the worker that ended.
  EXPECT_FALSE(awaitTask(engine.extract(tone(6400))).has_value());
  EXPECT_EQ(readAll(modelPath()), silero);
  EXPECT_EQ(server_.requests().size(), 1);
}

// Options for a stand-alone fake worker that follows a script instead of a model. The script is a
// list of words separated by commas; each request that reaches the extractor uses up the next
// word. A refusal, when given, makes the worker fail to start with that text.
SpeakerEmbeddingWorkerOptions scriptedWorker(const char* script, const char* refusal = nullptr) {
  SpeakerEmbeddingWorkerOptions options;
  options.program = QStringLiteral(TALLOWIN_FAKE_SPEAKER_WORKER);
  // Starts from the environment of this process, because a child given an explicit environment
  // receives only what is in it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALLOWIN_FAKE_SPEAKER_SCRIPT"), QString::fromUtf8(script));
  if (refusal != nullptr) environment.insert(QStringLiteral("TALLOWIN_FAKE_SPEAKER_REFUSE"), QString::fromUtf8(refusal));
  options.environment = environment;
  return options;
}

// What the script word "echo" answers: the number of samples, the first and the last. Widening a
// float to double is exact, so results can be compared for equality.
std::vector<double> echoOf(const std::vector<float>& samples) {
  return {static_cast<double>(samples.size()), samples.front(), samples.back()};
}

// The worker's loop with a scripted extractor: too little audio never reaches the extractor, answers
// come back in order, and a crash ends the process and every later request at once with none.
TEST(SpeakerEmbeddingWorker, AnswersEachRequestUntilItCrashes) {
  std::unique_ptr<SpeakerEmbeddingWorker> worker =
      awaitTask(SpeakerEmbeddingWorker::spawn(QStringLiteral("model.onnx"), scriptedWorker("echo,none,crash")));
  ASSERT_TRUE(worker->running());
  EXPECT_GT(worker->processId(), 0);

  EXPECT_FALSE(awaitTask(worker->embed(tone(6399))).has_value());  // the script's "echo" is still unused
  const std::vector<float> samples = tone(6400);
  const std::optional<std::vector<float>> echoed = awaitTask(worker->embed(samples));
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(*echoed, (std::vector<float>{6400.0f, samples.front(), samples.back()}));
  // The script's "none": an extractor without an answer is not a failure of the worker, which has
  // to be running still.
  EXPECT_FALSE(awaitTask(worker->embed(samples)).has_value());
  EXPECT_TRUE(worker->running());

  // The script's "crash". The caller sees the same empty result as for "none"; only the state of
  // the worker tells them apart.
  EXPECT_FALSE(awaitTask(worker->embed(samples)).has_value());
  // The answer may arrive before the end of the process has been noticed, so this waits for it
  // instead of checking once.
  EXPECT_TRUE(waitUntil([&] { return !worker->running(); }));
  EXPECT_EQ(worker->processId(), 0);
  // The short limit matters: a request to an ended worker must be answered without waiting for a
  // process that is gone.
  EXPECT_FALSE(awaitTask(worker->embed(samples), 2s).has_value());
}

TEST(SpeakerEmbeddingWorker, ClosingAnswersPendingRequestsAndEndsTheProcess) {
  std::unique_ptr<SpeakerEmbeddingWorker> worker =
      awaitTask(SpeakerEmbeddingWorker::spawn(QStringLiteral("model.onnx"), scriptedWorker("echo")));
  // The process id is taken before closing, because an ended worker reports 0.
  const qint64 pid = worker->processId();
  // The request is deliberately not awaited, so that it is still open when the worker is closed;
  // its task must then finish with none and not hang.
  QCoro::Task<std::optional<std::vector<float>>> pending = worker->embed(tone(6400));
  worker->close();
  EXPECT_FALSE(awaitTask(std::move(pending)).has_value());
  EXPECT_FALSE(worker->running());
  worker.reset();
  // On Linux this entry goes away once the process has ended and its parent has collected its exit
  // status, so a process left as a zombie would fail here too.
  EXPECT_TRUE(waitUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }));
}

// With a worker that answers, the engine gives the extractor's values as doubles; after the worker
// crashed the next call starts a new one from the verified file, without a new download.
TEST_F(SherpaSpeakerEmbeddingTest, ReplacesAWorkerThatEnded) {
  // The fake worker does not load the file, so bytes that are no model will do; they only have to
  // match the digest.
  serve(garbage());
  SherpaSpeakerEmbeddingOptions o = options(sha256(garbage()));
  // A new process reads the script from its beginning. The first worker uses "echo" and "crash",
  // and its replacement starts again at the first "echo".
  o.worker = scriptedWorker("echo,crash,echo");
  SherpaSpeakerEmbedding engine(o);
  ASSERT_TRUE(awaitTask(engine.ensureReady()));

  const std::vector<float> samples = tone(8000);
  EXPECT_EQ(awaitTask(engine.extract(samples)), std::optional(echoOf(samples)));
  // One sample too few: the request uses up no script word, so the next one still meets "crash".
  EXPECT_FALSE(awaitTask(engine.extract(tone(6399))).has_value());
  EXPECT_FALSE(awaitTask(engine.extract(samples)).has_value());  // crashes the worker
  EXPECT_EQ(awaitTask(engine.extract(samples)), std::optional(echoOf(samples)));  // a new worker, new script
  EXPECT_EQ(server_.requests().size(), 1);
}

// One way for a worker not to start. An empty model stands for the garbage file written by the
// test, and message is the part of the error text that must appear.
struct SpawnCase {
  const char* name;
  QString model;
  QString program;  // empty: the real worker
  const char* message;
};

class SpeakerEmbeddingWorkerStart : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(SpeakerEmbeddingWorkerStart, FailsWithTheReason) {
  const SpawnCase& c = GetParam();
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("garbage.onnx")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(garbage());
  // Closing writes the buffered bytes out; the worker is another process and sees only what has
  // reached the file.
  file.close();
  SpeakerEmbeddingWorkerOptions options;
  options.program = c.program;
  // The word "scripted" is a marker and not a path: it replaces the options as a whole, since the
  // fake worker needs its environment as well as its program.
  if (c.program == QLatin1String("scripted")) options = scriptedWorker("echo", "scripted refusal");
  const QString model = c.model.isEmpty() ? file.fileName() : c.model;
  try {
    awaitTask(SpeakerEmbeddingWorker::spawn(model, options));
    FAIL() << "the worker started";
  } catch (const SpeakerEmbeddingWorkerError& error) {
    // Only a part of the message is compared, so the text may carry further details such as those
    // from the system.
    EXPECT_TRUE(error.message().contains(QLatin1String(c.message))) << error.message().toStdString();
  }
}

// The last two cases differ in how far they get: a missing program never runs, while /bin/true
// starts properly and exits without reporting that it is ready. The third names a model that is
// not there, which does not matter because the refusal comes from the script.
INSTANTIATE_TEST_SUITE_P(
    Starts, SpeakerEmbeddingWorkerStart,
    ::testing::Values(SpawnCase{"notAModel", QString(), QString(), "cannot create the speaker-embedding extractor"},
                      SpawnCase{"missingModel", QStringLiteral("/nonexistent/model.onnx"), QString(),
                                "cannot create the speaker-embedding extractor"},
                      SpawnCase{"refusedByTheExtractor", QStringLiteral("model.onnx"), QStringLiteral("scripted"),
                                "scripted refusal"},
                      SpawnCase{"missingProgram", QString(), QStringLiteral("/nonexistent/live-stt-worker"),
                                "could not start"},
                      SpawnCase{"programThatEndsAtOnce", QString(), QStringLiteral("/bin/true"),
                                "ended before it was ready"}),
    [](const auto& info) { return std::string(info.param.name); });

// The composite engine: no embedding before a choice (but the choice starts), the spectral engine when
// CAM++ is not ready, and a fresh choice after forgetting.
TEST_F(SherpaSpeakerEmbeddingTest, CompositeFallsBackToTheSpectralEngine) {
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(404); });
  CompositeSpeakerEmbedding composite(std::make_shared<SherpaSpeakerEmbedding>(options(sha256(garbage()))),
                                      std::make_shared<SpectralSpeakerEmbedding>());
  // Before a choice the threshold is already that of the spectral engine.
  EXPECT_EQ(composite.matchThreshold(), 0.88);
  EXPECT_FALSE(awaitTask(composite.extract(tone(6400))).has_value());
  // The extract above gave nothing but set the choice going; the request reaching the server is
  // the visible sign of it.
  EXPECT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));

  // True although CAM++ failed, because the spectral engine needs no download. The request count
  // checked below stays at one, so this call uses the attempt already begun.
  EXPECT_TRUE(awaitTask(composite.ensureReady()));
  const std::optional<std::vector<double>> embedding = awaitTask(composite.extract(tone(6400)));
  ASSERT_TRUE(embedding.has_value());
  EXPECT_EQ(embedding->size(), 34u);
  // The values must be exactly those of the spectral computation, which shows which engine
  // answered.
  EXPECT_EQ(*embedding, *SpectralSpeakerEmbedding::compute(tone(6400)));
  EXPECT_FALSE(awaitTask(composite.extract(tone(6399))).has_value());
  EXPECT_EQ(composite.matchThreshold(), 0.88);
  EXPECT_EQ(server_.requests().size(), 1);

  EXPECT_TRUE(awaitTask(composite.ensureReady()));  // chosen already: no new attempt
  EXPECT_EQ(server_.requests().size(), 1);
  // Forgetting drops the choice and not merely its result: the next call asks the host again,
  // which gives the second request.
  composite.forgetEngine();
  EXPECT_TRUE(awaitTask(composite.ensureReady()));
  EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(SherpaSpeakerEmbeddingTest, CompositeChoosesCamPlusPlusWhenItIsReady) {
  serve(garbage());
  SherpaSpeakerEmbeddingOptions o = options(sha256(garbage()));
  o.worker = scriptedWorker("echo");
  CompositeSpeakerEmbedding composite(std::make_shared<SherpaSpeakerEmbedding>(o),
                                      std::make_shared<SpectralSpeakerEmbedding>());
  EXPECT_TRUE(awaitTask(composite.ensureReady()));
  // The threshold goes with the chosen engine: 0.62 for CAM++ against 0.88 for the spectral one.
  // Similarities from one engine must not be judged by the threshold of the other.
  EXPECT_EQ(composite.matchThreshold(), 0.62);
  const std::vector<float> samples = tone(7000);
  EXPECT_EQ(awaitTask(composite.extract(samples)), std::optional(echoOf(samples)));

  composite.forgetEngine();
  // After forgetting, the threshold returns to its value from before the choice, and extract gives
  // none although CAM++ had been working.
  EXPECT_EQ(composite.matchThreshold(), 0.88);
  EXPECT_FALSE(awaitTask(composite.extract(samples)).has_value());
}

// Two callers that overlap before a choice both wait for the one CAM++ attempt and agree on its result.
TEST_F(SherpaSpeakerEmbeddingTest, CompositeMakesOneChoiceForOverlappingCallers) {
  server_.setHandler([](const RecordedRequest&) {
    ScriptedResponse response = ScriptedResponse::ok(garbage());
    // Holds the download open so that the second caller comes while no choice has been made yet.
    response.delay = 150ms;
    return response;
  });
  SherpaSpeakerEmbeddingOptions o = options(sha256(garbage()));
  o.worker = scriptedWorker("echo");
  CompositeSpeakerEmbedding composite(std::make_shared<SherpaSpeakerEmbedding>(o),
                                      std::make_shared<SpectralSpeakerEmbedding>());
  QCoro::Task<bool> first = composite.ensureReady();
  QCoro::Task<bool> second = composite.ensureReady();
  EXPECT_TRUE(awaitTask(std::move(first)));
  EXPECT_TRUE(awaitTask(std::move(second)));
  EXPECT_EQ(server_.requests().size(), 1);
  // Had the second caller not waited for the attempt, it could have settled on the spectral engine
  // and its 0.88.
  EXPECT_EQ(composite.matchThreshold(), 0.62);
}

// A missing stored value means that the preference was never set, which is a different case from a
// stored blank.
struct SourceCase {
  const char* name;
  std::optional<QString> stored;
  QString expected;  // empty: the default
};

class SpeakerModelSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SpeakerModelSource, TakesOnlyWebAddresses) {
  const SourceCase& c = GetParam();
  test_support::InMemoryPreferenceStore store;
  if (c.stored) store.setString(QString::fromLatin1(preference_keys::kSpeakerModelUrl), *c.stored);
  const QUrl expected = c.expected.isEmpty() ? SpeakerModelFile::defaultSource() : QUrl(c.expected);
  EXPECT_EQ(SpeakerModelFile::loadSource(store), expected);
}

// Anything but an http or https address with a host falls back to the default, without an error.
// The mirror case shows that surrounding spaces are removed first, and plainHttp that encryption
// is not demanded.
INSTANTIATE_TEST_SUITE_P(
    Stored, SpeakerModelSource,
    ::testing::Values(
        SourceCase{"missing", std::nullopt, QString()}, SourceCase{"blank", QStringLiteral("  "), QString()},
        SourceCase{"localFile", QStringLiteral("file:///tmp/model.onnx"), QString()},
        SourceCase{"noHost", QStringLiteral("https:///model.onnx"), QString()},
        SourceCase{"otherScheme", QStringLiteral("ftp://mirror.test/model.onnx"), QString()},
        SourceCase{"mirror", QStringLiteral(" https://mirror.test/m/campplus.onnx "),
                   QStringLiteral("https://mirror.test/m/campplus.onnx")},
        SourceCase{"plainHttp", QStringLiteral("http://127.0.0.1:8000/campplus.onnx"),
                   QStringLiteral("http://127.0.0.1:8000/campplus.onnx")}),
    [](const auto& info) { return std::string(info.param.name); });

// The address and the digest describe one and the same file, so changing the model means changing
// both; with only one changed, each download would be refused. The unusual spelling inside the
// address belongs to the published release and must be kept.
TEST(SpeakerModelFile, DefaultsNameThePublishedModel) {
  EXPECT_EQ(SpeakerModelFile::defaultSource().toString(),
            QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/"
                           "3dspeaker_speech_campplus_sv_zh-cn_16k-common.onnx"));
  EXPECT_EQ(SherpaSpeakerEmbeddingOptions().expectedSha256,
            QStringLiteral("f682b514c05d947ee3fa91cd6ec6c5c7543479a128373fa29b1faedccd21fd11"));
}

// ---- with the real model (opt-in) ----

// 16 kHz mono samples of a sentence spoken by one espeak-ng voice; empty when it cannot be made.
std::vector<float> speak(const QString& voice, const QString& text, const QString& folder) {
  // The names depend only on the voice, so a second sentence by the same voice overwrites the
  // first. That works because the samples are read into memory before returning.
  const QString raw = QDir(folder).filePath(voice + QStringLiteral(".wav"));
  const QString converted = QDir(folder).filePath(voice + QStringLiteral("-16k.raw"));
  // QProcess::execute gives a negative number when the program cannot be started or crashes, so
  // this test also covers a machine without it.
  if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), raw, text}) != 0) {
    return {};
  }
  // Converts to one channel of signed 16-bit samples at 16000 per second. The output has no
  // header, so the bytes can be read as samples from the first one on.
  if (QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                                                QStringLiteral("-e"), QStringLiteral("signed-integer"), converted}) != 0) {
    return {};
  }
  const QByteArray pcm = readAll(converted);
  std::vector<float> samples(static_cast<std::size_t>(pcm.size() / 2));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The low byte comes first. The casts to quint8 keep a byte of 0x80 or more from being
    // extended with its sign, which would overwrite the high byte. The bytes 0x00 0x80 give
    // 0x8000, which is -32768 and becomes -1.0 below.
    const qint16 value = static_cast<qint16>(static_cast<quint8>(pcm[2 * i]) | (static_cast<quint8>(pcm[2 * i + 1]) << 8));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

// The lengths are divided out, so embeddings need not be normalised. Both vectors must have the
// same number of values, since the first sets how far the second is read, and neither may be all
// zeros, which would divide by zero.
double cosine(const std::vector<double>& a, const std::vector<double>& b) {
  const double dot = std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
  const double na = std::sqrt(std::inner_product(a.begin(), a.end(), a.begin(), 0.0));
  const double nb = std::sqrt(std::inner_product(b.begin(), b.end(), b.begin(), 0.0));
  return dot / (na * nb);
}

// Set TALLOWIN_CAMPLUS_MODEL to the path of "3dspeaker_speech_campplus_sv_zh-cn_16k-common.onnx".
TEST_F(SherpaSpeakerEmbeddingTest, RealModelTellsTwoVoicesApart) {
  const QString source = qEnvironmentVariable("TALLOWIN_CAMPLUS_MODEL");
  if (source.isEmpty()) GTEST_SKIP() << "TALLOWIN_CAMPLUS_MODEL names no CAM++ model file";
  const QByteArray model = readAll(source);
  // A variable that is set but names an unreadable file is a failure, not a reason to skip.
  ASSERT_FALSE(model.isEmpty()) << source.toStdString();
  placeModel(model);
  // The digest is computed from the given file, so the engine accepts the copy placed for it and
  // has no cause to download; the request count of zero below confirms this.
  SherpaSpeakerEmbedding engine(options(sha256(model)));
  ASSERT_TRUE(awaitTask(engine.ensureReady(), 60s));

  const QString first = QStringLiteral("The lecture today is about the history of the printing press in Europe.");
  const QString second = QStringLiteral("Please read the second chapter before our next meeting on Thursday.");
  // The pairs are chosen to make the test harder: the same voice says different sentences, while
  // the other voice repeats the first sentence. An engine that followed the words instead of the
  // speaker would rank the pairs the wrong way round.
  const std::vector<float> maleFirst = speak(QStringLiteral("en-us+m3"), first, tempPath());
  const std::vector<float> maleSecond = speak(QStringLiteral("en-us+m3"), second, tempPath());
  const std::vector<float> femaleFirst = speak(QStringLiteral("en-gb+f4"), first, tempPath());
  // Speech that could not be made is an empty vector and stops the test here, so espeak-ng and sox
  // are required once the model variable is set.
  ASSERT_GT(maleFirst.size(), 6400u);
  ASSERT_GT(maleSecond.size(), 6400u);
  ASSERT_GT(femaleFirst.size(), 6400u);

  const auto a = awaitTask(engine.extract(maleFirst), 60s);
  const auto b = awaitTask(engine.extract(maleSecond), 60s);
  const auto c = awaitTask(engine.extract(femaleFirst), 60s);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(server_.requests().size(), 0);
  // Only the order of the two similarities is checked, not their values, so the result does not
  // hang on a threshold for synthetic voices.
  EXPECT_GT(cosine(*a, *b), cosine(*a, *c));
}

}  // namespace
