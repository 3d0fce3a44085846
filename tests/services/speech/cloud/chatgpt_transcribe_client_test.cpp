// The ChatGPT transcription client against a loopback fake backend: the multipart request, the answers
// and refusals with their messages, the retries with their pauses, and the rules on size and address.

#include "services/speech/cloud/chatgpt_transcribe_client.h"

#include "l10n/l10n.h"
#include "services/ai/ai_client_fixture.h"
#include "services/speech/cloud/chatgpt_transcribe_exception.h"
#include "services/speech/cloud/file_stt_error.h"
#include "support/fake_clock.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::MultipartPart;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// Labels the body as JSON; textReply below sends no Content-Type, so the cases built on it also
// show how the client reads an unlabelled body.
ScriptedResponse jsonReply(int status, const QByteArray& body) {
  ScriptedResponse response;
  response.status = status;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  response.body = body;
  return response;
}

ScriptedResponse textReply(int status, const QByteArray& body) {
  ScriptedResponse response;
  response.status = status;
  response.body = body;
  return response;
}

// Listening on port 0 lets the system choose a free port. Closing the server again leaves a number
// where a connection is refused. The result is 0 if listening failed.
quint16 closedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// A body that can't be parsed is recorded as a failure and gives an empty list. Callers must
// therefore check the part names or the count with ASSERT before indexing into the result.
QList<MultipartPart> partsOf(const RecordedRequest& request) {
  const auto parts = test_support::readMultipart(request.header("Content-Type"), request.body);
  EXPECT_TRUE(parts.has_value()) << "not a multipart body";
  return parts.value_or(QList<MultipartPart>());
}

// Keeps the order of the parts, so comparing the names checks their order as well as their
// presence.
QList<QByteArray> namesOf(const QList<MultipartPart>& parts) {
  QList<QByteArray> names;
  for (const MultipartPart& part : parts) names.append(part.name);
  return names;
}

// Ties the fake server of the base fixture to a temporary folder and a recording sleeper. A test
// scripts the server's answer, builds a client, awaits send(), then checks the recorded requests
// and pauses. googletest makes a new fixture for each test, but loops inside one test share the
// request list and the sleeper.
class ChatGptTranscribeClientTest : public test_support::AiClientTest {
 protected:
  void SetUp() override {
    AiClientTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    // The length is given because the bytes hold a zero, where a null-terminated read would stop.
    // 40 is 21 characters of text, 2 for the line break, 14 for the dashed words, 2 for the
    // escapes and the literal's own closing null. The line break and dashes imitate a multipart
    // boundary, so a reader that splits too eagerly would cut the file.
    audio = writeFile(QStringLiteral("lecture.mp3"), QByteArray("ID3 fake audio bytes \r\n--boundary-ish\x00\x01", 40));
  }

  // The QFile closes when the function returns, which flushes the bytes to disk before a client
  // opens the path.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // The short read limit keeps the silent-server cases quick; a test that sends a large body lengthens it
  // so that a busy machine's loopback copy of the body does not count as silence.
  ChatGptTranscribeClient client(QUrl host = {}, std::chrono::milliseconds readTimeout = 500ms) {
    ChatGptTranscribeOptions options;
    // The send limit is at least 2 s and grows with the read limit: 500 ms gives 2 s, 30 s gives
    // 30 s. The template argument is spelled out because 2s and readTimeout are different duration
    // types, which std::max can't deduce together.
    options.sendTimeout = std::max<std::chrono::milliseconds>(2s, readTimeout);
    options.readTimeout = readTimeout;
    // The client shares the fixture's sleeper, so a test can read the retry pauses from it
    // afterwards.
    options.sleeper = sleeper;
    return ChatGptTranscribeClient(http_, host.isEmpty() ? server_.url(QString()) : host, options);
  }

  // Returns the client's own task without awaiting it, so the target must live until the task is
  // done; the tests keep it in a local variable. The default prompt has spaces around it so that
  // trimming shows in the sent form.
  QCoro::Task<HttpWhisperResult> send(ChatGptTranscribeClient& target, const QString& path,
                                      const QString& language = QStringLiteral("en"),
                                      std::optional<QString> prompt = QStringLiteral("  the course  ")) {
    return target.transcribe(QStringLiteral("at-1"), QStringLiteral("acc-1"), path, language, std::move(prompt));
  }

