// The Whisper server client against a loopback fake server: the inference address, the connection test,
// the port check and the multipart transcription request with its failures and time-outs.

#include "services/speech/cloud/http_whisper_client.h"
#include "l10n/l10n.h"
#include "services/speech/cloud/http_whisper_exception.h"
#include "services/speech/cloud/whisper_state_error.h"
#include "services/speech/transcription_settings.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/flooding_http_server.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>

using std::chrono::milliseconds;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::MultipartPart;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// A loopback port that nothing listens on: connections to it are refused.
quint16 closedPort() {
  // Port 0 lets the system choose a free port; closing the server right away leaves a number that
  // nothing listens on. A failed listen gives 0.
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// The detail inside an unreachable message for `hostPort`; none when the message has another form.
std::optional<QString> unreachableDetail(const QString& message, const QString& hostPort) {
  const QString marker = QStringLiteral("\u0001");
  const QString pattern = l10n::tr().whisperCloudUnreachableDetail(hostPort, QVariant(marker));
  const qsizetype at = pattern.indexOf(marker);
  const QString prefix = pattern.left(at);
  const QString suffix = pattern.mid(at + marker.size());
  // The length check rules out a message in which prefix and suffix overlap: with "ab" and "b",
  // the message "ab" passes both other tests but has no room for a detail.
  if (!message.startsWith(prefix) || !message.endsWith(suffix) || message.size() < prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  return message.mid(prefix.size(), message.size() - prefix.size() - suffix.size());
}

// The request targets in the order in which the server recorded them, so one comparison checks
// both which paths were asked for and their order.
QList<QByteArray> targets(const FakeHttpServer& server) {
  QList<QByteArray> list;
  for (const RecordedRequest& request : server.requests()) list.append(request.target);
  return list;
}

// One loopback server per test, plus helpers for clients, audio files and received forms. Tests
// that loop over several answers start a server of their own in each round, so that requests from
// earlier rounds don't mix in.
class HttpWhisperClientTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());
  }

  // With no path given, this is the server's bare address.
  QString base(const QString& path = {}) const { return server_.url(path).toString(); }
  QString serverHostPort() const { return QStringLiteral("127.0.0.1:%1").arg(server_.port()); }

  // A `baseUrl` of nullopt makes a client without an address of its own; the test then passes one
  // with the call. The clock can be replaced because the probe reports how long it took.
  std::unique_ptr<HttpWhisperClient> client(std::optional<QString> baseUrl, HttpWhisperTimeouts timeouts = {},
                                            std::shared_ptr<const Clock> clock = Clock::system()) {
    return std::make_unique<HttpWhisperClient>(HttpWhisperClient::_createClient(), std::move(baseUrl), timeouts,
                                               std::move(clock));
  }

  QString audioFile(const QString& name, const QByteArray& bytes) const {
    const QString path = tempPath(name);
    QFile out(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns one. The file is flushed and closed when `out` goes out of scope, before the
    // caller uses the path.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return path;
  }

  // The parts of the one request the fake received.
  QList<MultipartPart> sentParts() const {
    // Also fails the calling test if there was not exactly one request, but returns an empty list
    // instead of reading a front element that doesn't exist.
    EXPECT_EQ(server_.requests().size(), 1);
    if (server_.requests().isEmpty()) return {};
    const RecordedRequest& request = server_.requests().front();
    const auto parts = test_support::readMultipart(request.header("Content-Type"), request.body);
    EXPECT_TRUE(parts.has_value()) << request.header("Content-Type").toStdString();
    return parts.value_or(QList<MultipartPart>{});
  }

  FakeHttpServer server_;
};

// ---- the inference address ----

