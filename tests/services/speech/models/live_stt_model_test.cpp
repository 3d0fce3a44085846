// Model sets on disk and their download against a loopback server: resume through ".part" files with
// Range and If-Range requests, which failures are retried and on what schedule, redirects, time-outs,
// cancellation, one download per folder, and a complete set replaced only by a complete new one.

#include "services/speech/models/live_stt_model.h"
#include "services/speech/models/live_stt_account_folder.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "services/speech/models/live_stt_settling.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/child_reports.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/full_disk_file.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/loopback_ports.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using std::chrono::milliseconds;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::ScriptedResponse;

namespace {

QByteArray payload(qsizetype size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 + i / 7);
  return bytes;
}

// The files of a server as their publisher gives them: the size and SHA-256 of each, by file name.
std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine, const QString&)> publishedAs(
    const QMap<QByteArray, QByteArray>& files) {
  return [files](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (!it.key().endsWith("/" + name.toUtf8())) continue;
      return LiveSttPublishedFile{it.value().size(),
                                  QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()};
    }
    return std::nullopt;
  };
}

// A recogniser's load of a set: noted, and refused when `refuse`.
QCoro::Task<void> scriptedLoad(QList<LiveSttPaths>* loads, bool refuse, LiveSttPaths paths) {
  loads->append(paths);
  if (refuse) throw LiveSttSetRefused("the recogniser refused the set");
  co_return;
}

// The version of every file the fake server holds, as its ETag.
const QByteArray kVersion = "\"v1\"";

// The whole file, with its version.
ScriptedResponse fileOk(const QByteArray& whole, const QByteArray& version = kVersion) {
  ScriptedResponse response = ScriptedResponse::ok(whole);
  response.headers.append({"ETag", version});
  return response;
}

ScriptedResponse partial(const QByteArray& whole, qint64 from, std::optional<qint64> rangeStart = {}) {
  ScriptedResponse response;
  response.status = 206;
  response.headers.append({"ETag", kVersion});
  response.body = whole.mid(from);
  const qint64 start = rangeStart.value_or(from);
  response.headers.append({"Content-Range", "bytes " + QByteArray::number(start) + "-" +
                                                QByteArray::number(start + response.body.size() - 1) + "/" +
                                                QByteArray::number(whole.size())});
  return response;
}

class LiveSttModelTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());
  }

  LiveSttModelOptions options() {
    LiveSttModelOptions options;
    options.sources.whisperBase = server_.url(QStringLiteral("/whisper/"));
    options.sources.senseVoice = server_.url(QStringLiteral("/sense/"));
    options.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    options.sleeper = sleeper_;
    // The loopback server's files are none of the published ones: nothing is checked against them
    // unless a test says what is published. Where a test does, its addresses name the catalogue's
    // revision unless it says otherwise.
    options.published = {};
    options.sources.whisperBaseKind = LiveSttSourceKind::fixedRevision;
    options.sources.senseVoiceKind = LiveSttSourceKind::fixedRevision;
    options.sources.vadKind = LiveSttSourceKind::fixedRevision;
    return options;
  }

  QString root() const { return tempPath(QStringLiteral("models")); }
  // What the model root holds beside the lock files, which stay once made (ProcessLockFile).
  QStringList rootEntries() const {
    QStringList entries = QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    entries.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".lock")); });
    return entries;
  }
  QString file(const QString& name) const { return root() + QStringLiteral("/live_sensevoice/") + name; }

  void write(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(file(name)).absolutePath());
    QFile out(file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  // A partial file left by an earlier attempt at the file of version `version`.
  void writePart(const QString& name, const QByteArray& bytes, const QByteArray& version = kVersion) const {
    write(name + QStringLiteral(".part"), bytes);
    if (!version.isEmpty()) write(name + QStringLiteral(".part.validator"), version);
  }
  static void writeBytesTo(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }
  QByteArray read(const QString& name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  // What an `ensure` that must fail ended with: its error and the retries it announced on the way.
  struct Failure {
    QString error;
    bool retryable = false;
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
    std::vector<LiveSttRetry> retries;
  };
  static Failure ensureFailure(LiveSttModel& model) {
    Failure failure;
    try {
      awaitTask(model.ensure({}, [&](const LiveSttRetry& retry) { failure.retries.push_back(retry); }));
      ADD_FAILURE() << "the download succeeded";
    } catch (const LiveSttDownloadError& error) {
      failure.error = QString::fromUtf8(error.what());
      failure.retryable = error.retryable();
      failure.cause = error.cause();
    }
    return failure;
  }

  // Only "model.int8.onnx" of the SenseVoice set is missing; the others hold kAllButModelBytes.
  static constexpr qint64 kAllButModelBytes = 9;
  void prepareAllButModel() const {
    write(QStringLiteral("tokens.txt"), "tokens");
    write(QStringLiteral("silero_vad.onnx"), "vad");
  }

  QList<QByteArray> rangesSent() const {
    QList<QByteArray> ranges;
    for (const auto& request : server_.requests()) ranges.append(request.header("Range"));
    return ranges;
  }
  // The Range header of each attempt: a request that repeats the one before it unchanged is the HTTP
  // client's own resend after a dropped connection, not an attempt of ours.
  QList<QByteArray> attemptRanges() const {
    QList<QByteArray> ranges = rangesSent();
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
  }

  FakeHttpServer server_;
  std::shared_ptr<test_support::RecordingSleeper> sleeper_ = std::make_shared<test_support::RecordingSleeper>();
};

TEST_F(LiveSttModelTest, ReadinessCountsOnlyExistenceAndACompleteSetMakesNoRequest) {
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  EXPECT_FALSE(awaitTask(model.isReady()));
  prepareAllButModel();
  EXPECT_FALSE(awaitTask(model.isReady()));
  write(QStringLiteral("model.int8.onnx"), "truncated");  // any size counts
  EXPECT_TRUE(awaitTask(model.isReady()));

  const LiveSttPaths paths = awaitTask(model.ensure());
  EXPECT_EQ(paths, LiveSttPaths::inFolder(LiveSttEngine::senseVoice, root() + QStringLiteral("/live_sensevoice")));
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_EQ(model.retryDelay(), std::chrono::seconds(3));
}

TEST_F(LiveSttModelTest, EnsureFetchesEveryFileInOrderAndCountsProgressAcrossThem) {
  const QMap<QByteArray, QByteArray> files = {{"/whisper/base-encoder.int8.onnx", payload(70000, 1)},
                                              {"/whisper/base-decoder.int8.onnx", payload(50000, 2)},
                                              {"/whisper/base-tokens.txt", payload(3000, 3)},
                                              {"/vad/silero_vad.onnx", payload(9000, 4)}};
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    return files.contains(request.target) ? fileOk(files[request.target]) : ScriptedResponse::withStatus(404);
  });
  LiveSttModel model(LiveSttEngine::whisperBase, root(), options());
  std::vector<qint64> progress;
  const LiveSttPaths paths = awaitTask(model.ensure([&](qint64 received) { progress.push_back(received); }));

  QList<QByteArray> targets;
  for (const auto& request : server_.requests()) {
    targets.append(request.target);
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    EXPECT_FALSE(request.hasHeader("Range"));
  }
  EXPECT_EQ(targets, (QList<QByteArray>{"/whisper/base-encoder.int8.onnx", "/whisper/base-decoder.int8.onnx",
                                        "/whisper/base-tokens.txt", "/vad/silero_vad.onnx"}));
  const QList<QPair<QString, QByteArray>> written = {{paths.whisperEncoder, "/whisper/base-encoder.int8.onnx"},
                                                     {paths.whisperDecoder, "/whisper/base-decoder.int8.onnx"},
                                                     {paths.tokens, "/whisper/base-tokens.txt"},
                                                     {paths.vad, "/vad/silero_vad.onnx"}};
  for (const auto& [path, source] : written) {
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(in.readAll(), files[source]) << path.toStdString();
  }
  EXPECT_TRUE(QDir(root() + QStringLiteral("/live_whisper_base")).entryList({QStringLiteral("*.part")}).isEmpty());
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 70000 + 50000 + 3000 + 9000);
}

// ---- resuming a partial file ----
//
// Answers are chosen by the request's Range header rather than taken from a queue: when a server closes
// the connection, Qt's client may send the same request once more on its own, and such a repeat must get
// the same answer. Our own attempts are counted by the waits between them.

// The start of a "bytes=<n>-" Range header, or 0 without one.
qint64 rangeStart(const test_support::RecordedRequest& request) {
  const QByteArray range = request.header("Range");
  return range.startsWith("bytes=") ? range.mid(6, range.size() - 7).toLongLong() : 0;
}

// Cancels the download it belongs to instead of waiting.
class CancellingSleeper final : public Sleeper {
 public:
  QCoro::Task<void> sleep(milliseconds) override {
    model->cancel();
    co_return;
  }
  LiveSttModel* model = nullptr;
};

using Answer = std::function<ScriptedResponse(const QByteArray& whole, const test_support::RecordedRequest&)>;

struct ResumeCase {
  const char* name;
  Answer answer;
  QList<QByteArray> ranges;  // the Range header of each attempt ("" = none)
  std::vector<milliseconds> sleeps;
  QByteArray storedVersion = kVersion;  // the validator kept beside the partial file ("" = none)
};

void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class LiveSttModelResume : public LiveSttModelTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(LiveSttModelResume, PartialFileOf1000Bytes) {
  const ResumeCase& c = GetParam();
  const QByteArray whole = payload(2600, 9);
  prepareAllButModel();
  writePart(QStringLiteral("model.int8.onnx"), whole.left(1000), c.storedVersion);
  server_.setHandler([&](const test_support::RecordedRequest& request) { return c.answer(whole, request); });

  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  std::vector<qint64> progress;
  awaitTask(model.ensure([&](qint64 received) { progress.push_back(received); }));

  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx.part"))));
  EXPECT_EQ(attemptRanges(), c.ranges);
  EXPECT_EQ(sleeper_->pauses, c.sleeps);
  for (const auto& request : server_.requests()) {
    // A resume names the version it continues; a fresh start asks for no range.
    EXPECT_EQ(request.header("If-Range"), request.hasHeader("Range") ? kVersion : QByteArray()) << request.header("Range").constData();
  }
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx.part.validator"))));
  // The count is what the set holds on disk: first the two complete files and the partial file the first
  // attempt resumes (none without a validator, which is fetched anew), at the end the whole set; a partial
  // file that the server sends anew counts from nothing again.
  ASSERT_FALSE(progress.empty());
  const qint64 others = kAllButModelBytes;
  EXPECT_EQ(progress.front(), others + (c.storedVersion.isEmpty() ? 0 : 1000));
  EXPECT_EQ(progress.back(), others + whole.size());
}

ScriptedResponse cutAfter(ScriptedResponse response, qint64 bytes) {
  response.sendBytes = bytes;
  return response;
}

// A partial answer that ends after `bytes` bytes while its Content-Range still states the whole length.
ScriptedResponse pieceOf(const QByteArray& whole, qint64 from, qint64 bytes) {
  ScriptedResponse response = partial(whole, from);
  response.body = whole.mid(from, bytes);
  response.headers = {{"ETag", kVersion},
                      {"Content-Range", "bytes " + QByteArray::number(from) + "-" + QByteArray::number(from + bytes - 1) +
                                            "/" + QByteArray::number(whole.size())}};
  return response;
}