  QTemporaryDir folder;
  QString audio;
  std::shared_ptr<test_support::RecordingSleeper> sleeper = std::make_shared<test_support::RecordingSleeper>();
};

TEST_F(ChatGptTranscribeClientTest, SendsTheFormWithTheBackendHeadersAndReadsOnlyTheText) {
  // The answer carries padding and a segment on purpose: the text must come back trimmed, and the
  // segment must be ignored.
  server_.enqueue(jsonReply(200, R"({"text":"  hello class  ","segments":[{"text":"x","start":0,"end":1}]})"));
  ChatGptTranscribeClient target = client();
  const HttpWhisperResult result = awaitTask(send(target, audio));

  EXPECT_EQ(result.text, QStringLiteral("hello class"));
  EXPECT_TRUE(result.segments.isEmpty());
  // Must be fatal, since the next line takes the first request by index.
  ASSERT_EQ(server_.requests().size(), 1);
  const RecordedRequest& request = server_.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/backend-api/transcribe");
  EXPECT_EQ(request.header("Authorization"), "Bearer at-1");
  EXPECT_EQ(request.header("chatgpt-account-id"), "acc-1");
  EXPECT_EQ(request.header("originator"), "codex_cli_rs");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("User-Agent"), "penwick (linux)");

  const QList<MultipartPart> parts = partsOf(request);
  // Also guards the indexes below. The extra parentheses stop the macro from splitting the braced
  // list at its commas.
  ASSERT_EQ(namesOf(parts), (QList<QByteArray>{"language", "prompt", "file"}));
  EXPECT_EQ(parts[0].body, "en");
  EXPECT_EQ(parts[1].body, "the course");
  EXPECT_EQ(parts[2].fileName, std::optional<QByteArray>("lecture.mp3"));
  EXPECT_EQ(parts[2].contentType, "audio/mpeg");
  QFile file(audio);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(parts[2].body, file.readAll());
  EXPECT_TRUE(sleeper->pauses.empty());
}

TEST_F(ChatGptTranscribeClientTest, LeavesOutAnAutomaticLanguageAndABlankPrompt) {
  struct Case {
    QString language;
    std::optional<QString> prompt;
    QList<QByteArray> names;
  };
  // Two ways to have no language ("auto" and empty) and two to have no prompt (blank and absent).
  // In each case the part must be missing altogether, not sent empty.
  const Case cases[] = {
      {QStringLiteral("auto"), QStringLiteral("p"), {"prompt", "file"}},
      {QString(), QStringLiteral("p"), {"prompt", "file"}},
      {QStringLiteral("zh"), QStringLiteral(" \n "), {"language", "file"}},
      {QStringLiteral("zh"), std::nullopt, {"language", "file"}},
  };
  ChatGptTranscribeClient target = client();
  for (const Case& c : cases) {
    server_.enqueue(jsonReply(200, R"({"text":"ok"})"));
    awaitTask(send(target, audio, c.language, c.prompt));
    // Requests pile up on the server over the loop, so the last one belongs to this case.
    EXPECT_EQ(namesOf(partsOf(server_.requests().last())), c.names) << c.language.toStdString();
  }
}

// Refusals: which are tried again, how often, and the message each one shows.
TEST_F(ChatGptTranscribeClientTest, RefusalsGiveTheirMessagesAndOnlyServerErrorsAreRetried) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    int attempts;
    QString message;
  };
  // The detail comes from either JSON shape or from the trimmed plain body, while 429 shows a
  // fixed message. The redirect must not be followed: it is reported under its own status, 307,
  // with an empty detail.
  const Case cases[] = {
      {"401", jsonReply(401, R"({"detail":"expired"})"), 1, l10n::tr().chatgptLoginExpiredGoSettings()},
      {"403", jsonReply(403, R"({"error":{"message":"needs plus"}})"), 1,
       l10n::tr().chatgptNoTranscribePlan("needs plus")},
      {"413", jsonReply(413, R"({"detail":"too big"})"), 1, l10n::tr().chatgptChunkTooLarge("too big")},
      {"429", jsonReply(429, "{}"), 1, l10n::tr().chatgptRateLimited()},
      {"400", textReply(400, " bad form "), 1, l10n::tr().chatgptTranscribeError("400", "bad form")},
      {"503", textReply(503, "busy"), 3, l10n::tr().chatgptTranscribeError("503", "busy")},
      {"redirect", ScriptedResponse::redirect(307, QUrl(QStringLiteral("http://127.0.0.1:9/elsewhere"))), 1,
       l10n::tr().chatgptTranscribeError("307", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server outlives the cases, so attempts are counted as a difference from here, and the
    // shared sleeper is cleared for the same reason.
    const qsizetype before = server_.requests().size();
    sleeper->pauses.clear();
    // The handler holds its own copy of the answer and gives it to every attempt, however many the
    // client makes.
    server_.setHandler([answer = c.answer](const RecordedRequest&) { return answer; });
    ChatGptTranscribeClient target = client();
    const auto refusal = failureOf<ChatGptTranscribeException>(send(target, audio));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message(), c.message);
    EXPECT_EQ(server_.requests().size() - before, c.attempts);
    // Three attempts have two gaps, 2 s and then 4 s; no pause follows the last attempt.
    const std::vector<std::chrono::milliseconds> pauses =
        c.attempts == 3 ? std::vector<std::chrono::milliseconds>{2s, 4s} : std::vector<std::chrono::milliseconds>{};
    EXPECT_EQ(sleeper->pauses, pauses);
  }
}