TEST_F(HttpWhisperClientTest, InferenceUriTrimsSlashesAndKeepsAnExistingEndpoint) {
  struct Case {
    std::optional<QString> clientBase;
    std::optional<QString> argument;
    QString expected;
  };
  const QString defaultEndpoint = QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl) + "/inference";
  // The address given with the call comes before the client's own, and the default comes last.
  // Blanks around it and slashes at its end are dropped before "/inference" is added, and an
  // address that already ends in it isn't given a second one.
  const Case cases[] = {
      {std::nullopt, QStringLiteral("  http://h:8080  "), QStringLiteral("http://h:8080/inference")},
      {std::nullopt, QStringLiteral("http://h:8080///"), QStringLiteral("http://h:8080/inference")},
      {std::nullopt, QStringLiteral("http://h/api/v1/"), QStringLiteral("http://h/api/v1/inference")},
      {std::nullopt, QStringLiteral("http://h/inference"), QStringLiteral("http://h/inference")},
      {std::nullopt, QStringLiteral("http://h/x/inference//"), QStringLiteral("http://h/x/inference")},
      {QStringLiteral("http://client:1"), QStringLiteral("http://arg:2"), QStringLiteral("http://arg:2/inference")},
      {QStringLiteral("http://client:1/"), std::nullopt, QStringLiteral("http://client:1/inference")},
      {std::nullopt, std::nullopt, defaultEndpoint},
  };
  for (const Case& c : cases) {
    HttpWhisperClient whisper(std::make_unique<QNetworkAccessManager>(), c.clientBase);
    EXPECT_EQ(whisper.inferenceUri(c.argument).toString(), c.expected) << c.argument.value_or("(none)").toStdString();
  }
  HttpWhisperClient whisper(std::make_unique<QNetworkAccessManager>());
  // A port that isn't a number, an IPv6 bracket that isn't closed and a port above 65535. They
  // must throw and not fall back to the default address.
  for (const QString& bad : {QStringLiteral("http://h:port"), QStringLiteral("http://[::1"), QStringLiteral("http://h:99999")}) {
    EXPECT_THROW(whisper.inferenceUri(bad), std::invalid_argument) << bad.toStdString();
  }
}

TEST(HttpWhisperClientAddressTest, HostPortTakesTheSchemesDefaultPort) {
  // The port in the address wins. Without one, https gives 443 however the scheme is written,
  // while http and ws give 80.
  const QList<QPair<QString, QString>> cases = {{"http://h:8080", "h:8080"}, {"http://h", "h:80"},
                                                {"https://h", "h:443"},      {"HTTPS://h/x", "h:443"},
                                                {"https://h:8443", "h:8443"}, {"ws://h", "h:80"}};
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(HttpWhisperClient::hostPort(QUrl(url)), expected) << url.toStdString();
  }
}

// ---- the connection test ----

TEST_F(HttpWhisperClientTest, ProbePassesOnAnyAnswerBelow500FromHealth) {
  // The limit is 500: 401, 404 and 499 show that a server is there and answering, which is what
  // the probe wants to know.
  for (const int status : {200, 404, 401, 499}) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    server.enqueue(ScriptedResponse::withStatus(status));
    // This fake clock is never moved on, so the elapsed time in the message is 0 however long the
    // request really takes.
    auto whisper = client(server.url(QStringLiteral("/")).toString(), {}, std::make_shared<test_support::FakeClock>());
    const WhisperProbeResult result = awaitTask(whisper->probe());
    EXPECT_TRUE(result.ok) << status;
    EXPECT_EQ(result.message, l10n::tr().whisperProbeOk(QStringLiteral("127.0.0.1:%1").arg(server.port()), "0"));
    // An accepted answer from "/health" ends the probe; "/" isn't asked for.
    EXPECT_EQ(targets(server), QList<QByteArray>{"/health"}) << status;
  }
}

TEST_F(HttpWhisperClientTest, ProbeFallsBackToTheRootAndTimesBothRequestsOnOneStopwatch) {
  auto clock = std::make_shared<test_support::FakeClock>();
  // The handler moves the clock while the client waits: 1200 ms for "/health" and 34 ms for "/".
  // The message must show the sum, 1234; a stopwatch started anew for the second request would
  // show 34.
  server_.setHandler([&](const RecordedRequest& request) {
    if (request.target == "/health") {
      clock->advance(milliseconds(1200));
      // 503 isn't below 500, so the probe goes on to "/".
      return ScriptedResponse::withStatus(503);
    }
    clock->advance(milliseconds(34));
    return ScriptedResponse::ok("whisper.cpp server");
  });
  // The base path and the endpoint are dropped; scheme, host and port stay.
  auto whisper = client(base(QStringLiteral("/deep/base/")), {}, clock);
  const WhisperProbeResult result = awaitTask(whisper->probe());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, l10n::tr().whisperProbeOk(serverHostPort(), QStringLiteral("1234")));
  EXPECT_EQ(targets(server_), (QList<QByteArray>{"/health", "/"}));
  for (const RecordedRequest& request : server_.requests()) EXPECT_EQ(request.method, "GET");
}

