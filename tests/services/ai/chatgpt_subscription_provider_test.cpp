// The ChatGPT plan's chat client against a loopback backend: the request it sends, streamed replies read
// in chunks, refusals, missing sign-in data and the time limits on the head and on silence.

#include "ai_client_fixture.h"
#include "l10n/l10n.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/chatgpt_subscription_provider.h"

using test_support::awaitTask;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// Wraps one piece of text as a complete server-sent event; the empty line at the end is what
// closes it. The text goes into the JSON as it stands, without escaping, so pass no quotes,
// backslashes or line breaks.
QByteArray deltaEvent(const QByteArray& text) {
  return R"(data: {"type":"response.output_text.delta","delta":")" + text + "\"}\n\n";
}

class ChatGptSubscriptionProviderTest : public test_support::AiClientTest {
 protected:
  // Both limits default to ten seconds so that tests about other things do not run into them; the
  // timing test passes its own. The loopback address goes in through the constructor, which makes
  // it the only address under which the backend can be reached here.
  ChatGptSubscriptionProvider provider(std::chrono::milliseconds head = std::chrono::seconds(10),
                                       std::chrono::milliseconds idle = std::chrono::seconds(10)) {
    ChatGptSubscriptionOptions options;
    options.headTimeout = head;
    options.idleTimeout = idle;
    return ChatGptSubscriptionProvider(http_, server_.url(QString()), options);
  }
  // The base URL uses the reserved .invalid domain, which never resolves, so a provider that took
  // its address from the request could not reach the loopback server. The quotes and the check
  // mark in the prompt make the body checks cover JSON escaping and UTF-8.
  static AiChatRequest request(bool jsonMode = false) {
    return {.accountId = QStringLiteral("acc-1"),
            .apiKey = QStringLiteral("tok-1"),
            .baseUrl = QStringLiteral("http://ignored.invalid"),
            .jsonMode = jsonMode,
            .model = QStringLiteral("gpt-5"),
            .prompt = QStringLiteral("Summarise \"this\" ✓")};
  }
  // The handler holds its own copy of the response and gives it to every request until the next
  // call, so a test can script one reply, await it, then script another for the same client.
  void answer(ScriptedResponse response) {
    server_.setHandler([response](const RecordedRequest&) { return response; });
  }
};

TEST_F(ChatGptSubscriptionProviderTest, SendsTheBackendRequestAndReadsAStreamArrivingInChunks) {
  ScriptedResponse stream;
  stream.headers.append({"Content-Type", QByteArray("text/event-stream")});
  // The chunk borders do not follow the event borders: the first chunk holds two events, while the
  // third and fourth are halves of one. A reader that parsed chunk by chunk would lose "ld". The
  // deltas join to " Hello, world", and the expected text shows that the leading space is trimmed.
  stream.chunks = {"data: {\"type\":\"response.created\"}\n\n" + deltaEvent(" Hello"), deltaEvent(", wor"),
                   "data: {\"type\":\"response.output_text.delta\",", "\"delta\":\"ld\"}\n\n", "data: [DONE]\n\n"};
  answer(stream);
  auto client = provider();
  EXPECT_EQ(awaitTask(client.complete(request())), QStringLiteral("Hello, world"));

  ASSERT_EQ(server_.requests().size(), 1);
  const RecordedRequest& sent = server_.requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/backend-api/codex/responses");
  const std::vector<std::pair<QByteArray, QByteArray>> headers = {
      {"Authorization", "Bearer tok-1"},          {"Content-Type", "application/json; charset=utf-8"},
      {"chatgpt-account-id", "acc-1"},            {"originator", "codex_cli_rs"},
      {"OpenAI-Beta", "responses=experimental"},  {"User-Agent", "penwick (linux)"},
  };
  for (const auto& [name, value] : headers) EXPECT_EQ(sent.header(name), value) << name.constData();
  // The body is compared byte for byte, so the order of the keys and the absence of spaces count
  // too. Inside the raw string \" is a backslash and a quote, as JSON escapes it, and the check
  // mark stays plain UTF-8.
  EXPECT_EQ(sent.body,
            QByteArray(R"({"model":"gpt-5","store":false,"stream":true,"input":[{"role":"user","content":[)"
                       R"({"type":"input_text","text":"Summarise \"this\" ✓"}]}]})"));
}

