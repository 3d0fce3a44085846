// The image client against a loopback backend: the JPEG request, the PNG fallback, when it stops early,
// how the picture and the errors are read, and its two time limits.

#include "ai_client_fixture.h"
#include "l10n/l10n.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/chatgpt_image_client.h"

#include <nlohmann/json.hpp>

using test_support::awaitTask;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// The tests script the answers of a loopback HTTP server, run the image client against it and
// compare the picture or exception, and the recorded requests, with fixed expectations. One
// generate call makes at most two attempts, first for a JPEG and then for a PNG, and each attempt
// takes the next answer in the queue. Answers must therefore be enqueued before the task is
// awaited, in the order of the attempts. A 401 or an expired time limit ends the call after the
// first attempt.
const QByteArray kJpegTool =
    R"({"type":"image_generation","output_format":"jpeg","output_compression":75,"size":"1536x1024","quality":"medium"})";
// The fallback names the format alone, so compression, size and quality are not sent a second
// time.
const QByteArray kPngTool = R"({"type":"image_generation","output_format":"png"})";

// The base64 text goes into the JSON unescaped, so pass only characters that need no escape;
// blanks are fine and serve to test trimming.
QByteArray pictureStream(const QByteArray& base64) {
  return "data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"image_generation_call\",\"result\":\"" +
         base64 + "\"}}\n\ndata: [DONE]\n\n";
}

ScriptedResponse withStatus(int status, QByteArray body) {
  ScriptedResponse response = ScriptedResponse::ok(std::move(body));
  response.status = status;
  return response;
}

class ChatGptImageClientTest : public test_support::AiClientTest {
 protected:
  ChatGptImageClient client(std::chrono::milliseconds head = std::chrono::seconds(10),
                            std::chrono::milliseconds body = std::chrono::seconds(10)) {
    ChatGptImageOptions options;
    options.headTimeout = head;
    options.bodyTimeout = body;
    return ChatGptImageClient(http_, server_.url(QString()), options);
  }
  QCoro::Task<QString> generate(ChatGptImageClient& images) {
    // The quotes inside the prompt let the body check prove that the prompt is escaped. The caller
    // keeps the client alive until the task has been awaited.
    return images.generate(QStringLiteral("tok-1"), QStringLiteral("acc-1"), QStringLiteral("gpt-5"),
                           QStringLiteral("A diagram of \"cells\""));
  }
  // The tool setting each request asked for.
  QList<QByteArray> toolsSent() const {
    QList<QByteArray> tools;
    for (const RecordedRequest& request : server_.requests()) {
      // The ordered parser keeps the members in the order sent, so a changed order fails the
      // comparison with the two constants.
      const auto body = nlohmann::ordered_json::parse(request.body.toStdString());
      tools.append(QByteArray::fromStdString(body.at("tools").at(0).dump()));
    }
    return tools;
  }
};

TEST_F(ChatGptImageClientTest, AJpegRefusedWith400IsFollowedByThePng) {
  server_.enqueue(withStatus(400, R"({"error":{"message":"jpeg not allowed"}})"));
  server_.enqueue(ScriptedResponse::ok(pictureStream("  iVBORw0KGgo= ")));
  auto images = client();
  EXPECT_EQ(awaitTask(generate(images)), QStringLiteral("iVBORw0KGgo="));
  EXPECT_EQ(toolsSent(), (QList<QByteArray>{kJpegTool, kPngTool}));

  const RecordedRequest& first = server_.requests()[0];
  EXPECT_EQ(first.target, "/backend-api/codex/responses");
  EXPECT_EQ(first.body, R"({"model":"gpt-5","store":false,"stream":true,"tools":[)" + kJpegTool +
                            R"(],"tool_choice":"auto","input":[{"role":"user","content":[{"type":"input_text",)"
                            R"("text":"A diagram of \"cells\""}]}]})");
  const std::vector<std::pair<QByteArray, QByteArray>> headers = {
      {"Authorization", "Bearer tok-1"},   {"Content-Type", "application/json; charset=utf-8"},
      {"Accept", "text/event-stream"},     {"chatgpt-account-id", "acc-1"},
      {"originator", "codex_cli_rs"},      {"OpenAI-Beta", "responses=experimental"},
      {"User-Agent", "penwick (linux)"},
  };
  for (const auto& [name, value] : headers) EXPECT_EQ(first.header(name), value) << name.constData();
}