TEST_F(HttpWhisperClientTest, ProbeFailuresCarryTheirDetail) {
  struct Case {
    const char* label;
    std::vector<ScriptedResponse> answers;
    QString detail;
    QList<QByteArray> requested;
  };
  // A request that gets no answer, so the probe's own time-out has to end it.
  ScriptedResponse silent;
  silent.noAnswer = true;
  const std::vector<Case> cases = {
      {"BothServerErrors", {ScriptedResponse::withStatus(503), ScriptedResponse::withStatus(502)}, "HTTP 502",
       {"/health", "/"}},
      {"ServerErrorThenStall", {ScriptedResponse::withStatus(500), silent}, l10n::tr().timedOut(), {"/health", "/"}},
      {"TwoStalls", {silent, silent}, l10n::tr().timedOut(), {"/health", "/"}},
  };
  // A server error or a stall on "/health" still leads to a second try at "/". The detail then
  // comes from that last try: 503 followed by 502 reports "HTTP 502".
  for (const Case& c : cases) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    for (const ScriptedResponse& answer : c.answers) server.enqueue(answer);
    HttpWhisperTimeouts timeouts;
    // The limit holds for one request, so the case with two stalls takes two of these periods,
    // about 600 ms.
    timeouts.probeRequest = milliseconds(300);
    auto whisper = client(server.url(QStringLiteral("/")).toString(), timeouts);
    const WhisperProbeResult result = awaitTask(whisper->probe());
    EXPECT_FALSE(result.ok) << c.label;
    EXPECT_EQ(result.message, l10n::tr().whisperCloudUnreachableDetail(QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                                                       QVariant(c.detail)))
        << c.label;
    EXPECT_EQ(targets(server), c.requested) << c.label;
  }
}