ScriptedResponse withVersion(ScriptedResponse response, const QByteArray& version) {
  for (auto& header : response.headers) {
    if (header.first == "ETag") header.second = version;
  }
  return response;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LiveSttModelResume,
    ::testing::Values(
        ResumeCase{"partialContentAppends",
                   [](const QByteArray& whole, const auto& request) { return partial(whole, rangeStart(request)); },
                   {"bytes=1000-"},
                   {}},
        ResumeCase{"okRewritesFromTheStart",
                   [](const QByteArray& whole, const auto&) { return fileOk(whole); },
                   {"bytes=1000-"},
                   {}},
        ResumeCase{"rangeNotSatisfiableRestartsWithoutRange",
                   [](const QByteArray& whole, const auto& request) {
                     return request.hasHeader("Range") ? ScriptedResponse::withStatus(416) : fileOk(whole);
                   },
                   {"bytes=1000-", ""},
                   {std::chrono::seconds(3)}},
        ResumeCase{"partialContentFromElsewhereRestartsFromZero",
                   [](const QByteArray& whole, const auto& request) {
                     return request.hasHeader("Range") ? partial(whole, 0) : fileOk(whole);
                   },
                   {"bytes=1000-", ""},
                   {std::chrono::seconds(3)}},
        ResumeCase{"shortBodyIsIncompleteAndTheNextAttemptResumes",
                   [](const QByteArray& whole, const auto& request) {
                     // The first answer announces 1,600 bytes from 1,000 on, sends 500 and closes.
                     const qint64 from = rangeStart(request);
                     return from == 1000 ? cutAfter(partial(whole, from), 500) : partial(whole, from);
                   },
                   {"bytes=1000-", "bytes=1500-"},
                   {std::chrono::seconds(3)}},
        ResumeCase{"chunkedPartialCutOffIsIncomplete",
                   [](const QByteArray& whole, const auto& request) {
                     // No length announced: the range tells where the body must end.
                     const qint64 from = rangeStart(request);
                     ScriptedResponse response = partial(whole, from);
                     response.chunked = true;
                     return from == 1000 ? cutAfter(response, 500) : response;
                   },
                   {"bytes=1000-", "bytes=1500-"},
                   {std::chrono::seconds(3)}},
        ResumeCase{"pieceEndingBeforeItsTotalIsIncompleteAndTheNextAttemptResumes",
                   [](const QByteArray& whole, const auto& request) {
                     // A complete answer of 400 bytes whose range ends 1,200 bytes short of the file.
                     const qint64 from = rangeStart(request);
                     return from == 1000 ? pieceOf(whole, from, 400) : partial(whole, from);
                   },
                   {"bytes=1000-", "bytes=1400-"},
                   {std::chrono::seconds(3)}},
        ResumeCase{"partialContentOfAnotherVersionRestartsFromZero",
                   [](const QByteArray& whole, const auto& request) {
                     // A server that ignores If-Range and sends a piece of its new version.
                     return request.hasHeader("Range") ? withVersion(partial(whole, rangeStart(request)), "\"v2\"")
                                                       : fileOk(whole);
                   },
                   {"bytes=1000-", ""},
                   {std::chrono::seconds(3)}},
        ResumeCase{"partialFileWithoutValidatorIsFetchedFromTheStart",
                   [](const QByteArray& whole, const auto& request) {
                     return request.hasHeader("Range") ? partial(whole, rangeStart(request)) : fileOk(whole);
                   },
                   {""},
                   {},
                   ""},
        ResumeCase{"bodyWithoutLengthEndingCleanlyIsComplete",
                   [](const QByteArray& whole, const auto&) {
                     ScriptedResponse open = fileOk(whole);
                     open.closeDelimited = true;
                     return open;
                   },
                   {"bytes=1000-"},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveSttModelTest, IncompleteDownloadGivesUpAfterSixAttemptsAndKeepsThePartialFile) {
  const QByteArray whole = payload(5000, 5);
  prepareAllButModel();
  // Every answer delivers 100 more bytes, then the connection drops.
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    const qint64 from = rangeStart(request);
    return cutAfter(from == 0 ? fileOk(whole) : partial(whole, from), 100);
  });
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  try {
    awaitTask(model.ensure());
    FAIL() << "the download succeeded";
  } catch (const LiveSttHttpException& error) {
    EXPECT_STREQ(error.what(), "Incomplete download");
  }
  EXPECT_EQ(attemptRanges(), (QList<QByteArray>{"", "bytes=100-", "bytes=200-", "bytes=300-", "bytes=400-",
                                                "bytes=500-"}));
  EXPECT_EQ(sleeper_->pauses, (std::vector<milliseconds>{std::chrono::seconds(3), std::chrono::seconds(6),
                                                  std::chrono::seconds(9), std::chrono::seconds(12),
                                                  std::chrono::seconds(15)}));
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx.part")), whole.left(600));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx"))));
}

TEST_F(LiveSttModelTest, BadStatusIsRetriedThenReportedWithItsCode) {
  prepareAllButModel();
  server_.setHandler([](const test_support::RecordedRequest&) { return ScriptedResponse::withStatus(503); });
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  try {
    awaitTask(model.ensure());
    FAIL() << "the download succeeded";
  } catch (const LiveSttHttpException& error) {
    EXPECT_STREQ(error.what(), "HTTP 503");
  }
  EXPECT_EQ(server_.requests().size(), LiveSttModel::kMaxAttempts);
  EXPECT_EQ(sleeper_->pauses.size(), 5u);
}

// ---- which failures are retried ----