// The queued answers are used in order, so the 502 meets the first attempt and the 200 the second.
// One retry means one pause of 2 s.
TEST_F(ChatGptTranscribeClientTest, AServerErrorFollowedByAnAnswerSucceeds) {
  server_.enqueue(textReply(502, "gateway"));
  server_.enqueue(jsonReply(200, R"({"text":"second time"})"));
  ChatGptTranscribeClient target = client();
  EXPECT_EQ(awaitTask(send(target, audio)).text, QStringLiteral("second time"));
  EXPECT_EQ(sleeper->pauses, (std::vector<std::chrono::milliseconds>{2s}));
}

// No answer at all (refused, dropped, silent) is tried three times, then reported with the last error.
TEST_F(ChatGptTranscribeClientTest, FailuresWithoutAnAnswerAreRetriedThenReportedAsNoConnection) {
  ScriptedResponse dropped;
  dropped.reset = true;
  ScriptedResponse silent;
  silent.noAnswer = true;
  // A 200 status alone is not an answer: the header promises 200 bytes, but 10 arrive, so the body
  // stays incomplete and the case counts as a lost connection.
  ScriptedResponse cutShort = textReply(200, R"({"text":"never whole"})");
  cutShort.contentLength = 200;
  cutShort.sendBytes = 10;
  struct Case {
    const char* name;
    std::optional<ScriptedResponse> answer;  // none: nothing listens
    QString errorPart;
  };
  const Case cases[] = {
      {"refused", std::nullopt, QString()},
      {"dropped", dropped, QString()},
      {"silent", silent, QStringLiteral("No whole answer within 500 ms")},
      {"cut short", cutShort, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sleeper->pauses.clear();
    const qsizetype before = server_.requests().size();
    QUrl host = server_.url(QString());
    if (c.answer) {
      server_.setHandler([answer = *c.answer](const RecordedRequest&) { return answer; });
    } else {
      host = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    }
    ChatGptTranscribeClient target = client(host);
    const auto failure = failureOf<FileSttError>(send(target, audio));
    ASSERT_TRUE(failure.has_value());
    // Formatting the message with an empty error gives the fixed text before it. A longer message
    // with this start must therefore carry an error text.
    const QString prefix = l10n::tr().chatgptTranscribeConnFailed(QString());
    EXPECT_TRUE(failure->message().startsWith(prefix)) << failure->message().toStdString();
    EXPECT_GT(failure->message().size(), prefix.size()) << "the last error's text is missing";
    // The access token must not leak into a message shown to the user.
    EXPECT_FALSE(failure->message().contains(QStringLiteral("at-1")));
    if (!c.errorPart.isEmpty()) {
      EXPECT_TRUE(failure->message().endsWith(c.errorPart));
    }
    // Qt itself sends a request once more when a kept-alive connection drops before the answer.
    if (c.answer) {
      EXPECT_GE(server_.requests().size() - before, 3);
    }
    // The pauses are compared exactly, unlike the request count, because a resend inside Qt does
    // not go through the client's sleeper.
    EXPECT_EQ(sleeper->pauses, (std::vector<std::chrono::milliseconds>{2s, 4s}));
  }
}

TEST_F(ChatGptTranscribeClientTest, AFileAbove25MillionBytesFailsBeforeAnyRequest) {
  struct Case {
    qint64 size;
    std::optional<QString> sizeText;  // none: sent
  };
  // The limit is inclusive: 25,000,000 bytes are sent, one more is refused. The message rounds to
  // one decimal of a million, so 25,000,001 reads "25.0".
  const Case cases[] = {{26'000'000, QStringLiteral("26.0")}, {25'000'001, QStringLiteral("25.0")}, {25'000'000, {}}};
  server_.setHandler([](const RecordedRequest&) { return jsonReply(200, R"({"text":"ok"})"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    QFile file(folder.filePath(QStringLiteral("big.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Sets the size without building 25 MB of content in memory; the refusal depends on the size
    // alone.
    ASSERT_TRUE(file.resize(c.size));
    file.close();
    const qsizetype before = server_.requests().size();
    ChatGptTranscribeClient target = client({}, 30s);
    if (c.sizeText) {
      const auto failure = failureOf<FileSttError>(send(target, file.fileName()));
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->message(), l10n::tr().audioTooLarge(*c.sizeText));
      EXPECT_EQ(server_.requests().size(), before);
    } else {
      EXPECT_EQ(awaitTask(send(target, file.fileName())).text, QStringLiteral("ok"));
      EXPECT_EQ(server_.requests().size(), before + 1);
    }
  }
}

TEST(ChatGptTranscribeRules, ErrorDetailTakesTheJsonMessageElseTheCutBody) {
  const QString plain = QString(500, QLatin1Char('e'));
  // A message inside "error" wins over "detail", and a flat "error" string falls through to
  // "detail". An "error" object without a message gives the whole body even though "detail" is
  // there, and so does an empty "detail". The long case shows that trimming comes before the cut:
  // cutting first would spend 2 of the 300 characters on spaces and leave 298.
  const struct {
    QString body;
    QString detail;
  } cases[] = {
      {R"({"error":{"message":"m","type":"invalid"},"detail":"d"})", QStringLiteral("m")},
      {R"({"detail":"d"})", QStringLiteral("d")},
      {R"({"error":"flat","detail":"d"})", QStringLiteral("d")},
      {R"({"error":{"code":7},"detail":"d"})", QStringLiteral(R"({"error":{"code":7},"detail":"d"})")},
      {R"({"detail":""})", QStringLiteral(R"({"detail":""})")},
      {R"( [1, 2] )", QStringLiteral("[1, 2]")},
      {QStringLiteral("  ") + plain + QStringLiteral("  "), plain.left(300)},
      {QString(), QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChatGptTranscribeClient::errorDetail(c.body), c.detail) << c.body.left(40).toStdString();
}

TEST(ChatGptTranscribeRules, ContentTypeFollowsTheExtension) {
  // The extension is matched without regard to case, as "a.M4A" shows. An unlisted extension such
  // as aac, or none at all, falls back to audio/wav.
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"a.mp3", "audio/mpeg"}, {"a.M4A", "audio/mp4"},   {"a.mp4", "audio/mp4"},   {"a.ogg", "audio/ogg"},
               {"a.opus", "audio/ogg"}, {"a.flac", "audio/flac"}, {"a.webm", "audio/webm"}, {"a.wav", "audio/wav"},
               {"a.aac", "audio/wav"},  {"noext", "audio/wav"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChatGptTranscribeClient::audioContentType(QString::fromLatin1(c.name)), QString::fromLatin1(c.type))
        << c.name;
  }
}

// Judged on the address alone: nothing is sent to any of these.
TEST(ChatGptTranscribeRules, TheTokenGoesOverHttpsOrToLoopbackOnly) {
  // Plain http passes for loopback by IPv4, IPv6 or the name localhost, but not for private
  // network addresses. Loopback does not excuse another scheme, so ftp is refused, and https
  // without a host is refused too.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {{"https://chatgpt.example", true}, {"http://127.0.0.1:8080", true}, {"http://[::1]:9", true},
               {"http://localhost:1", true},      {"http://192.168.1.5", false},   {"http://10.0.0.2", false},
               {"http://chatgpt.example", false}, {"ftp://127.0.0.1", false},      {"https://", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ChatGptTranscribeClient::tokenTransportAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
  }
}

}  // namespace