TEST_F(HttpWhisperClientTest, ProbeStopsAtTheFirstBrokenConnection) {
  // A connection dropped after the request: "/" is never asked for (Qt's client may resend "/health").
  ScriptedResponse dropped;
  dropped.reset = true;
  // A handler and not a queued answer, because a resent "/health" has to be dropped as well.
  server_.setHandler([&](const RecordedRequest&) { return dropped; });
  auto whisper = client(base());
  WhisperProbeResult result = awaitTask(whisper->probe());
  EXPECT_FALSE(result.ok);
  const std::optional<QString> droppedDetail = unreachableDetail(result.message, serverHostPort());
  ASSERT_TRUE(droppedDetail.has_value()) << result.message.toStdString();
  // The wording comes from the network library, so the test asks for some text that isn't the
  // time-out message.
  EXPECT_FALSE(droppedDetail->trimmed().isEmpty());
  EXPECT_NE(*droppedDetail, l10n::tr().timedOut());
  ASSERT_FALSE(server_.requests().isEmpty());
  for (const QByteArray& target : targets(server_)) EXPECT_EQ(target, "/health");

  // A refused connection fails at once with the socket's own message.
  const quint16 port = closedPort();
  HttpWhisperTimeouts patient;
  // The probe's limit of 20 s is longer than the 10 s the test waits, so a refused connection that
  // was left to time out would fail here.
  patient.probeRequest = std::chrono::seconds(20);
  auto refused = client(QStringLiteral("http://127.0.0.1:%1").arg(port), patient);
  result = awaitTask(refused->probe(), std::chrono::seconds(10));
  EXPECT_FALSE(result.ok);
  const std::optional<QString> refusedDetail = unreachableDetail(result.message, QStringLiteral("127.0.0.1:%1").arg(port));
  ASSERT_TRUE(refusedDetail.has_value()) << result.message.toStdString();
  EXPECT_TRUE(refusedDetail->contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << refusedDetail->toStdString();
}

TEST_F(HttpWhisperClientTest, ProbeMessagesNameTheSchemesDefaultPort) {
  // Nothing is expected to listen on these loopback ports; either way the message names the port.
  for (const auto& [url, hostPort] : QList<QPair<QString, QString>>{{"http://127.0.0.1", "127.0.0.1:80"},
                                                                     {"https://127.0.0.1", "127.0.0.1:443"}}) {
    HttpWhisperTimeouts timeouts;
    // Bounds the test in case some program does accept the connection and stays silent.
    timeouts.probeRequest = milliseconds(500);
    auto whisper = client(url, timeouts);
    const WhisperProbeResult result = awaitTask(whisper->probe());
    // The opening bracket belongs to the check: with it, the host and port must stand at the start
    // of the bracketed part, in the message for success as well as in the one for failure.
    EXPECT_TRUE(result.message.contains(QStringLiteral("(") + hostPort)) << result.message.toStdString();
  }
}

TEST_F(HttpWhisperClientTest, ProbeOfAnAddressThatDoesNotParseFailsBeforeAnyRequest) {
  // The letter after the port number makes the address impossible to parse. Unlike a server that
  // can't be reached, this is thrown and not returned as a result with ok false.
  auto whisper = client(QStringLiteral("http://127.0.0.1:%1x").arg(server_.port()));
  EXPECT_THROW(awaitTask(whisper->probe()), std::invalid_argument);
  EXPECT_TRUE(server_.requests().isEmpty());
}

// ---- the port check ----

TEST_F(HttpWhisperClientTest, EnsureReachableOpensTheServersPort) {
  // This client has no address of its own, so the one passed to ensureReachable is the one that is
  // checked.
  auto whisper = client(std::nullopt);
  EXPECT_NO_THROW(awaitTask(whisper->ensureReachable(base(QStringLiteral("/")))));
  EXPECT_TRUE(server_.requests().isEmpty());  // a bare connection, no request

  const quint16 port = closedPort();
  try {
    awaitTask(whisper->ensureReachable(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    ADD_FAILURE() << "a closed port passed the check";
  } catch (const WhisperStateError& error) {
    // The short message without a detail, unlike the one the probe gives for the same condition.
    EXPECT_EQ(error.message(), l10n::tr().whisperCloudUnreachable(QStringLiteral("127.0.0.1:%1").arg(port)));
  }
}

// ---- transcription ----

TEST_F(HttpWhisperClientTest, TranscribeSendsTheFormFieldsThenTheFileAndReadsTheAnswer) {
  // The file ends in a line break with two dashes, as a form's boundary line begins, and in a zero
  // byte. It must arrive unchanged all the same. The length 9 is given so that the zero byte
  // counts: 2 + 2 + 4 + 1.
  const QByteArray audio = QByteArray("RIFF") + QByteArray(5000, '\x7f') + QByteArray("\r\n--tail\0", 9);
  const QString path = audioFile(QStringLiteral("window_7.wav"), audio);
  // The answer's text has blanks around it that must be trimmed, and its times are in seconds:
  // 0.25 becomes 250 ms and 1.5 becomes 1500 ms.
  server_.enqueue(ScriptedResponse::ok(
      R"({"text": " Hello. ", "segments": [{"text": "Hello.", "start": 0.25, "end": 1.5, "no_speech_prob": 0.1}]})"));
  auto whisper = client(std::nullopt);
  const HttpWhisperResult result =
      awaitTask(whisper->transcribe(base(QStringLiteral("/")), path, QStringLiteral("zh"), QStringLiteral("  terms  ")));
  EXPECT_EQ(result.text, QStringLiteral("Hello."));
  EXPECT_EQ(result.segments, (QList<HttpWhisperSegment>{{QStringLiteral("Hello."), 250, 1500}}));

  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(server_.requests().front().method, "POST");
  EXPECT_EQ(server_.requests().front().target, "/inference");
  const QList<MultipartPart> parts = sentParts();
  QList<QPair<QByteArray, QByteArray>> fields;
  // The file part is entered with an empty value, so names, values and order can be compared in
  // one list without the audio bytes, which are checked separately below.
  for (const MultipartPart& part : parts) fields.append({part.name, part.fileName ? QByteArray() : part.body});
  // The order is part of the check: the fields come first and the file last. The prompt arrives
  // without the blanks it was passed with.
  EXPECT_EQ(fields, (QList<QPair<QByteArray, QByteArray>>{{"language", "zh"},
                                                         {"temperature", "0.0"},
                                                         {"response_format", "verbose_json"},
                                                         {"translate", "false"},
                                                         {"beam_size", "8"},
                                                         {"prompt", "terms"},
                                                         {"file", ""}}));
  ASSERT_EQ(parts.size(), 7);
  EXPECT_EQ(parts.last().fileName, QByteArray("window_7.wav"));
  EXPECT_EQ(parts.last().contentType, "audio/wav");
  EXPECT_EQ(parts.last().body, audio);
}

TEST_F(HttpWhisperClientTest, TranscribeSendsAPromptOnlyWhenItHasText) {
  const QString path = audioFile(QStringLiteral("a.wav"), "RIFF");
  // No prompt at all and one made of blanks and a line break must give the same form, without a
  // "prompt" part.
  for (const std::optional<QString>& prompt : {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \n "))}) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // The body isn't JSON; the client takes such an answer as the text itself.
    server.enqueue(ScriptedResponse::ok("plain"));
    auto whisper = client(server.url(QStringLiteral("/")).toString());
    EXPECT_EQ(awaitTask(whisper->transcribe(std::nullopt, path, QStringLiteral("auto"), prompt)).text, "plain");
    ASSERT_EQ(server.requests().size(), 1);
    const auto parts = test_support::readMultipart(server.requests().front().header("Content-Type"),
                                                   server.requests().front().body);
    ASSERT_TRUE(parts.has_value());
    QList<QByteArray> names;
    for (const MultipartPart& part : *parts) names.append(part.name);
    EXPECT_EQ(names, (QList<QByteArray>{"language", "temperature", "response_format", "translate", "beam_size", "file"}));
    EXPECT_EQ(parts->front().body, "auto");
  }
}

TEST(HttpWhisperClientContentTypeTest, FilePartTypeFollowsTheExtension) {
  // The ending is matched without regard to case, and one that isn't known, such as ".webm", or a
  // missing one gives "audio/wav". Only the file name counts: "dir.mp3/a" has its dot in the
  // folder.
  const QList<QPair<QString, QString>> cases = {
      {"a.mp3", "audio/mpeg"}, {"a.M4A", "audio/mp4"}, {"a.aac", "audio/mp4"},    {"a.mp4", "audio/mp4"},
      {"a.ogg", "audio/ogg"},  {"a.Opus", "audio/ogg"}, {"a.flac", "audio/flac"}, {"a.caf", "audio/x-caf"},
      {"a.webm", "audio/wav"}, {"a.wav", "audio/wav"},  {"noext", "audio/wav"},   {"dir.mp3/a", "audio/wav"}};
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(HttpWhisperClient::audioContentType(path), type) << path.toStdString();
  }
}

TEST_F(HttpWhisperClientTest, TranscribeUploadsTheFileWithItsContentType) {
  for (const auto& [name, type] : QList<QPair<QString, QByteArray>>{
           {"rec.aac", "audio/mp4"}, {"rec.caf", "audio/x-caf"}, {"rec.webm", "audio/wav"}}) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // An empty JSON object is a valid answer without text or segments and equals a default result.
    server.enqueue(ScriptedResponse::ok("{}"));
    // The content includes the file's name, so a mix-up between the rounds would show in the
    // received body.
    const QString path = audioFile(name, "bytes of " + name.toUtf8());
    auto whisper = client(server.url(QString()).toString());
    EXPECT_EQ(awaitTask(whisper->transcribe(std::nullopt, path, QStringLiteral("en"))), HttpWhisperResult{});
    ASSERT_EQ(server.requests().size(), 1);
    const auto parts = test_support::readMultipart(server.requests().front().header("Content-Type"),
                                                   server.requests().front().body);
    ASSERT_TRUE(parts.has_value() && !parts->isEmpty());
    EXPECT_EQ(parts->last().fileName, name.toUtf8());
    EXPECT_EQ(parts->last().contentType, type) << name.toStdString();
    EXPECT_EQ(parts->last().body, "bytes of " + name.toUtf8());
  }
}

TEST_F(HttpWhisperClientTest, TranscribeReportsAServerErrorWithStatusAndBody) {
  ScriptedResponse failure = ScriptedResponse::withStatus(500);
  failure.body = "model not loaded";
  server_.enqueue(failure);
  auto whisper = client(base());
  // Caught by type, since the status code and the body are checked apart from the message that
  // combines them.
  try {
    awaitTask(whisper->transcribe(std::nullopt, audioFile(QStringLiteral("a.wav"), "RIFF"), QStringLiteral("en")));
    ADD_FAILURE() << "a 500 passed";
  } catch (const HttpWhisperException& error) {
    EXPECT_EQ(error.statusCode(), 500);
    EXPECT_EQ(error.body(), QStringLiteral("model not loaded"));
    EXPECT_EQ(error.message(), l10n::tr().whisperServerError(QStringLiteral("500"), QStringLiteral("model not loaded")));
  }
}

TEST_F(HttpWhisperClientTest, TranscribeTurnsBrokenTransfersIntoTheTimeoutMessage) {
  struct Case {
    const char* label;
    std::optional<ScriptedResponse> answer;  // none: the port is closed
  };
  ScriptedResponse noHead;
  noHead.noAnswer = true;
  // The head and a first piece of the body arrive, then nothing more.
  ScriptedResponse stalledBody = ScriptedResponse::ok(QByteArray(400, 'x'));
  // 40 of the 400 bytes are sent, then the connection stays open and silent. The head has arrived
  // in time, so the limit on the idle body has to end the transfer.
  stalledBody.sendBytes = 40;
  stalledBody.stall = true;
  // The same stall with a chunked body, which states no total length beforehand.
  ScriptedResponse stalledChunks = stalledBody;
  stalledChunks.chunked = true;
  ScriptedResponse cutShort = ScriptedResponse::ok(QByteArray(400, 'x'));
  // 40 of 400 bytes again but without the stall, so the body ends before its stated length.
  cutShort.sendBytes = 40;
  const std::vector<Case> cases = {{"Refused", std::nullopt},
                                   {"NoHead", noHead},
                                   {"StalledBody", stalledBody},
                                   {"StalledChunkedBody", stalledChunks},
                                   {"BodyCutShort", cutShort}};
  const QString path = audioFile(QStringLiteral("a.wav"), "RIFF");
  for (const Case& c : cases) {
    FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    // Set as a handler so that a request sent again would get the same broken answer.
    if (c.answer) server.setHandler([&](const RecordedRequest&) { return *c.answer; });
    const QString address = c.answer ? server.url(QString()).toString()
                                     : QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    HttpWhisperTimeouts timeouts;
    // Both limits are far below the 10 s the test waits, so the client has to give up by itself.
    // The first covers the wait for the head, the second a pause within the body.
    timeouts.inferenceHead = milliseconds(400);
    timeouts.inferenceBodyIdle = milliseconds(400);
    auto whisper = client(address, timeouts);
    try {
      awaitTask(whisper->transcribe(std::nullopt, path, QStringLiteral("en")), std::chrono::seconds(10));
      ADD_FAILURE() << c.label << ": passed";
    } catch (const WhisperStateError& error) {
      // The message is the time-out text, a line break and then the cause. The length check below
      // makes sure that a cause does follow.
      const QString prefix = l10n::tr().whisperCloudTimeout() + QLatin1Char('\n');
      EXPECT_TRUE(error.message().startsWith(prefix)) << c.label << ": " << error.what();
      EXPECT_GT(error.message().size(), prefix.size()) << c.label;
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.label << ": " << error.what();
    }
  }
}

TEST_F(HttpWhisperClientTest, TranscribeRefusesAnAnswerAboveTheSizeCap) {
  // One byte above the cap, the smallest answer that must be refused.
  server_.enqueue(ScriptedResponse::ok(QByteArray(HttpWhisperClient::kMaxAnswerBytes + 1, 'a')));
  auto whisper = client(base());
  try {
    awaitTask(whisper->transcribe(std::nullopt, audioFile(QStringLiteral("a.wav"), "RIFF"), QStringLiteral("en")));
    ADD_FAILURE() << "an answer above the cap was read";
  } catch (const WhisperStateError& error) {
    ADD_FAILURE() << "not a transfer failure: " << error.what();
  } catch (const std::runtime_error& error) {
    // The error names the size. It must be a different type from the one for broken transfers,
    // whose message would blame a time-out; the handler above rules that type out first.
    EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
  }
}

TEST_F(HttpWhisperClientTest, AnErrorAnswerTheClientStopsReadingIsBrokenOff) {
  // The server keeps sending the body of its error answer. The probe takes the 404 of "/health" as a
  // pass and the transcription refuses the 500's body at its cap; either way the transfer ends then, from
  // our side, instead of going on after the call has returned.
  constexpr qint64 kBudget = HttpWhisperClient::kMaxAnswerBytes + 64 * 1024 * 1024;
  // `head` is the start of the answer that the server sends before its flood of body bytes;
  // `probe` picks which of the client's two calls meets it.
  struct Case {
    const char* name;
    QByteArray head;
    bool probe;
  };
  const Case cases[] = {
      {"probeOn404", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n", true},
      {"transcribeOn500", "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\n", false},
  };
  for (const Case& c : cases) {
    // The server would send up to kBudget, 64 MiB more than the client's cap. That leaves a wide
    // gap between a transfer that was broken off and one that ran to its end.
    test_support::FloodingHttpServer server(c.head, kBudget);
    ASSERT_TRUE(server.listen());
    HttpWhisperTimeouts timeouts;
    // Long enough that the idle limit doesn't end the transfer in place of the size cap.
    timeouts.inferenceBodyIdle = std::chrono::seconds(30);
    auto whisper = client(server.url(QStringLiteral("/")).toString(), timeouts);
    if (c.probe) {
      EXPECT_TRUE(awaitTask(whisper->probe()).ok) << c.name;
    } else {
      try {
        awaitTask(whisper->transcribe(std::nullopt, audioFile(QStringLiteral("a.wav"), "RIFF"), QStringLiteral("en")));
        ADD_FAILURE() << c.name << ": the endless answer was read";
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << c.name << ": " << error.what();
      }
    }
    // The call may return before the server notices the closed connection, so the end is awaited
    // before the counters are read.
    ASSERT_TRUE(server.waitForEndedConnections(1)) << c.name;
    // The end must come from the client, and with less than the budget sent; a server that had
    // simply run out of bytes would fail these checks.
    EXPECT_EQ(server.closedByClient(), 1) << c.name;
    EXPECT_LT(server.bodyBytesSent(), kBudget) << c.name;
  }
}

TEST_F(HttpWhisperClientTest, AClosedClientSendsNothingMore) {
  auto whisper = client(base());
  // Closing comes before the first request, so a request that reaches the server below was sent by
  // a closed client.
  whisper->close();
  try {
    awaitTask(whisper->transcribe(std::nullopt, audioFile(QStringLiteral("a.wav"), "RIFF"), QStringLiteral("en")));
    ADD_FAILURE() << "a closed client transcribed";
  } catch (const WhisperStateError& error) {
    ADD_FAILURE() << "not a transfer failure: " << error.what();
  } catch (const std::runtime_error& error) {
    // The message must say that the client is closed. The handler for WhisperStateError stands
    // first, so that this case can't be reported as a broken transfer.
    EXPECT_NE(std::string(error.what()).find("closed"), std::string::npos) << error.what();
  }
  // The probe doesn't throw here: it returns a result with ok false and the usual unreachable
  // message.
  const WhisperProbeResult result = awaitTask(whisper->probe());
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(unreachableDetail(result.message, serverHostPort()).has_value()) << result.message.toStdString();
  EXPECT_TRUE(server_.requests().isEmpty());
}

}  // namespace