TEST(LiveSttFailureKind, OnlyFailuresThatMayPassAreTransient) {
  using E = QNetworkReply;
  const struct {
    QNetworkReply::NetworkError error;
    int status;
    bool transient;
  } cases[] = {
      // No answer from a server.
      {E::HostNotFoundError, 0, false},
      {E::ConnectionRefusedError, 0, false},
      {E::SslHandshakeFailedError, 0, false},
      {E::ProxyConnectionRefusedError, 0, false},
      {E::ProxyNotFoundError, 0, false},
      {E::InsecureRedirectError, 0, false},
      {E::TooManyRedirectsError, 0, false},
      {E::ProtocolUnknownError, 0, false},
      {E::TimeoutError, 0, true},
      {E::RemoteHostClosedError, 0, true},
      {E::TemporaryNetworkFailureError, 0, true},
      {E::NetworkSessionFailedError, 0, true},
      {E::UnknownNetworkError, 0, true},
      {E::ProxyTimeoutError, 0, true},
      {E::ProtocolFailure, 0, true},
      // An answer: its status decides, whatever error Qt maps it to.
      {E::ContentNotFoundError, 404, false},
      {E::ContentAccessDenied, 403, false},
      {E::AuthenticationRequiredError, 401, false},
      {E::ContentGoneError, 410, false},
      {E::UnknownContentError, 400, false},
      {E::UnknownContentError, 408, true},
      {E::UnknownContentError, 429, true},
      {E::InternalServerError, 500, true},
      {E::UnknownServerError, 502, true},
      {E::ServiceUnavailableError, 503, true},
      {E::UnknownServerError, 504, true},
      {E::NoError, 204, false},
      {E::NoError, 304, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(liveSttFailureIsTransient(c.error, c.status), c.transient) << "error " << c.error << ", status " << c.status;
  }
}

struct EndCase {
  const char* name;
  // What the server does: nothing listens (a closed port) when empty.
  std::optional<ScriptedResponse> answer;
  const char* error;  // the start of the failure's text
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class LiveSttModelFutileFailure : public LiveSttModelTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LiveSttModelFutileFailure, EndsTheDownloadAfterOneAttempt) {
  const EndCase& c = GetParam();
  prepareAllButModel();
  LiveSttModelOptions opts = options();
  if (c.answer) {
    server_.setHandler([&](const test_support::RecordedRequest&) { return *c.answer; });
  } else {
    const quint16 closed = test_support::freeLoopbackPort();
    ASSERT_NE(closed, 0);
    opts.sources.senseVoice = QUrl(QStringLiteral("http://127.0.0.1:%1/sense/").arg(closed));
  }
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  const Failure failure = ensureFailure(model);
  EXPECT_TRUE(failure.error.startsWith(QLatin1String(c.error))) << failure.error.toStdString();
  EXPECT_FALSE(failure.retryable);
  EXPECT_EQ(server_.requests().size(), c.answer ? 1 : 0);
  EXPECT_TRUE(sleeper_->pauses.empty());
  EXPECT_TRUE(failure.retries.empty());
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx"))));
}

INSTANTIATE_TEST_SUITE_P(Failures, LiveSttModelFutileFailure,
                         ::testing::Values(EndCase{"connectionRefused", std::nullopt, "Connection refused"},
                                           EndCase{"notFound", ScriptedResponse::withStatus(404), "HTTP 404"},
                                           EndCase{"forbidden", ScriptedResponse::withStatus(403), "HTTP 403"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RetryCase {
  const char* name;
  ScriptedResponse answer;
  const char* error;
};

void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.name; }

class LiveSttModelTransientFailure : public LiveSttModelTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(LiveSttModelTransientFailure, IsRetriedOnABoundedScheduleThatIsAnnounced) {
  const RetryCase& c = GetParam();
  prepareAllButModel();
  server_.setHandler([&](const test_support::RecordedRequest&) { return c.answer; });
  LiveSttModelOptions opts = options();
  // The stalled server's attempts end by the limit, however late it fires; an answering server's status
  // comes well within the default one, even on a loaded machine.
  if (c.answer.noAnswer) opts.headTimeout = milliseconds(150);
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  const Failure failure = ensureFailure(model);
  EXPECT_EQ(failure.error, QString::fromUtf8(c.error));
  EXPECT_TRUE(failure.retryable);
  const std::vector<milliseconds> waits = {std::chrono::seconds(3), std::chrono::seconds(6), std::chrono::seconds(9),
                                           std::chrono::seconds(12), std::chrono::seconds(15)};
  EXPECT_EQ(sleeper_->pauses, waits);
  const std::vector<LiveSttRetry>& retries = failure.retries;
  ASSERT_EQ(retries.size(), waits.size());
  for (size_t i = 0; i < retries.size(); ++i) {
    EXPECT_EQ(retries[i].nextAttempt, int(i) + 2);
    EXPECT_EQ(retries[i].maxAttempts, LiveSttModel::kMaxAttempts);
    EXPECT_EQ(retries[i].delay, waits[i]);
    EXPECT_EQ(retries[i].error, QString::fromUtf8(c.error));
  }
}

ScriptedResponse silentServer() {
  ScriptedResponse silent;
  silent.noAnswer = true;
  return silent;
}

INSTANTIATE_TEST_SUITE_P(Failures, LiveSttModelTransientFailure,
                         ::testing::Values(RetryCase{"stalled", silentServer(), "no response within the time-out"},
                                           RetryCase{"unavailable", ScriptedResponse::withStatus(503), "HTTP 503"},
                                           RetryCase{"tooManyRequests", ScriptedResponse::withStatus(429), "HTTP 429"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sleeper that notes each wait and calls `onPause` with the number of waits so far.
class NotingSleeper final : public Sleeper {
 public:
  explicit NotingSleeper(std::function<void(int)> onPause) : onPause_(std::move(onPause)) {}
  QCoro::Task<void> sleep(milliseconds duration) override {
    pauses.push_back(duration);
    onPause_(int(pauses.size()));
    co_return;
  }
  std::vector<milliseconds> pauses;

 private:
  std::function<void(int)> onPause_;
};

// A server that goes away in the middle of a download: its answer breaks off and its port then refuses
// every connection. That is retried as a cut connection is: when the server listens again, the download
// resumes behind what arrived; when it never does, the download ends after its last attempt with the
// connection lost, which another try may mend. A port that refuses from the first request on is not
// retried (the address names no server), and says so by its cause.
TEST_F(LiveSttModelTest, AServerThatRefusesConnectionsMidDownloadIsRetriedAsACutConnection) {
  const QByteArray whole = payload(60000, 5);
  constexpr qint64 kSent = 20000;
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    if (request.header("Range") == "bytes=" + QByteArray::number(kSent) + "-") return partial(whole, kSent);
    // The first answer: a part of the file, then the server is gone.
    server_.stopListening();
    ScriptedResponse cut = fileOk(whole);
    cut.sendBytes = kSent;
    return cut;
  });
  const struct {
    const char* name;
    int backAfterPauses;  // the server listens again after this many waits; 0: never
  } cases[] = {{"the server comes back", 2}, {"the server stays away", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root()).removeRecursively();
    prepareAllButModel();
    ASSERT_TRUE(server_.listenAgain());
    const qsizetype requestsBefore = server_.requests().size();
    auto sleeper = std::make_shared<NotingSleeper>([&](int pauses) {
      if (pauses == c.backAfterPauses) EXPECT_TRUE(server_.listenAgain());
    });
    LiveSttModelOptions opts = options();
    opts.sleeper = sleeper;
    LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
    if (c.backAfterPauses > 0) {
      std::vector<LiveSttRetry> retries;
      awaitTask(model.ensure({}, [&](const LiveSttRetry& retry) { retries.push_back(retry); }));
      EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
      EXPECT_EQ(sleeper->pauses, (std::vector<milliseconds>{std::chrono::seconds(3), std::chrono::seconds(6)}));
      ASSERT_EQ(retries.size(), 2u);
      EXPECT_EQ(retries[1].error, QStringLiteral("Connection refused"));
      EXPECT_EQ(server_.requests().mid(requestsBefore).back().header("Range"), "bytes=20000-");
    } else {
      const Failure failure = ensureFailure(model);
      EXPECT_EQ(failure.cause, LiveSttDownloadError::Cause::connectionLost) << failure.error.toStdString();
      EXPECT_TRUE(failure.retryable);
      EXPECT_EQ(failure.retries.size(), size_t(LiveSttModel::kMaxAttempts - 1));
      EXPECT_EQ(sleeper->pauses.size(), size_t(LiveSttModel::kMaxAttempts - 1));
      // What arrived before the server went away waits for a later download to resume it.
      EXPECT_EQ(read(QStringLiteral("model.int8.onnx.part")), whole.left(kSent));
    }
  }

  // Refused from the first request on: one attempt, and the cause says the server refused.
  server_.stopListening();
  QDir(root()).removeRecursively();
  prepareAllButModel();
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  const Failure failure = ensureFailure(model);
  EXPECT_EQ(failure.cause, LiveSttDownloadError::Cause::refused) << failure.error.toStdString();
  EXPECT_FALSE(failure.retryable);
  EXPECT_TRUE(failure.retries.empty());
}

// The voice detector comes from another server than the engine's files and is fetched last. A detector
// address that nothing listens at (a wrong port set by hand) is refused from its first request on, even
// though the engine's server answered every request of the same download: one attempt, told as refused.
TEST_F(LiveSttModelTest, ARefusalByTheSecondServerIsToldAsRefusedAfterTheFirstAnswered) {
  const quint16 closedPort = test_support::freeLoopbackPort();
  ASSERT_NE(closedPort, 0);
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(payload(300, request.target.size())); });
  LiveSttModelOptions opts = options();
  opts.sources.vad = QUrl(QStringLiteral("http://127.0.0.1:%1/silero_vad.onnx").arg(closedPort));
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  const Failure failure = ensureFailure(model);
  EXPECT_EQ(failure.cause, LiveSttDownloadError::Cause::refused) << failure.error.toStdString();
  EXPECT_FALSE(failure.retryable);
  EXPECT_TRUE(failure.retries.empty());
  EXPECT_TRUE(sleeper_->pauses.empty());
  EXPECT_EQ(read(QStringLiteral("tokens.txt")).size(), 300) << "the engine's server did answer";
}

TEST_F(LiveSttModelTest, RedirectToAnotherPortIsFollowedWithTheRangeKept) {
  FakeHttpServer downloads;
  ASSERT_TRUE(downloads.listen());
  const QByteArray whole = payload(4000, 7);
  prepareAllButModel();
  writePart(QStringLiteral("model.int8.onnx"), whole.left(1000));
  server_.enqueue(ScriptedResponse::redirect(302, downloads.url(QStringLiteral("/blob/model"))));
  downloads.enqueue(partial(whole, 1000));

  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  awaitTask(model.ensure());
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(server_.requests()[0].target, "/sense/model.int8.onnx");
  ASSERT_EQ(downloads.requests().size(), 1);
  EXPECT_EQ(downloads.requests()[0].target, "/blob/model");
  EXPECT_EQ(downloads.requests()[0].header("Range"), "bytes=1000-");
}

TEST_F(LiveSttModelTest, RedirectChainLongerThanFiveHopsFails) {
  prepareAllButModel();
  server_.setHandler([this](const test_support::RecordedRequest&) {
    return ScriptedResponse::redirect(307, server_.url(QStringLiteral("/again")));
  });
  LiveSttModelOptions opts = options();
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  try {
    awaitTask(model.ensure());
    FAIL() << "the download succeeded";
  } catch (const LiveSttHttpException& error) {
    EXPECT_STREQ(error.what(), "Too many redirects");
    EXPECT_FALSE(error.retryable());
  }
  // One attempt: the request and five redirects followed; another would be sent round the same chain.
  EXPECT_EQ(server_.requests().size(), 6);
  EXPECT_TRUE(sleeper_->pauses.empty());
}

TEST(LiveSttRedirectPolicy, NeverDowngradesFromHttps) {
  const QUrl https(QStringLiteral("https://models.example/a"));
  const QUrl http(QStringLiteral("http://127.0.0.1:8080/a"));
  EXPECT_TRUE(liveSttRedirectAllowed(https, QUrl(QStringLiteral("https://cdn.example/b"))));
  EXPECT_FALSE(liveSttRedirectAllowed(https, QUrl(QStringLiteral("http://cdn.example/b"))));
  EXPECT_TRUE(liveSttRedirectAllowed(http, QUrl(QStringLiteral("http://127.0.0.1:9090/b"))));
  EXPECT_TRUE(liveSttRedirectAllowed(http, QUrl(QStringLiteral("https://cdn.example/b"))));
  EXPECT_FALSE(liveSttRedirectAllowed(https, QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_FALSE(liveSttRedirectAllowed(https, QUrl(QStringLiteral("ftp://cdn.example/b"))));
}

TEST_F(LiveSttModelTest, StalledTransfersTimeOutAndAreResumed) {
  const QByteArray whole = payload(3000, 3);
  prepareAllButModel();
  ScriptedResponse silent;
  silent.noAnswer = true;  // no response head at all
  ScriptedResponse stalled = fileOk(whole);
  stalled.sendBytes = 700;  // then nothing more, connection left open
  stalled.stall = true;
  server_.enqueue(silent);
  server_.enqueue(stalled);
  server_.enqueue(partial(whole, 700));

  LiveSttModelOptions opts = options();
  // The silent and the stalled attempt end by these limits; the answers around them must come within
  // them, which a loaded machine keeps at a second, not at a fraction of one.
  opts.headTimeout = std::chrono::seconds(1);
  opts.chunkTimeout = std::chrono::seconds(1);
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  awaitTask(model.ensure());
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
  EXPECT_EQ(rangesSent(), (QList<QByteArray>{"", "", "bytes=700-"}));
  EXPECT_EQ(sleeper_->pauses.size(), 2u);
}

TEST_F(LiveSttModelTest, CancelEndsTheDownloadWithoutRetry) {
  const QByteArray whole = payload(50000, 1);
  prepareAllButModel();
  ScriptedResponse stalled = fileOk(whole);
  stalled.sendBytes = 1000;
  stalled.stall = true;
  server_.enqueue(stalled);

  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  // The first bytes arrive (the count goes beyond what the set held), then the sheet is closed.
  auto cancelOnProgress = [&model](qint64 onDisk) {
    if (onDisk > kAllButModelBytes) model.cancel();
  };
  EXPECT_THROW(awaitTask(model.ensure(cancelOnProgress)), LiveSttDownloadCancelled);
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_TRUE(sleeper_->pauses.empty());
  EXPECT_TRUE(QFile::exists(file(QStringLiteral("model.int8.onnx.part"))));

  // A cancel while waiting for the next attempt ends the download before it.
  server_.enqueue(ScriptedResponse::withStatus(503));
  LiveSttModelOptions opts = options();
  auto cancelling = std::make_shared<CancellingSleeper>();
  opts.sleeper = cancelling;
  LiveSttModel second(LiveSttEngine::senseVoice, root(), opts);
  cancelling->model = &second;
  EXPECT_THROW(awaitTask(second.ensure()), LiveSttDownloadCancelled);
  EXPECT_EQ(server_.requests().size(), 2);

  // The next ensure clears the flag and resumes the partial file.
  server_.enqueue(partial(whole, 1000));
  awaitTask(second.ensure());
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
}

TEST_F(LiveSttModelTest, RedownloadReplacesACompleteSetButResumesAnIncompleteOne) {
  const QMap<QByteArray, QByteArray> files = {{"/sense/model.int8.onnx", payload(3000, 1)},
                                              {"/sense/tokens.txt", payload(200, 2)},
                                              {"/vad/silero_vad.onnx", payload(500, 3)}};
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    const QByteArray& whole = files[request.target];
    const QByteArray range = request.header("Range");
    if (range.startsWith("bytes=")) return partial(whole, range.mid(6, range.size() - 7).toLongLong());
    return fileOk(whole);
  });
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());

  // Incomplete: the complete tokens file stays, the model resumes from its partial file.
  write(QStringLiteral("tokens.txt"), "old tokens");
  writePart(QStringLiteral("model.int8.onnx"), files["/sense/model.int8.onnx"].left(1200));
  awaitTask(model.redownload());
  EXPECT_EQ(read(QStringLiteral("tokens.txt")), "old tokens");
  EXPECT_EQ(rangesSent(), (QList<QByteArray>{"bytes=1200-", ""}));
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), files["/sense/model.int8.onnx"]);

  // Complete: every file is fetched again and the new set takes the old folder's place whole.
  write(QStringLiteral("stray.bin"), "x");
  const LiveSttPaths paths = awaitTask(model.redownload());
  EXPECT_EQ(paths, LiveSttPaths::inFolder(LiveSttEngine::senseVoice, model.folder()));
  EXPECT_EQ(read(QStringLiteral("tokens.txt")), files["/sense/tokens.txt"]);
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("stray.bin"))));
  EXPECT_EQ(server_.requests().size(), 2 + 3);
  EXPECT_EQ(rootEntries(), QStringList{"live_sensevoice"});
}

// ---- replacing an installed set ----

class LiveSttModelReplacement : public LiveSttModelTest {
 protected:
  // The set in place before the new download, and the server's new one.
  const QMap<QString, QByteArray> installed_ = {{QStringLiteral("model.int8.onnx"), "installed model"},
                                                {QStringLiteral("tokens.txt"), "installed tokens"},
                                                {QStringLiteral("silero_vad.onnx"), "installed detector"}};
  const QMap<QByteArray, QByteArray> served_ = {{"/sense/model.int8.onnx", payload(30000, 1)},
                                                {"/sense/tokens.txt", payload(200, 2)},
                                                {"/vad/silero_vad.onnx", payload(500, 3)}};

  void install() const {
    for (auto it = installed_.begin(); it != installed_.end(); ++it) write(it.key(), it.value());
  }