TEST_F(ChatGptSubscriptionProviderTest, JsonModeAppendsTheInstructionOfThePromptTable) {
  // This reply is one JSON object with output_text and no event stream, so the test also covers
  // the reading of an unstreamed answer.
  answer(ScriptedResponse::ok(R"({"output_text":"{}"})"));
  auto client = provider();
  EXPECT_EQ(awaitTask(client.complete(request(true))), QStringLiteral("{}"));
  // In the raw string \n is the two-character JSON escape for a line break. The closing quote and
  // brace belong to the match: they prove that the instruction ends the text.
  EXPECT_TRUE(server_.requests()[0].body.contains(R"("text":"Summarise \"this\" ✓\nOutput JSON only."})"))
      << server_.requests()[0].body.constData();
  // The same client sends a second request without JSON mode, which shows that the instruction
  // does not carry over from the first.
  awaitTask(client.complete(request(false)));
  EXPECT_TRUE(server_.requests()[1].body.contains(R"("text":"Summarise \"this\" ✓"})"));
}

TEST_F(ChatGptSubscriptionProviderTest, MissingSignInDataIsRefusedWithoutARequest) {
  struct Case {
    const char* name;
    QString token;
    std::optional<QString> accountId;
    QString message;
  };
  // The token is checked before the account: with both missing, the message is the one for not
  // being signed in. An absent account id and an empty one lead to the same refusal.
  const std::vector<Case> cases = {
      {"no token", QString(), QStringLiteral("acc-1"), l10n::tr().chatgptNotSignedIn()},
      {"no token nor account", QString(), std::nullopt, l10n::tr().chatgptNotSignedIn()},
      {"no account id", QStringLiteral("tok-1"), std::nullopt, l10n::tr().chatgptAccountIdMissing()},
      {"an empty account id", QStringLiteral("tok-1"), QString(), l10n::tr().chatgptAccountIdMissing()},
  };
  auto client = provider();
  for (const Case& c : cases) {
    AiChatRequest r = request();
    r.apiKey = c.token;
    r.accountId = c.accountId;
    const auto error = failureOf<AiChatException>(client.complete(r));
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->message(), c.message) << c.name;
  }
  // Checked once after the loop, so a request sent by any of the cases fails the test.
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(ChatGptSubscriptionProviderTest, RefusalsAndEmptyRepliesBecomeMessagesWithTheirStatus) {
  // A normal opening event carries "error":null, so the mere presence of that key must not count
  // as a failure.
  const QByteArray created =
      R"(data: {"type":"response.created","sequence_number":0,"response":{"id":"resp_1","status":"in_progress","error":null}})"
      "\n\n";
  // Here the response has failed but its error is null, so there is no message to show; the
  // expected text falls back to the whole body, both events included.
  const QByteArray failedWithoutMessage =
      R"(data: {"type":"response.failed","sequence_number":2,"response":{"id":"resp_1","status":"failed","error":null}})"
      "\n\n";
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    QString message;
  };
  // The expected message is built from the status and the error's own message, found either in an
  // error object or directly in the event. Without one, the raw body follows the status, as for
  // the 400 with only "detail"; the empty 302 body therefore leaves nothing after the colon. Text
  // received before a failure is dropped: "Partial " does not appear in the result.
  const std::vector<Case> cases = {
      {"401 with a JSON error", 401, R"({"error":{"message":"Token expired"}})",
       QStringLiteral("ChatGPT subscription error 401: Token expired")},
      {"400 with only detail", 400, R"({"detail":"Unsupported model"})",
       QStringLiteral(R"(ChatGPT subscription error 400: {"detail":"Unsupported model"})")},
      {"500 with an error stream", 500, "data: {\"type\":\"error\",\"error\":{\"message\":\"overloaded\"}}\n\n",
       QStringLiteral("ChatGPT subscription error 500: overloaded")},
      {"200 without any text", 200, "data: {\"type\":\"response.created\"}\n\ndata: [DONE]\n\n",
       QStringLiteral("ChatGPT subscription returned an empty response")},
      {"200 ending in an error event", 200,
       created + R"(data: {"type":"error","code":"rate_limit_exceeded","message":"Rate limit reached for gpt-5",)"
                 R"("param":null,"sequence_number":1})" "\n\n",
       QStringLiteral("ChatGPT subscription error 200: Rate limit reached for gpt-5")},
      {"200 ending in an error event with an error object", 200,
       created + R"(data: {"type":"error","error":{"type":"invalid_request_error","message":"Unsupported model"}})" "\n\n",
       QStringLiteral("ChatGPT subscription error 200: Unsupported model")},
      {"200 with some text, then a failed response", 200,
       created + deltaEvent("Partial ") +
           R"(data: {"type":"response.failed","sequence_number":2,"response":{"id":"resp_1","status":"failed",)"
           R"("error":{"code":"server_error","message":"The model failed to generate a response."}}})" "\n\n",
       QStringLiteral("ChatGPT subscription error 200: The model failed to generate a response.")},
      {"200 with a failed response that has no message", 200, created + failedWithoutMessage,
       QStringLiteral("ChatGPT subscription error 200: ") + QString::fromUtf8(created + failedWithoutMessage)},
      {"302 not followed", 302, "", QStringLiteral("ChatGPT subscription error 302: ")},
  };
  auto client = provider();
  for (const Case& c : cases) {
    ScriptedResponse response = ScriptedResponse::ok(c.body);
    response.status = c.status;
    // The redirect points to another address, so following it would produce the outcome of that
    // connection instead of an error with status 302.
    if (c.status == 302) response.headers.append({"Location", QByteArray("http://127.0.0.1:1/elsewhere")});
    answer(response);
    const auto error = failureOf<AiChatException>(client.complete(request()));
    // Must be an ASSERT, because the next lines dereference the error.
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->message(), c.message) << c.name;
    // Failures reported inside a stream keep the HTTP status of the head, so they carry 200
    // although the request failed.
    EXPECT_EQ(error->httpStatus(), c.status) << c.name;
  }
}