TEST_F(ChatGptImageClientTest, RefusalsEndWithTheRightMessage) {
  const QByteArray longJson = R"({"error":{"message":")" + QByteArray(470, 'e') + "\"}}";
  // The JSON around the 470 letters adds 24 bytes, 494 in all, so a cut at 300 has something to
  // remove.
  ASSERT_GT(longJson.size(), 300);
  struct Case {
    const char* name;
    std::vector<ScriptedResponse> responses;
    int requests;
    QString message;
    int status;
  };
  // In the 401 case the second answer holds a picture, so a client that went on would succeed
  // instead of throwing. Where both attempts fail, message and status come from the second, which
  // is why the last three cases report 200. A plain JSON error body is quoted as it came, so the
  // long one shows 21 characters of JSON and 279 letters.
  const std::vector<Case> cases = {
      {"401 on the JPEG stops at once",
       {withStatus(401, R"({"detail":"expired"})"), ScriptedResponse::ok(pictureStream("AAAA"))}, 1,
       QStringLiteral(R"(ChatGPT image generation error 401: {"detail":"expired"})"), 401},
      {"both refused with 500: the second message",
       {withStatus(500, "first failure"), withStatus(500, "second failure")}, 2,
       QStringLiteral("ChatGPT image generation error 500: second failure"), 500},
      {"a long JSON error body cut to 300 characters", {withStatus(400, longJson), withStatus(400, longJson)}, 2,
       QStringLiteral("ChatGPT image generation error 400: ") + QString::fromUtf8(longJson.left(300)), 400},
      {"an error stream's message",
       {withStatus(429, "x"), withStatus(429, "data: {\"type\":\"error\",\"error\":{\"message\":\"slow down\"}}\n")}, 2,
       QStringLiteral("ChatGPT image generation error 429: slow down"), 429},
      {"200 without a picture but with an error event",
       {withStatus(500, "x"),
        ScriptedResponse::ok("data: {\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"policy\"}}}\n")},
       2, QStringLiteral("ChatGPT returned no image: policy"), 200},
      {"200 without a picture but with an error event of its own message",
       {withStatus(500, "x"),
        ScriptedResponse::ok(R"(data: {"type":"error","code":"moderation_blocked","message":"Your request was rejected",)"
                             R"("param":null,"sequence_number":3})" "\n")},
       2, QStringLiteral("ChatGPT returned no image: Your request was rejected"), 200},
      {"200 with nothing",
       {ScriptedResponse::ok("data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"message\",\"result\":\"AAAA\"}}\n"),
        ScriptedResponse::ok("data: [DONE]\n")},
       2, QStringLiteral("ChatGPT returned no image"), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own server: the 401 case leaves an unused answer that would otherwise
    // reach the next case, and the request count has to start at zero.
    test_support::FakeHttpServer server;
    ASSERT_TRUE(server.listen());
    for (const ScriptedResponse& response : c.responses) server.enqueue(response);
    ChatGptImageClient images(http_, server.url(QString()));
    const auto error = failureOf<AiChatException>(generate(images));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->httpStatus(), c.status);
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST_F(ChatGptImageClientTest, TimeLimitsEndTheAttemptWithoutTheSecondSetting) {
  ScriptedResponse silent;
  silent.noAnswer = true;
  server_.enqueue(silent);
  auto headLimited = client(std::chrono::milliseconds(300), std::chrono::seconds(10));
  EXPECT_THROW(awaitTask(generate(headLimited)), AiTimeoutError);
  EXPECT_EQ(server_.requests().size(), 1);

  // The body has its own limit from the head on, however steadily it trickles.
  ScriptedResponse trickle;
  // Eight chunks at 100 ms take about 800 ms, well past the 350 ms limit, while each gap stays far
  // below it. A limit that restarted with each chunk would not expire.
  for (int i = 0; i < 8; ++i) trickle.chunks.append("data: {\"type\":\"keepalive\"}\n\n");
  trickle.chunkDelayMs = 100;
  server_.enqueue(trickle);
  auto bodyLimited = client(std::chrono::seconds(10), std::chrono::milliseconds(350));
  EXPECT_THROW(awaitTask(generate(bodyLimited)), AiTimeoutError);
  // Two requests in total, one per client; a third would mean a PNG attempt after the time-out.
  EXPECT_EQ(server_.requests().size(), 2);
}

}  // namespace