  // The installed set is there byte for byte, with nothing added, and nothing is left beside it.
  void expectInstalledSetKept(const LiveSttModel& model, const char* name) const {
    for (auto it = installed_.begin(); it != installed_.end(); ++it) {
      EXPECT_EQ(read(it.key()), it.value()) << name << ": " << it.key().toStdString();
    }
    QStringList names = QDir(model.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    names.sort();
    QStringList expected = installed_.keys();
    expected.sort();
    EXPECT_EQ(names, expected) << name;
    EXPECT_TRUE(awaitTask(model.isReady())) << name;
    EXPECT_EQ(rootEntries(), QStringList{"live_sensevoice"}) << name;
  }
};

TEST_F(LiveSttModelReplacement, AFailedOrCancelledDownloadLeavesTheInstalledSetInUse) {
  enum class End { failure, cancel };
  const struct {
    const char* name;
    std::function<ScriptedResponse(const test_support::RecordedRequest&, const QByteArray& whole)> answer;
    End end;
  } cases[] = {
      {"secondFileNotFound",
       [](const auto& request, const QByteArray& whole) {
         return request.target == "/sense/tokens.txt" ? ScriptedResponse::withStatus(404) : fileOk(whole);
       },
       End::failure},
      {"lastFileUnavailableUntilTheAttemptsRunOut",
       [](const auto& request, const QByteArray& whole) {
         return request.target == "/vad/silero_vad.onnx" ? ScriptedResponse::withStatus(503) : fileOk(whole);
       },
       End::failure},
      {"cancelledInTheMiddleOfTheFirstFile",
       [](const auto&, const QByteArray& whole) {
         ScriptedResponse stalled = fileOk(whole);
         stalled.sendBytes = 1000;
         stalled.stall = true;
         return stalled;
       },
       End::cancel},
  };
  for (const auto& c : cases) {
    QDir(root()).removeRecursively();
    install();
    server_.setHandler([&](const test_support::RecordedRequest& request) { return c.answer(request, served_[request.target]); });
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    ASSERT_TRUE(awaitTask(model.isReady())) << c.name;
    bool sawStaging = false;
    auto onProgress = [&](qint64) {
      sawStaging = QFileInfo::exists(model.folder() + QStringLiteral(".staging"));
      if (c.end == End::cancel) model.cancel();
    };
    if (c.end == End::cancel) {
      EXPECT_THROW(awaitTask(model.redownload(onProgress)), LiveSttDownloadCancelled) << c.name;
      EXPECT_TRUE(sawStaging) << c.name << ": the new set is not written beside the installed one";
    } else {
      EXPECT_THROW(awaitTask(model.redownload(onProgress)), LiveSttDownloadError) << c.name;
    }
    expectInstalledSetKept(model, c.name);
  }
}

// A new set whose files arrive whole but are not the published ones (an error page sent with status 200,
// a short file that states its own length, other bytes of the right size), or that the recogniser
// refuses, never takes the installed set's place; the download ends at once as damaged.
TEST_F(LiveSttModelReplacement, ANewSetThatIsNotThePublishedOneNeverReplacesTheInstalledOne) {
  const QByteArray errorPage = "<html><body>503 Service Temporarily Unavailable</body></html>";
  const QByteArray model = "/sense/model.int8.onnx";
  const struct {
    const char* name;
    std::function<ScriptedResponse(const QByteArray& target, const QByteArray& whole)> answer;
    bool refuseLoad;
    int requests;  // until the download ends
  } cases[] = {
      {"an error page with status 200", [&](const QByteArray&, const QByteArray&) { return fileOk(errorPage); }, false, 1},
      {"a short model file that states its own length",
       [&](const QByteArray& target, const QByteArray& whole) { return fileOk(target == model ? whole.left(1000) : whole); },
       false, 1},
      {"a model file of the published size with other bytes",
       [&](const QByteArray& target, const QByteArray& whole) {
         QByteArray other = whole;
         other[100] = char(other[100] ^ 1);
         return fileOk(target == model ? other : whole);
       },
       false, 1},
      {"the detector file short, after the others arrived",
       [&](const QByteArray& target, const QByteArray& whole) {
         return fileOk(target == "/vad/silero_vad.onnx" ? whole.left(10) : whole);
       },
       false, 3},
      {"the published files, refused by the recogniser",
       [&](const QByteArray&, const QByteArray& whole) { return fileOk(whole); }, true, 3},
  };
  for (const auto& c : cases) {
    QDir(root()).removeRecursively();
    install();
    const qsizetype requestsBefore = server_.requests().size();
    server_.setHandler([&](const test_support::RecordedRequest& request) {
      return c.answer(request.target, served_[request.target]);
    });
    QList<LiveSttPaths> loads;
    LiveSttModelOptions options = this->options();
    options.published = publishedAs(served_);
    options.checkLoad = [&loads, refuse = c.refuseLoad](LiveSttPaths paths) {
      return scriptedLoad(&loads, refuse, std::move(paths));
    };
    LiveSttModel replacing(LiveSttEngine::senseVoice, root(), options);
    const size_t pauses = sleeper_->pauses.size();
    try {
      awaitTask(replacing.redownload());
      ADD_FAILURE() << c.name << ": the new set was taken";
    } catch (const LiveSttDownloadError& error) {
      EXPECT_EQ(error.cause(), LiveSttDownloadError::Cause::damaged) << c.name << ": " << error.what();
      EXPECT_FALSE(error.retryable()) << c.name;
    }
    EXPECT_EQ(server_.requests().size() - requestsBefore, c.requests) << c.name;
    EXPECT_EQ(sleeper_->pauses.size(), pauses) << c.name << ": retried";
    EXPECT_EQ(loads.size(), c.refuseLoad ? 1 : 0) << c.name;
    expectInstalledSetKept(replacing, c.name);
  }

  // The published files, which the recogniser takes from the staging folder: they replace the set.
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served_[request.target]); });
  QList<LiveSttPaths> loads;
  LiveSttModelOptions options = this->options();
  options.published = publishedAs(served_);
  options.checkLoad = [&loads](LiveSttPaths paths) { return scriptedLoad(&loads, false, std::move(paths)); };
  LiveSttModel replacing(LiveSttEngine::senseVoice, root(), options);
  awaitTask(replacing.redownload());
  EXPECT_EQ(loads, QList<LiveSttPaths>{LiveSttPaths::inFolder(LiveSttEngine::senseVoice,
                                                              replacing.folder() + QStringLiteral(".staging"))});
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), served_["/sense/model.int8.onnx"]);
  EXPECT_EQ(rootEntries(), QStringList{"live_sensevoice"});
}

TEST_F(LiveSttModelReplacement, WhatAnInterruptedReplacementLeftIsSettledBeforeTheNextDownload) {
  server_.setHandler([](const test_support::RecordedRequest&) { return ScriptedResponse::withStatus(404); });
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  const QString staging = model.folder() + QStringLiteral(".staging");
  const QString aside = model.folder() + QStringLiteral(".old");

  // A new download cut off by the end of the program: its staging folder goes.
  install();
  ASSERT_TRUE(QDir().mkpath(staging));
  writeBytesTo(staging + QStringLiteral("/model.int8.onnx.part"), "partial");
  awaitTask(model.ensure());
  expectInstalledSetKept(model, "staging left");

  // The installed set moved aside, the new one not yet in place: the installed one comes back.
  ASSERT_TRUE(QDir().rename(model.folder(), aside));
  awaitTask(model.ensure());
  expectInstalledSetKept(model, "set moved aside");

  // The new set in place, the replaced one still aside: the replaced one goes.
  ASSERT_TRUE(QDir().mkpath(aside));
  writeBytesTo(aside + QStringLiteral("/model.int8.onnx"), "replaced");
  awaitTask(model.ensure());
  expectInstalledSetKept(model, "replaced set left");
  EXPECT_TRUE(server_.requests().isEmpty());
}

// The same leftovers settled at the start of the application, without a download: the set is ready at
// once, and nothing of the earlier run is left beside it.
TEST_F(LiveSttModelReplacement, TheStartSettlesWhatAnInterruptedReplacementLeft) {
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  const QString staging = model.folder() + QStringLiteral(".staging");
  const QString aside = model.folder() + QStringLiteral(".old");
  const struct {
    const char* name;
    std::function<void()> leave;
  } cases[] = {
      {"staging left",
       [&] {
         ASSERT_TRUE(QDir().mkpath(staging));
         writeBytesTo(staging + QStringLiteral("/model.int8.onnx.part"), "partial");
       }},
      {"set moved aside", [&] { ASSERT_TRUE(QDir().rename(model.folder(), aside)); }},
      {"replaced set left",
       [&] {
         ASSERT_TRUE(QDir().mkpath(aside));
         writeBytesTo(aside + QStringLiteral("/model.int8.onnx"), "replaced");
       }},
  };
  for (const auto& c : cases) {
    QDir(root()).removeRecursively();
    install();
    c.leave();
    awaitTask(LiveSttModel::settleLeftovers(root()));
    expectInstalledSetKept(model, c.name);
  }
  // A root without model folders is fine too.
  awaitTask(LiveSttModel::settleLeftovers(tempPath(QStringLiteral("no-models"))));
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(LiveSttModelTest, TwoCallsOnOneFolderShareOneDownload) {
  const QMap<QByteArray, QByteArray> files = {{"/sense/model.int8.onnx", payload(40000, 1)},
                                              {"/sense/tokens.txt", payload(200, 2)},
                                              {"/vad/silero_vad.onnx", payload(500, 3)}};
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    ScriptedResponse response = fileOk(files[request.target]);
    response.delay = milliseconds(20);  // the second call starts while the first one waits
    return response;
  });
  // Two model objects, as two screens would make them.
  LiveSttModel first(LiveSttEngine::senseVoice, root(), options());
  LiveSttModel second(LiveSttEngine::senseVoice, root(), options());
  QCoro::Task<LiveSttPaths> one = first.ensure();
  QCoro::Task<LiveSttPaths> two = second.ensure();
  EXPECT_EQ(awaitTask(std::move(one)), awaitTask(std::move(two)));
  QList<QByteArray> targets;
  for (const auto& request : server_.requests()) targets.append(request.target);
  EXPECT_EQ(targets, (QList<QByteArray>{"/sense/model.int8.onnx", "/sense/tokens.txt", "/vad/silero_vad.onnx"}));
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), files["/sense/model.int8.onnx"]);

  // A cancel while waiting for the other call ends the waiting call only.
  QDir(first.folder()).removeRecursively();
  QCoro::Task<LiveSttPaths> running = first.ensure();
  QCoro::Task<LiveSttPaths> waiting = second.ensure();
  second.cancel();
  EXPECT_THROW(awaitTask(std::move(waiting)), LiveSttDownloadCancelled);
  awaitTask(std::move(running));
  EXPECT_EQ(read(QStringLiteral("tokens.txt")), files["/sense/tokens.txt"]);
  EXPECT_EQ(server_.requests().size(), 6);
}

TEST_F(LiveSttModelTest, StoredSourcesDirectTheDownload) {
  test_support::InMemoryPreferenceStore store;
  // A folder address without its final "/" still names the folder; blanks around it are dropped.
  store.setString(preference_keys::kLiveSttSenseVoiceUrl,
                  QStringLiteral(" ") + server_.url(QStringLiteral("/mirror")).toString());
  store.setString(preference_keys::kLiveSttVadUrl, server_.url(QStringLiteral("/detector.onnx")).toString());
  server_.setHandler([](const test_support::RecordedRequest& request) {
    return fileOk("file " + request.target);
  });
  LiveSttModelOptions options = this->options();
  options.sources = LiveSttModelSources::load(store);
  EXPECT_EQ(options.sources.whisperBase, LiveSttModelSources::defaults().whisperBase);

  LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
  awaitTask(model.ensure());
  QList<QByteArray> targets;
  for (const auto& request : server_.requests()) targets.append(request.target);
  EXPECT_EQ(targets, (QList<QByteArray>{"/mirror/model.int8.onnx", "/mirror/tokens.txt", "/detector.onnx"}));
  EXPECT_EQ(read(QStringLiteral("silero_vad.onnx")), "file /detector.onnx");
}

// A first download too: a file that is not the published one never takes its name, and the set is not
// ready; the next download fetches it afresh.
TEST_F(LiveSttModelTest, AFileThatIsNotThePublishedOneIsNotKeptUnderItsName) {
  const QByteArray whole = payload(3000, 1);
  prepareAllButModel();
  LiveSttModelOptions options = this->options();
  options.published = publishedAs({{"/sense/model.int8.onnx", whole}});
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
  server_.setHandler([](const test_support::RecordedRequest&) { return fileOk("<html>Not here</html>"); });
  const Failure failure = ensureFailure(model);
  EXPECT_EQ(failure.cause, LiveSttDownloadError::Cause::damaged) << failure.error.toStdString();
  EXPECT_FALSE(failure.retryable);
  EXPECT_TRUE(failure.retries.empty());
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx"))));
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx.part"))));
  EXPECT_FALSE(awaitTask(model.isReady()));

  server_.setHandler([&](const test_support::RecordedRequest&) { return fileOk(whole); });
  awaitTask(model.ensure());
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
  EXPECT_EQ(rangesSent().last(), QByteArray());
}

// ---- a file that differs from the catalogue ----

// A recogniser file as the worker's test build reads it under TALLOWIN_FAKE_MODEL_CHECK: a first line
// naming the file's own size, then other bytes; cut off, it is refused.
QByteArray fixtureModel(qsizetype size, char seed) {
  const QByteArray head = "fake-model " + QByteArray::number(size) + "\n";
  return head + payload(size - head.size(), seed);
}