TEST_F(ChatGptSubscriptionProviderTest, ASlowStreamIsReadButSilenceAfterTheHeadTimesOut) {
  // Chunks every 120 ms for about 0.7 s: longer than the idle limit in all, never silent that long.
  ScriptedResponse slow;
  for (const char* word : {"a", "b", "c", "d", "e"}) slow.chunks.append(deltaEvent(word));
  slow.chunkDelayMs = 120;
  answer(slow);
  auto client = provider(std::chrono::seconds(10), std::chrono::milliseconds(400));
  EXPECT_EQ(awaitTask(client.complete(request())), QStringLiteral("abcde"));

  // One event arrives and then nothing more, with the connection still open. The 400 ms idle limit
  // of the client above ends the wait, and the text already read is not returned as a result.
  ScriptedResponse stalled;
  stalled.chunks = {deltaEvent("partial")};
  stalled.stall = true;
  answer(stalled);
  EXPECT_THROW(awaitTask(client.complete(request())), AiTimeoutError);

  ScriptedResponse silent;
  silent.noAnswer = true;
  answer(silent);
  // With no head at all, the 300 ms head limit is the one that expires first, since the idle limit
  // is ten seconds.
  auto headLimited = provider(std::chrono::milliseconds(300), std::chrono::seconds(10));
  EXPECT_THROW(awaitTask(headLimited.complete(request())), AiTimeoutError);
}

TEST_F(ChatGptSubscriptionProviderTest, AClosedConnectionIsAPlainError) {
  ScriptedResponse cut = ScriptedResponse::ok(deltaEvent("never finished"));
  // The event is far longer than 12 bytes, so the reply breaks off before it is complete and must
  // raise an error instead of yielding short text.
  cut.sendBytes = 12;
  answer(cut);
  auto client = provider();
  EXPECT_THROW(awaitTask(client.complete(request())), AiRequestError);
}

}  // namespace