// A first download of the SenseVoice set, with one file (the recogniser's model, then the voice
// detector) that is the catalogued one, another revision the recogniser loads, an error page, or the
// catalogued file cut short (a server that states the short length); from a default address that names
// the catalogue's revision, one that may move, or one the user set. The load is the real worker's test
// build: the real sherpa-onnx runtime makes the voice detector (its other revision is the Silero v5 model
// of the runtime's assets, whose bytes are not the catalogued ones; an error page or half a model it
// refuses), and its decoder seam reads the recogniser's files as fixture models. So the test shows that
// the download keeps or refuses what that worker start takes or refuses; it does not show how the real
// recogniser library reads a real SenseVoice model.
TEST_F(LiveSttModelTest, AFileThatDiffersFromTheCatalogueIsJudgedByItsSourceAndTheRecognisersLoad) {
  const QByteArray realDetector = test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_GT(realDetector.size(), 100000);
  const QByteArray errorPage = "<html><body>503 Service Temporarily Unavailable</body></html>";
  enum class End { kept, keptAsAnotherRevision, refused };
  struct Variant {
    const char* name;
    QByteArray catalogued;
    QByteArray served;
  };
  const struct {
    QString file;
    QByteArray target;
    std::vector<Variant> variants;
  } files[] = {
      {QStringLiteral("model.int8.onnx"), "/sense/model.int8.onnx",
       {{"the catalogued file", fixtureModel(3000, 1), fixtureModel(3000, 1)},
        {"another revision", fixtureModel(3000, 1), fixtureModel(3400, 7)},
        {"an error page", fixtureModel(3000, 1), errorPage},
        {"the catalogued file cut short", fixtureModel(3000, 1), fixtureModel(3000, 1).left(1500)}}},
      {QStringLiteral("silero_vad.onnx"), "/vad/silero_vad.onnx",
       {{"the catalogued file", realDetector, realDetector},
        {"another revision", payload(643854, 5), realDetector},
        {"an error page", realDetector, errorPage},
        {"the catalogued file cut short", realDetector, realDetector.left(realDetector.size() / 2)}}},
  };
  const struct {
    const char* name;
    LiveSttSourceKind kind;
    End ends[4];  // per variant, in their order
    LiveSttDownloadError::Cause refusal;
  } sources[] = {
      {"a default address naming the catalogue's revision", LiveSttSourceKind::fixedRevision,
       {End::kept, End::refused, End::refused, End::refused}, LiveSttDownloadError::Cause::damaged},
      {"a default address that may move", LiveSttSourceKind::movingRevision,
       {End::kept, End::keptAsAnotherRevision, End::refused, End::refused}, LiveSttDownloadError::Cause::damaged},
      {"an address the user set", LiveSttSourceKind::userSet,
       {End::kept, End::keptAsAnotherRevision, End::refused, End::refused}, LiveSttDownloadError::Cause::otherVersion},
  };
  LiveSttWorkerOptions worker;
  worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  worker.killDelay = milliseconds(300);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALLOWIN_FAKE_MODEL_CHECK"), QStringLiteral("1"));
  worker.environment = environment;

  for (const auto& source : sources) {
    for (const auto& tested : files) {
      for (size_t v = 0; v < tested.variants.size(); ++v) {
        const Variant& variant = tested.variants[v];
        const End end = source.ends[v];
        const std::string name = std::string(source.name) + ", " + tested.file.toStdString() + ": " + variant.name;
        QMap<QByteArray, QByteArray> catalogued = {{"/sense/model.int8.onnx", fixtureModel(3000, 1)},
                                                   {"/sense/tokens.txt", fixtureModel(200, 2)},
                                                   {"/vad/silero_vad.onnx", realDetector}};
        QMap<QByteArray, QByteArray> served = catalogued;
        catalogued[tested.target] = variant.catalogued;
        served[tested.target] = variant.served;
        QDir(root()).removeRecursively();
        server_.setHandler([served](const test_support::RecordedRequest& request) { return fileOk(served[request.target]); });
        LiveSttModelOptions options = this->options();
        options.published = publishedAs(catalogued);
        options.checkLoad = liveSttWorkerLoadCheck(worker);
        options.sources.senseVoiceKind = source.kind;
        options.sources.vadKind = source.kind;
        LiveSttModel model(LiveSttEngine::senseVoice, root(), options);

        test_support::LogCapture log;
        if (end == End::refused) {
          const Failure failure = ensureFailure(model);
          EXPECT_EQ(failure.cause, source.refusal) << name << ": " << failure.error.toStdString();
          EXPECT_FALSE(failure.retryable) << name;
          EXPECT_TRUE(failure.retries.empty()) << name;
          EXPECT_FALSE(QFile::exists(file(tested.file))) << name;
          EXPECT_FALSE(awaitTask(model.isReady())) << name;
        } else {
          try {
            awaitTask(model.ensure());
          } catch (const std::exception& error) {
            ADD_FAILURE() << name << ": " << error.what();
          }
          EXPECT_EQ(read(tested.file), variant.served) << name;
        }
        const bool loggedAsAnotherRevision =
            !log.lines().filter(tested.file).filter(QStringLiteral("another revision")).isEmpty();
        EXPECT_EQ(loggedAsAnotherRevision, end == End::keptAsAnotherRevision) << name << "\n"
                                                                             << log.lines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(file(tested.file + QStringLiteral(".unverified")))) << name;
      }
    }
  }
}

// A file that differs from the catalogue waits for the recogniser's load; only a worker whose library
// refuses the file is a verdict on it (removed, damaged). A worker that is not ready in time, crashes or is
// killed before it is ready, or is missing says nothing of the file: it stays waiting for the next
// download's load, and the download says that the check did not run. The same holds for a whole new set
// that is to replace the installed one.
TEST_F(LiveSttModelTest, OnlyALibraryThatRefusesTheFileJudgesItNotAWorkerThatDidNotStart) {
  const QByteArray detector =
      test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_GT(detector.size(), 100000);
  const auto worker = [](const QString& start, std::chrono::milliseconds readyTimeout = std::chrono::seconds(60)) {
    LiveSttWorkerOptions options;
    options.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    options.killDelay = milliseconds(300);
    options.readyTimeout = readyTimeout;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_MODEL_CHECK"), QStringLiteral("1"));
    if (!start.isEmpty()) environment.insert(QStringLiteral("TALLOWIN_FAKE_START"), start);
    options.environment = environment;
    return options;
  };
  LiveSttWorkerOptions missing = worker({});
  missing.program = QStringLiteral("/nonexistent/live-stt-worker");
  const struct {
    const char* name;
    LiveSttWorkerOptions worker;
    bool refuses;
  } cases[] = {
      {"a worker not ready in time", worker(QStringLiteral("hang"), milliseconds(1500)), false},
      {"a worker that crashes before it is ready", worker(QStringLiteral("crash")), false},
      {"a worker killed before it is ready", worker(QStringLiteral("killed")), false},
      {"a missing worker", missing, false},
      {"a worker whose library refuses the file", worker({}), true},
      {"a worker whose library ends the process on the file", worker(QStringLiteral("exit")), true},
  };
  // The server's model is another revision than the catalogued one; the library refuses it only when it
  // is not a whole model.
  const QMap<QByteArray, QByteArray> catalogued = {{"/sense/model.int8.onnx", fixtureModel(3000, 1)},
                                                   {"/sense/tokens.txt", fixtureModel(200, 2)},
                                                   {"/vad/silero_vad.onnx", detector}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QMap<QByteArray, QByteArray> served = catalogued;
    const bool cutShort = c.refuses && c.worker.environment->value(QStringLiteral("TALLOWIN_FAKE_START")).isEmpty();
    served["/sense/model.int8.onnx"] = cutShort ? fixtureModel(3400, 7).left(2000) : fixtureModel(3400, 7);
    server_.setHandler([served](const test_support::RecordedRequest& request) { return fileOk(served[request.target]); });
    LiveSttModelOptions options = this->options();
    options.published = publishedAs(catalogued);
    options.checkLoad = liveSttWorkerLoadCheck(c.worker);
    options.sources.senseVoiceKind = LiveSttSourceKind::movingRevision;

    // A first download: the differing file waits beside its name.
    QDir(root()).removeRecursively();
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
    const Failure failure = ensureFailure(model);
    EXPECT_EQ(failure.cause, c.refuses ? LiveSttDownloadError::Cause::damaged : LiveSttDownloadError::Cause::checkNotRun)
        << failure.error.toStdString();
    EXPECT_FALSE(failure.retryable);
    EXPECT_EQ(QFile::exists(file(QStringLiteral("model.int8.onnx.unverified"))), !c.refuses);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx"))));

    // A new set in place of an installed one: it does not replace it either way.
    QDir(root()).removeRecursively();
    write(QStringLiteral("model.int8.onnx"), "installed model");
    write(QStringLiteral("tokens.txt"), "installed tokens");
    write(QStringLiteral("silero_vad.onnx"), "installed detector");
    options.published = {};
    LiveSttModel installed(LiveSttEngine::senseVoice, root(), options);
    try {
      awaitTask(installed.redownload());
      ADD_FAILURE() << "the new set replaced the installed one";
    } catch (const LiveSttDownloadError& error) {
      EXPECT_EQ(error.cause(), c.refuses ? LiveSttDownloadError::Cause::damaged : LiveSttDownloadError::Cause::checkNotRun)
          << error.what();
    }
    EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), "installed model");
  }
}

// The catalogue names each engine's own files: a file name of one set says nothing of another set's file.
TEST(LiveSttModelCatalogue, IsKeyedByEngineAndFile) {
  for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
    for (const QString& name : LiveSttModel::fileNames(engine)) {
      EXPECT_TRUE(liveSttPublishedFile(engine, name).has_value()) << name.toStdString();
    }
  }
  EXPECT_FALSE(liveSttPublishedFile(LiveSttEngine::whisperBase, QStringLiteral("tokens.txt")).has_value());
  EXPECT_FALSE(liveSttPublishedFile(LiveSttEngine::whisperBase, QStringLiteral("model.int8.onnx")).has_value());
  EXPECT_FALSE(liveSttPublishedFile(LiveSttEngine::senseVoice, QStringLiteral("base-tokens.txt")).has_value());
  EXPECT_EQ(liveSttPublishedFile(LiveSttEngine::senseVoice, QStringLiteral("tokens.txt"))->bytes, 315'894);
}

// Every other thing known of a file (its size cap, address, source kind, setting and place among the
// set's paths) is found by engine and file too, and the cap follows from the published size: a file
// named like one of another engine's set gets none of that file's.
TEST(LiveSttModelCatalogue, CapsAddressesKindsAndPathsGoByEngineAndFile) {
  LiveSttModelSources sources = LiveSttModelSources::defaults();
  sources.senseVoiceKind = LiveSttSourceKind::userSet;
  for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
    const LiveSttPaths paths = LiveSttPaths::inFolder(engine, QStringLiteral("/models/set"));
    for (const QString& name : LiveSttModel::fileNames(engine)) {
      SCOPED_TRACE(name.toStdString());
      const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, name);
      ASSERT_NE(entry, nullptr);
      const qint64 published = entry->published.bytes;
      EXPECT_GE(LiveSttModel::maxFileBytes(engine, name), published + published / 2);
      EXPECT_LE(LiveSttModel::maxFileBytes(engine, name), std::max<qint64>(2 * published, 8 * 1024 * 1024));
      EXPECT_EQ(paths.*(entry->path), QStringLiteral("/models/set/") + name);
      EXPECT_TRUE(sources.urlOf(engine, name).isValid());
      EXPECT_FALSE(LiveSttModelSources::settingOf(engine, name).isEmpty());
    }
  }
  // The SenseVoice model's cap is its own: a file of that name in the Whisper set has no cap, address or
  // setting, and the Whisper folder's kind is not the SenseVoice folder's.
  const QString model = QStringLiteral("model.int8.onnx");
  EXPECT_GT(LiveSttModel::maxFileBytes(LiveSttEngine::senseVoice, model), 239'233'841);
  EXPECT_EQ(LiveSttModel::maxFileBytes(LiveSttEngine::whisperBase, model), 0);
  EXPECT_EQ(sources.urlOf(LiveSttEngine::whisperBase, model), QUrl());
  EXPECT_EQ(sources.urlOf(LiveSttEngine::whisperBase, QStringLiteral("tokens.txt")), QUrl());
  EXPECT_EQ(sources.kindOf(LiveSttEngine::senseVoice, model), LiveSttSourceKind::userSet);
  EXPECT_EQ(sources.kindOf(LiveSttEngine::senseVoice, QStringLiteral("silero_vad.onnx")), sources.vadKind);
  EXPECT_EQ(sources.kindOf(LiveSttEngine::whisperBase, QStringLiteral("base-tokens.txt")), sources.whisperBaseKind);
  EXPECT_EQ(LiveSttModelSources::settingOf(LiveSttEngine::whisperBase, model), QString());
  EXPECT_EQ(LiveSttModelSources::settingOf(LiveSttEngine::senseVoice, QStringLiteral("silero_vad.onnx")),
            QString::fromLatin1(preference_keys::kLiveSttVadUrl));
  EXPECT_EQ(LiveSttModelSources::settingOf(LiveSttEngine::whisperBase, QStringLiteral("base-tokens.txt")),
            QString::fromLatin1(preference_keys::kLiveSttWhisperBaseUrl));
  EXPECT_EQ(liveSttCatalogueEntry(LiveSttEngine::whisperBase, QStringLiteral("tokens.txt")), nullptr);
}

// ---- several processes on one model root ----

// The machine-wide model folder of several users: a download runs in another process (a child this test
// starts) while this process starts and settles the model root. The other process's staging folder, in
// which it is writing, is left alone, and its download ends with the new set in place; once it has ended,
// a later start settles what is left as before.
TEST_F(LiveSttModelReplacement, AStartLeavesAloneTheDownloadOfAnotherRunningProcess) {
  install();
  const QByteArray model = served_["/sense/model.int8.onnx"];
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    ScriptedResponse response = fileOk(served_[request.target]);
    // The first file's answer comes late: this process starts while the other one waits for it.
    if (request.target == "/sense/model.int8.onnx") response.delay = milliseconds(1500);
    return response;
  });
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(TALLOWIN_MODEL_DOWNLOAD_CHILD),
              {root(), server_.url(QStringLiteral("/sense/")).toString(),
               server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString()});
  ASSERT_TRUE(child.waitForStarted(10000));
  test_support::ChildReports reports(child);
  const QString folder = root() + QStringLiteral("/live_sensevoice");
  const QString staging = folder + QStringLiteral(".staging");
  ASSERT_TRUE(test_support::waitUntil([&] { return !server_.requests().isEmpty(); }, std::chrono::seconds(10)))
      << reports.all().toStdString() << child.readAllStandardError().toStdString();
  ASSERT_TRUE(QFileInfo::exists(staging));

  // This process starts: the start-up's settling of the model root.
  awaitTask(LiveSttModel::settleLeftovers(root()));
  EXPECT_TRUE(QFileInfo::exists(staging)) << "the other process's staging folder was removed";

  ASSERT_TRUE(test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                      std::chrono::seconds(20)))
      << reports.all().toStdString();
  EXPECT_EQ(reports.latest("done"), QString()) << reports.all().toStdString();
  child.waitForFinished(5000);
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), model);
  EXPECT_EQ(rootEntries(), QStringList{"live_sensevoice"});

  // A staging folder that no running process holds is settled.
  ASSERT_TRUE(QDir().mkpath(staging));
  writeBytesTo(staging + QStringLiteral("/model.int8.onnx.part"), "partial");
  awaitTask(LiveSttModel::settleLeftovers(root()));
  EXPECT_FALSE(QFileInfo::exists(staging));
}

#if defined(Q_OS_UNIX)

// Starts the download program as the user `uid` (this process's own when it is getuid()) under `mask`, the
// umask users have (022 unless a test says otherwise), on a model root every user shares.
// `published`: the server's files as published, which the shared root checks (path → content).
void startDownloadAs(QProcess& child, uid_t uid, gid_t gid, QStringList arguments, mode_t mask = 022,
                     const QMap<QByteArray, QByteArray>& published = {}) {
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.setChildProcessModifier([uid, gid, mask] {
    ::umask(mask);
    if (uid == ::getuid()) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
  });
  arguments << QStringLiteral("shared");
  for (auto it = published.begin(); it != published.end(); ++it) {
    arguments << QString::fromUtf8(it.key().mid(it.key().lastIndexOf('/') + 1)) << QString::number(it.value().size())
              << QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
  }
  child.start(QStringLiteral(TALLOWIN_MODEL_DOWNLOAD_CHILD), arguments);
}

// The second user of a shared model folder ("nobody"; the test runs as root), or nothing when this
// process cannot start a program as another user (the test is then skipped).
std::optional<std::pair<uid_t, gid_t>> secondUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == ::getuid()) return std::nullopt;
  return std::pair<uid_t, gid_t>{nobody->pw_uid, nobody->pw_gid};
}

// Two users of one computer share the model root, a folder every user may write in which each user's
// files are their own (sticky, as under ProgramData the creator owns what it makes), each under the usual
// umask. The first user's download is killed in its midst and leaves its lock file, its folder and its
// ".part" file in that user's own folder, which only that user may open. The second user's download does
// not wait for it nor touch it: it downloads the set into a folder of its own and ends with the set there.
TEST_F(LiveSttModelTest, AnotherUsersDeadDownloadDoesNotHoldUpTheNextUser) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a download as a second user (nobody) needs root to start it; this test runs as uid " << ::geteuid();
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "this computer has no user \"nobody\" to run the second download as";
  const uid_t secondUid = nobody->pw_uid;
  const gid_t secondGid = nobody->pw_gid;
  ASSERT_NE(secondUid, ::getuid());
  QTemporaryDir shared(QStringLiteral("/tmp/tallowin-shared-models-XXXXXX"));
  ASSERT_TRUE(shared.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  // The shared root in the maker's folder; each user's own folder lies beside that, in `shared`, with a
  // name of its own choosing.
  const QString models = shared.path() + QStringLiteral("/Tallowin/penwick");
  const auto ownFolderOf = [&](uid_t uid) {
    for (const QFileInfo& own : QDir(shared.path()).entryInfoList({QStringLiteral("Tallowin-*")}, QDir::Dirs)) {
      if (own.ownerId() == uid) return own.filePath();
    }
    return QString();
  };
  const QMap<QByteArray, QByteArray> served = {{"/sense/model.int8.onnx", payload(30000, 1)},
                                               {"/sense/tokens.txt", payload(200, 2)},
                                               {"/vad/silero_vad.onnx", payload(500, 3)}};
  int modelRequests = 0;
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    ScriptedResponse response = fileOk(served[request.target]);
    // The first user's download gets part of the first file, then silence until it is killed.
    if (request.target == "/sense/model.int8.onnx" && ++modelRequests == 1) {
      response.sendBytes = 1000;
      response.stall = true;
    }
    if (request.header("Range") == "bytes=1000-") return partial(served[request.target], 1000);
    return response;
  });
  const QStringList arguments = {models, server_.url(QStringLiteral("/sense/")).toString(),
                                 server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString()};

  QProcess first;
  startDownloadAs(first, ::getuid(), ::getgid(), arguments, 022, served);
  ASSERT_TRUE(first.waitForStarted(10000));
  QString firstOwn;
  QString folder;
  QString firstPart;
  ASSERT_TRUE(test_support::waitUntil(
      [&] {
        firstOwn = ownFolderOf(::getuid());
        folder = firstOwn + QStringLiteral("/live_sensevoice");
        firstPart = live_stt_download::partOf(folder + QStringLiteral("/model.int8.onnx"), true);
        return !firstOwn.isEmpty() && QFileInfo(firstPart).size() == 1000;
      },
      std::chrono::seconds(20)))
      << first.readAllStandardOutput().toStdString() << first.readAllStandardError().toStdString();
  first.kill();
  ASSERT_TRUE(first.waitForFinished(10000));
  const QFileInfo lock(folder + QStringLiteral(".lock"));
  ASSERT_TRUE(lock.exists()) << "the killed download left no lock file";
  EXPECT_EQ(lock.ownerId(), ::getuid());
  // The first user's own folder is that user's alone, and so is everything in it.
  const struct {
    QString path;
    unsigned mode;
  } made[] = {{firstOwn, 0700},
              {folder + QStringLiteral(".lock"), 0600},
              {folder, 0700},
              {firstPart, 0644},
              {firstPart + QStringLiteral(".validator"), 0644}};
  for (const auto& m : made) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m.path).constData(), &info), 0) << m.path.toStdString();
    EXPECT_EQ(info.st_mode & 07777, m.mode) << m.path.toStdString() << " " << std::oct << (info.st_mode & 07777);
  }

  QProcess second;
  startDownloadAs(second, secondUid, secondGid, arguments, 022, served);
  ASSERT_TRUE(second.waitForStarted(10000));
  test_support::ChildReports reports(second);
  ASSERT_TRUE(test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                      std::chrono::seconds(30)))
      << "the second user's download still waits: " << reports.all().toStdString()
      << second.readAllStandardError().toStdString();
  EXPECT_EQ(reports.latest("done"), QString()) << reports.all().toStdString();
  second.waitForFinished(10000);
  EXPECT_EQ(second.exitCode(), 0);
  const QString secondFolder = ownFolderOf(secondUid) + QStringLiteral("/live_sensevoice");
  EXPECT_NE(ownFolderOf(secondUid), firstOwn);
  EXPECT_EQ(reports.latest("folder"), secondFolder) << reports.all().toStdString();
  EXPECT_EQ(test_support::readBytes(secondFolder + QStringLiteral("/model.int8.onnx")), served["/sense/model.int8.onnx"]);
  EXPECT_EQ(QFileInfo(secondFolder + QStringLiteral("/tokens.txt")).ownerId(), secondUid);
  // The first user's leftovers are as they were.
  EXPECT_EQ(QFileInfo(firstPart).size(), 1000);
  // The second download fetched the file whole, into its own ".part" file.
  QList<QByteArray> modelRanges;
  for (const auto& request : server_.requests()) {
    if (request.target == "/sense/model.int8.onnx") modelRanges << request.header("Range");
  }
  EXPECT_EQ(modelRanges.last(), QByteArray());
  EXPECT_EQ(QFileInfo(secondFolder + QStringLiteral("/model.int8.onnx")).ownerId(), secondUid);
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished(5000);
  }
}

// A shared model root (mode 1777) in which the administrator put something the next user's download cannot
// use in the lock's place in that user's own folder: a FIFO that user may only read, a 0600 file of its
// own, a link; beside the set's folder, or beside its staging folder when a complete set is downloaded
// again. The user's download ends at once with the lock file's name instead of hanging in the FIFO's
// open or retrying for ever.
TEST_F(LiveSttModelReplacement, ALockFileAnotherUserPutThereEndsTheDownloadPromptlyWithItsName) {
  const std::optional<std::pair<uid_t, gid_t>> second = secondUser();
  if (!second) GTEST_SKIP() << "a download as a second user (nobody) needs root to start it";
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served_[request.target]); });
  const struct {
    const char* name;
    const char* lockName;  // beside the set's folder in the model root
    bool installed;        // a complete set is there, so the download goes to the staging folder
    std::function<void(const QByteArray& path)> plant;
  } cases[] = {
      {"a FIFO beside the folder", "live_sensevoice.lock", false,
       [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0644), 0); }},
      {"a FIFO beside the staging folder", "live_sensevoice.staging.lock", true,
       [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path.constData(), 0644), 0); }},
      {"another user's 0600 file", "live_sensevoice.lock", false,
       [](const QByteArray& path) {
         const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         ::close(fd);
       }},
      {"a link", "live_sensevoice.lock", false,
       [](const QByteArray& path) { ASSERT_EQ(::symlink("/etc/hostname", path.constData()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir shared(QStringLiteral("/tmp/tallowin-shared-models-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString own = shared.path() + QStringLiteral("/user-%1").arg(second->first);
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), second->first, second->second), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
    const QString folder = own + QStringLiteral("/live_sensevoice");
    if (c.installed) {
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), second->first, second->second), 0);
      for (auto it = installed_.begin(); it != installed_.end(); ++it) {
        writeBytesTo(folder + "/" + it.key(), it.value());
        ASSERT_EQ(::chown(QFile::encodeName(folder + "/" + it.key()).constData(), second->first, second->second), 0);
      }
    }
    const QString lock = own + QLatin1Char('/') + QLatin1String(c.lockName);
    c.plant(QFile::encodeName(lock));
    // The installed set is the published one, so that a new download goes to the staging folder.
    QMap<QByteArray, QByteArray> published;
    for (auto it = installed_.begin(); it != installed_.end(); ++it) published.insert("/" + it.key().toUtf8(), it.value());
    QProcess child;
    startDownloadAs(child, second->first, second->second,
                    {shared.path(), server_.url(QStringLiteral("/sense/")).toString(),
                     server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString()},
                    022, published);
    ASSERT_TRUE(child.waitForStarted(10000));
    test_support::ChildReports reports(child);
    const bool ended = test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                               std::chrono::seconds(10));
    if (!ended) {
      // Frees a child that waits in the FIFO's open, so that it can be ended.
      const int writer = ::open(QFile::encodeName(lock).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      child.kill();
      child.waitForFinished(5000);
      ADD_FAILURE() << "the download still hangs: " << reports.all().toStdString();
      continue;
    }
    EXPECT_TRUE(reports.latest("failed").value_or(QString()).startsWith(QStringLiteral("cannot use the lock file ") + lock))
        << reports.all().toStdString();
    child.waitForFinished(5000);
    if (c.installed) {
      for (auto it = installed_.begin(); it != installed_.end(); ++it) {
        EXPECT_EQ(test_support::readBytes(folder + "/" + it.key()), it.value());
      }
    }
  }
}

// A ".part" file under the user's own name in the user's own folder that is not the user's (the
// administrator's, 0644), cannot be resumed: the user fetches the file afresh around it and ends with
// the set in place.
TEST_F(LiveSttModelTest, AnotherUsersPartFileThatCannotBeWrittenIsFetchedAfresh) {
  const std::optional<std::pair<uid_t, gid_t>> second = secondUser();
  if (!second) GTEST_SKIP() << "a download as a second user (nobody) needs root to start it";
  QTemporaryDir shared(QStringLiteral("/tmp/tallowin-shared-models-XXXXXX"));
  ASSERT_TRUE(shared.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  const QString own = shared.path() + QStringLiteral("/user-%1").arg(second->first);
  const QString folder = own + QStringLiteral("/live_sensevoice");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& made : {own, folder}) {
    ASSERT_EQ(::chown(QFile::encodeName(made).constData(), second->first, second->second), 0);
  }
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0700), 0);
  // The part file's name as the second user's download gives it (live_stt_download::partOf).
  const QString tag = QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::number(second->first), QCryptographicHash::Sha256).toHex().left(12));
  const QMap<QByteArray, QByteArray> served = {{"/sense/model.int8.onnx", payload(30000, 1)},
                                               {"/sense/tokens.txt", payload(200, 2)},
                                               {"/vad/silero_vad.onnx", payload(500, 3)}};
  for (const QString& name : {QStringLiteral("model.int8.onnx.%1.part").arg(tag),
                              QStringLiteral("model.int8.onnx.%1.part.validator").arg(tag)}) {
    writeBytesTo(folder + QLatin1Char('/') + name, name.endsWith(QLatin1String("validator")) ? kVersion : "partial");
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 0644), 0);
  }
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served[request.target]); });
  QProcess child;
  startDownloadAs(child, second->first, second->second,
                  {shared.path(), server_.url(QStringLiteral("/sense/")).toString(),
                   server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString()},
                  022, served);
  ASSERT_TRUE(child.waitForStarted(10000));
  test_support::ChildReports reports(child);
  ASSERT_TRUE(test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                      std::chrono::seconds(20)))
      << reports.all().toStdString();
  EXPECT_EQ(reports.latest("done"), QString()) << reports.all().toStdString();
  child.waitForFinished(5000);
  EXPECT_EQ(test_support::readBytes(folder + QStringLiteral("/model.int8.onnx")), served["/sense/model.int8.onnx"]);
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("/model.int8.onnx")).ownerId(), second->first);
}

// As root this process is everyone at once: what a user cannot use is simulated by what nobody can use as
// a lock, a FIFO or a link in the lock's place. The download (ensure beside the folder, a new download of a
// complete set beside the staging folder) ends at once as such, naming the file: an open that waited for
// a FIFO's writer would hold it past the wait's end.
TEST_F(LiveSttModelReplacement, AnUnusableLockFileEndsTheDownloadWithItsNameWithoutHoldingTheEventLoop) {
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served_[request.target]); });
  const struct {
    const char* name;
    const char* lockName;
    bool redownload;
    bool link;
  } cases[] = {
      {"a FIFO beside the folder", "live_sensevoice.lock", false, false},
      {"a link beside the folder", "live_sensevoice.lock", false, true},
      {"a FIFO beside the staging folder", "live_sensevoice.staging.lock", true, false},
      {"a link beside the staging folder", "live_sensevoice.staging.lock", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root()).removeRecursively();
    if (c.redownload) {
      install();
    } else {
      ASSERT_TRUE(QDir().mkpath(root()));
    }
    const QString lock = root() + QLatin1Char('/') + QLatin1String(c.lockName);
    const QByteArray path = QFile::encodeName(lock);
    if (c.link) {
      writeBytesTo(tempPath(QStringLiteral("outside")), "outside");
      ASSERT_EQ(::symlink(QFile::encodeName(tempPath(QStringLiteral("outside"))).constData(), path.constData()), 0);
    } else {
      ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
    }
    const qsizetype requestsBefore = server_.requests().size();
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    QCoro::Task<LiveSttPaths> trying = c.redownload ? model.redownload() : model.ensure();
    try {
      awaitTask(std::move(trying), std::chrono::seconds(10));
      ADD_FAILURE() << "the download succeeded";
    } catch (const LiveSttDownloadError& error) {
      EXPECT_EQ(error.cause(), LiveSttDownloadError::Cause::lockUnusable) << error.what();
      EXPECT_EQ(error.file(), lock);
      EXPECT_FALSE(error.retryable());
    }
    EXPECT_EQ(server_.requests().size(), requestsBefore) << "a file was fetched without the lock";
    if (c.redownload) expectInstalledSetKept(model, c.name);
    if (c.link) {
      EXPECT_EQ(test_support::readBytes(tempPath(QStringLiteral("outside"))), QByteArray("outside"));
    }
  }
}

// What a download makes in a model root other accounts can write: the root every user's and sticky (each
// may make a folder of its own there, and remove or rename only their own), this account's folder there
// its own alone whatever the umask, and in it the set's folder as the umask says, the lock file this
// account's only, the ".part" file and its validator writable by this account alone; in a user's own
// root the lock file is that user's only and the rest follows the umask.
TEST_F(LiveSttModelTest, WhatADownloadMakesIsTheAccountsOwnInASharedRootAndPrivateInAUsersOwn) {
  const QByteArray whole = payload(30000, 1);
  server_.setHandler([&](const test_support::RecordedRequest&) {
    ScriptedResponse stalled = fileOk(whole);
    stalled.sendBytes = 1000;
    stalled.stall = true;
    return stalled;
  });
  const auto modeOf = [](const QString& path) -> int {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
  };
  const struct {
    const char* name;
    bool shared;
    mode_t umask;
    int rootMode;
    int folderMode;  // of the set's folder: this account's alone whatever the umask
    int fileMode;    // of the ".part" file and its validator
    int lockMode;
  } cases[] = {
      {"shared root, usual umask", true, 022, 01777, 0700, 0644, 0600},
      {"shared root, group-writable umask", true, 002, 01777, 0700, 0644, 0600},
      {"shared root, strict umask", true, 077, 01777, 0700, 0644, 0600},
      {"a user's own root, open umask", false, 0, 0777, 0700, 0666, 0600},
      {"a user's own root, usual umask", false, 022, 0755, 0700, 0644, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root()).removeRecursively();
    // A shared root lies in the maker's folder in ProgramData, whose folder (made here) holds the own one.
    const QString programData = tempPath(QStringLiteral("pd"));
    QDir(programData).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    const QString modelRoot = c.shared ? programData + QStringLiteral("/Tallowin/penwick") : root();
    const mode_t before = ::umask(c.umask);
    LiveSttModelOptions shared = options();
    shared.sharedRoot = c.shared;
    LiveSttModel model(LiveSttEngine::senseVoice, modelRoot, shared);
    auto onProgress = [&](qint64 bytes) {
      if (bytes >= 1000) model.cancel();
    };
    EXPECT_THROW(awaitTask(model.ensure(onProgress)), LiveSttDownloadCancelled);
    ::umask(before);
    EXPECT_EQ(modeOf(c.shared ? programData : root()), c.rootMode);
    if (c.shared) EXPECT_EQ(modeOf(liveSttAccountFolder(modelRoot)), 0700);
    EXPECT_EQ(modeOf(model.folder()), c.folderMode);
    const QString part = live_stt_download::partOf(model.folder() + QStringLiteral("/model.int8.onnx"), c.shared);
    EXPECT_EQ(modeOf(part), c.fileMode);
    EXPECT_EQ(modeOf(part + QStringLiteral(".validator")), c.fileMode);
    EXPECT_EQ(modeOf(model.folder() + QStringLiteral(".lock")), c.lockMode);
  }
}

#endif

// A link in the place of the staging or set-aside folder is removed as a link: the folder it points to,
// outside the model root, keeps its files, and the installed set stays.
TEST_F(LiveSttModelReplacement, ALinkInTheStagingPlaceIsRemovedAsALinkAndNeverFollowed) {
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served_[request.target]); });
  const QString outside = tempPath(QStringLiteral("outside"));
  const struct {
    const char* name;
    QString linkSuffix;
    std::function<void(LiveSttModel&)> run;
  } cases[] = {
      {"a staging link at the start", QStringLiteral(".staging"),
       [&](LiveSttModel&) { awaitTask(LiveSttModel::settleLeftovers(root())); }},
      {"a set-aside link at the start", QStringLiteral(".old"),
       [&](LiveSttModel&) { awaitTask(LiveSttModel::settleLeftovers(root())); }},
      {"a staging link before a new download", QStringLiteral(".staging"),
       [&](LiveSttModel& model) { awaitTask(model.redownload()); }},
      {"a set-aside link before a download", QStringLiteral(".old"), [&](LiveSttModel& model) { awaitTask(model.ensure()); }},
  };
  for (const auto& c : cases) {
    QDir(root()).removeRecursively();
    QDir(outside).removeRecursively();
    install();
    ASSERT_TRUE(QDir().mkpath(outside));
    writeBytesTo(outside + QStringLiteral("/keep.txt"), "not ours");
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    const QString link = model.folder() + c.linkSuffix;
    ASSERT_TRUE(QFile::link(outside, link)) << c.name;
    c.run(model);
    EXPECT_EQ(test_support::readBytes(outside + QStringLiteral("/keep.txt")), "not ours") << c.name;
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << c.name;
    EXPECT_TRUE(awaitTask(model.isReady())) << c.name;
    EXPECT_FALSE(QFileInfo(model.folder()).isSymLink()) << c.name << ": the link took the set's place";
  }
}

// ---- the start-up's settling ----

QCoro::Task<QString> rootAfter(test_support::Gate* found, QString root) {
  co_await *found;
  co_return root;
}

// The settling's gate is closed from the moment the settling starts, before it has found the model root:
// a download that begins while the root is still being found waits, the settling then removes only an
// earlier run's staging folder, and the download goes on into a staging folder of its own.
TEST_F(LiveSttModelReplacement, ADownloadThatBeginsWhileTheSettlingFindsTheRootWaitsForIt) {
  install();
  const QString staging = root() + QStringLiteral("/live_sensevoice.staging");
  ASSERT_TRUE(QDir().mkpath(staging));
  writeBytesTo(staging + QStringLiteral("/model.int8.onnx.part"), "left by an earlier run");
  server_.setHandler([&](const test_support::RecordedRequest& request) { return fileOk(served_[request.target]); });

  test_support::Gate rootFound;
  const std::shared_ptr<LiveSttSettlingGate> gate =
      startLiveSttSettling([&rootFound, root = root()] { return rootAfter(&rootFound, root); });
  EXPECT_FALSE(gate->isOpen());
  LiveSttModelOptions options = this->options();
  options.settled = gate;
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
  QCoro::Task<LiveSttPaths> downloading = model.redownload();
  QCoro::Task<bool> checking = model.isReady();
  test_support::waitUntil([] { return false; }, milliseconds(200));
  EXPECT_TRUE(server_.requests().isEmpty()) << "the download began before the settling";
  EXPECT_EQ(test_support::readBytes(staging + QStringLiteral("/model.int8.onnx.part")), "left by an earlier run");

  rootFound.open();
  awaitTask(std::move(downloading));
  EXPECT_TRUE(gate->isOpen());
  EXPECT_TRUE(awaitTask(std::move(checking)));
  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), served_["/sense/model.int8.onnx"]);
  EXPECT_EQ(rootEntries(), QStringList{"live_sensevoice"});
}

// A disk with no room left ends the download at once and says so; what was written stays for a resume.
TEST_F(LiveSttModelTest, AFullDiskEndsTheDownloadAsSuch) {
  prepareAllButModel();
  LiveSttModelOptions options = this->options();
  options.openPartFile = test_support::FullDiskFile::factory(1000);
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
  server_.setHandler([](const test_support::RecordedRequest&) { return fileOk(payload(30000, 1)); });
  const Failure failure = ensureFailure(model);
  EXPECT_EQ(failure.cause, LiveSttDownloadError::Cause::diskFull) << failure.error.toStdString();
  EXPECT_FALSE(failure.retryable);
  EXPECT_TRUE(failure.retries.empty());
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx"))));
}

// A failure that may pass tells, after its last attempt, whether the server answered with a status, did
// not answer at all, or began the file and the transfer broke off.
TEST_F(LiveSttModelTest, TheLastTransientFailureTellsWhetherTheServerAnswered) {
  prepareAllButModel();
  const QByteArray whole = payload(6000, 1);
  const struct {
    const char* name;
    std::function<ScriptedResponse(const test_support::RecordedRequest&)> answer;
    LiveSttDownloadError::Cause cause;
  } cases[] = {
      {"503", [](const auto&) { return ScriptedResponse::withStatus(503); }, LiveSttDownloadError::Cause::serverStatus},
      {"no answer",
       [](const auto&) {
         ScriptedResponse silent;
         silent.noAnswer = true;
         return silent;
       },
       LiveSttDownloadError::Cause::noAnswer},
      // A 200 and then a 206 for each resume, every one of them cut off after 500 bytes of what it
      // announced: the connection was lost, the server did not fall silent.
      {"a transfer cut off again and again",
       [&](const test_support::RecordedRequest& request) {
         const QByteArray range = request.header("Range");
         ScriptedResponse cut = range.startsWith("bytes=") ? partial(whole, range.mid(6, range.size() - 7).toLongLong())
                                                           : fileOk(whole);
         cut.sendBytes = 500;
         return cut;
       },
       LiveSttDownloadError::Cause::connectionLost},
  };
  for (const auto& c : cases) {
    QFile::remove(file(QStringLiteral("model.int8.onnx.part")));
    server_.setHandler(c.answer);
    LiveSttModelOptions options = this->options();
    // Only the silent server's attempts end by the limit, however late it fires; an answer, even on a
    // loaded machine, comes well within the default one.
    if (c.cause == LiveSttDownloadError::Cause::noAnswer) options.headTimeout = milliseconds(100);
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options);
    const Failure failure = ensureFailure(model);
    EXPECT_TRUE(failure.retryable) << c.name;
    EXPECT_EQ(failure.cause, c.cause) << c.name << ": " << failure.error.toStdString();
    EXPECT_EQ(failure.retries.size(), size_t(LiveSttModel::kMaxAttempts - 1)) << c.name;
  }
  EXPECT_EQ(attemptRanges().mid(attemptRanges().size() - 2), (QList<QByteArray>{"bytes=2000-", "bytes=2500-"}))
      << "the cut transfers resume";
}

// ---- size caps and the overall limit of an attempt ----

TEST_F(LiveSttModelTest, AnnouncedSizeAboveAFilesCapEndsTheDownloadAtOnce) {
  // Each file of both sets in turn is the one missing; its server announces one byte more than the file's
  // cap, sends a little of it and then nothing.
  for (const LiveSttEngine engine : {LiveSttEngine::whisperBase, LiveSttEngine::senseVoice}) {
    for (const QString& missing : LiveSttModel::fileNames(engine)) {
      FakeHttpServer server;
      ASSERT_TRUE(server.listen());
      ScriptedResponse announced = fileOk("0123456789");
      announced.contentLength = LiveSttModel::maxFileBytes(engine, missing) + 1;
      announced.stall = true;
      server.setHandler([&](const test_support::RecordedRequest&) { return announced; });
      LiveSttModelOptions opts = options();
      opts.sources.whisperBase = server.url(QStringLiteral("/whisper/"));
      opts.sources.senseVoice = server.url(QStringLiteral("/sense/"));
      opts.sources.vad = server.url(QStringLiteral("/vad/silero_vad.onnx"));
      opts.chunkTimeout = milliseconds(300);
      const QDir folder(tempPath(missing + QStringLiteral("-models/") + LiveSttModel::folderName(engine)));
      ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
      for (const QString& name : LiveSttModel::fileNames(engine)) {
        QFile present(folder.filePath(name));
        if (name != missing) {
          ASSERT_TRUE(present.open(QIODevice::WriteOnly));
        }
      }
      LiveSttModel model(engine, tempPath(missing + QStringLiteral("-models")), opts);
      EXPECT_THROW(awaitTask(model.ensure()), LiveSttFileTooLargeException) << missing.toStdString();
      EXPECT_EQ(server.requests().size(), 1) << missing.toStdString();
      EXPECT_FALSE(QFile::exists(folder.filePath(missing + QStringLiteral(".part")))) << missing.toStdString();
      EXPECT_FALSE(QFile::exists(folder.filePath(missing))) << missing.toStdString();
    }
  }
  EXPECT_TRUE(sleeper_->pauses.empty());
}

TEST_F(LiveSttModelTest, BodyLongerThanTheCapIsBrokenOffAndNotKept) {
  constexpr qint64 kCap = 64 * 1024;
  const QByteArray oversized = payload(1024 * 1024, 4);
  struct Case {
    const char* name;
    QByteArray existingPart;  // a partial file left by an earlier attempt
    ScriptedResponse answer;
    bool tooLarge;
  };
  ScriptedResponse closeDelimited = fileOk(oversized);
  closeDelimited.closeDelimited = true;
  ScriptedResponse chunked = fileOk({});
  for (qsizetype at = 0; at < oversized.size(); at += 128 * 1024) chunked.chunks.append(oversized.mid(at, 128 * 1024));
  chunked.chunkDelayMs = 1;
  ScriptedResponse atTheCap = fileOk(oversized.left(kCap));
  atTheCap.closeDelimited = true;
  const Case cases[] = {
      {"endlessWithoutLength", {}, closeDelimited, true},
      {"chunked", {}, chunked, true},
      // The piece fits, the whole file it belongs to does not.
      {"resumedFileLargerThanTheCap", oversized.left(1000), partial(oversized, 1000), true},
      {"exactlyTheCap", {}, atTheCap, false},
  };
  for (const Case& c : cases) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([&](const test_support::RecordedRequest&) { return c.answer; });
    QDir(root()).removeRecursively();
    prepareAllButModel();
    if (!c.existingPart.isEmpty()) writePart(QStringLiteral("model.int8.onnx"), c.existingPart);
    LiveSttModelOptions opts = options();
    opts.sources.senseVoice = server.url(QStringLiteral("/sense/"));
    opts.maxFileBytes = kCap;
    LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
    qint64 received = 0;
    auto ensuring = model.ensure([&](qint64 bytes) { received = bytes; });
    if (c.tooLarge) {
      EXPECT_THROW(awaitTask(std::move(ensuring)), LiveSttFileTooLargeException) << c.name;
      EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx.part")))) << c.name;
      EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx.part.validator")))) << c.name;
      EXPECT_FALSE(QFile::exists(file(QStringLiteral("model.int8.onnx")))) << c.name;
      EXPECT_LE(received, kCap) << c.name;
    } else {
      awaitTask(std::move(ensuring));
      EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), oversized.left(kCap)) << c.name;
    }
    if (c.tooLarge) {
      EXPECT_EQ(server.requests().size(), 1) << c.name;
    } else {
      // A body that ends with the server's close can race with it: Qt's client then sends the same GET
      // once more by itself (seen about once in thirty runs); the file kept is the same either way.
      EXPECT_GE(server.requests().size(), 1) << c.name;
      EXPECT_LE(server.requests().size(), 2) << c.name;
    }
  }
  EXPECT_TRUE(sleeper_->pauses.empty());
}

TEST_F(LiveSttModelTest, AttemptPastItsOverallLimitIsCutAndResumed) {
  // A server that keeps the transfer alive with a piece now and then: the idle limit never runs out, the
  // overall one does. The test's clock moves 31 minutes with each piece of the first attempt.
  const QByteArray whole = payload(8000, 6);
  prepareAllButModel();
  server_.setHandler([&](const test_support::RecordedRequest& request) {
    const qint64 from = rangeStart(request);
    if (from > 0) return partial(whole, from);
    ScriptedResponse trickle = fileOk({});
    for (qsizetype at = 0; at < whole.size(); at += 1000) trickle.chunks.append(whole.mid(at, 1000));
    return trickle;
  });
  auto clock = std::make_shared<test_support::FakeClock>();
  LiveSttModelOptions opts = options();
  opts.clock = clock;
  LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
  std::vector<qint64> progress;
  awaitTask(model.ensure([&](qint64 received) {
    progress.push_back(received);
    if (attemptRanges().size() == 1) clock->advance(std::chrono::minutes(31));
  }));

  EXPECT_EQ(read(QStringLiteral("model.int8.onnx")), whole);
  ASSERT_GE(progress.size(), 2u);
  // The first count is what the set held; the first attempt ended with its first piece, which the second
  // one resumed behind.
  EXPECT_EQ(progress.front(), kAllButModelBytes);
  const qint64 firstPiece = progress.at(1) - kAllButModelBytes;
  EXPECT_EQ(attemptRanges(), (QList<QByteArray>{"", "bytes=" + QByteArray::number(firstPiece) + "-"}));
  EXPECT_LT(firstPiece, whole.size());
  EXPECT_EQ(sleeper_->pauses, (std::vector<milliseconds>{std::chrono::seconds(3)}));
}

TEST(LiveSttModelSources, StoredAddressesThatAreNotWebAddressesGiveTheDefaults) {
  const LiveSttModelSources defaults = LiveSttModelSources::defaults();
  const struct {
    std::optional<QString> stored;
    QUrl vad;
  } cases[] = {
      {std::nullopt, defaults.vad},
      {QStringLiteral(""), defaults.vad},
      {QStringLiteral("   "), defaults.vad},
      {QStringLiteral("file:///etc/passwd"), defaults.vad},
      {QStringLiteral("ftp://mirror.example/silero_vad.onnx"), defaults.vad},
      {QStringLiteral("/models/silero_vad.onnx"), defaults.vad},
      {QStringLiteral("https:///silero_vad.onnx"), defaults.vad},
      {QStringLiteral("https://mirror example/v.onnx"), defaults.vad},
      {QStringLiteral("HTTPS://mirror.example/v.onnx"), QUrl(QStringLiteral("https://mirror.example/v.onnx"))},
      {QStringLiteral("http://10.0.0.2:8000/v.onnx "), QUrl(QStringLiteral("http://10.0.0.2:8000/v.onnx"))},
  };
  for (const auto& c : cases) {
    test_support::InMemoryPreferenceStore store;
    if (c.stored.has_value()) store.setString(preference_keys::kLiveSttVadUrl, *c.stored);
    const LiveSttModelSources sources = LiveSttModelSources::load(store);
    EXPECT_EQ(sources.vad, c.vad) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_EQ(sources.whisperBase, defaults.whisperBase);
    EXPECT_EQ(sources.senseVoice, defaults.senseVoice);
  }
  test_support::InMemoryPreferenceStore store;
  store.setInt(preference_keys::kLiveSttWhisperBaseUrl, 1);  // not a text
  EXPECT_EQ(LiveSttModelSources::load(store).whisperBase, defaults.whisperBase);
}

TEST(LiveSttModelSets, FoldersFilesAndDefaultSources) {
  EXPECT_EQ(LiveSttModel::folderName(LiveSttEngine::whisperBase), QStringLiteral("live_whisper_base"));
  EXPECT_EQ(LiveSttModel::folderName(LiveSttEngine::senseVoice), QStringLiteral("live_sensevoice"));
  EXPECT_EQ(LiveSttModel::fileNames(LiveSttEngine::senseVoice),
            (QStringList{QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt"), QStringLiteral("silero_vad.onnx")}));
  const LiveSttModelSources sources = LiveSttModelSources::defaults();
  for (const QUrl& url : {sources.whisperBase, sources.senseVoice, sources.vad}) {
    EXPECT_EQ(url.scheme(), QStringLiteral("https")) << url.toString().toStdString();
  }
  EXPECT_TRUE(sources.urlOf(LiveSttEngine::whisperBase, QStringLiteral("base-tokens.txt"))
                  .toString()
                  .endsWith(QStringLiteral("sherpa-onnx-whisper-base/resolve/bb53ee204431c90d314c1cc08d28d23e5b7927cc/base-tokens.txt")));
  EXPECT_EQ(sources.urlOf(LiveSttEngine::senseVoice, QStringLiteral("silero_vad.onnx")), sources.vad);
}

}  // namespace
