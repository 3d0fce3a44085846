// The OpenAI, Anthropic and Gemini clients against a loopback server: what they send, how they read the
// reply, and how vendor failures, broken replies, redirects and time-outs come out.

#include "ai_client_fixture.h"
#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_api_hosts.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/anthropic_chat_provider.h"
#include "services/ai/gemini_chat_provider.h"
#include "services/ai/openai_chat_provider.h"
#include "support/in_memory_preference_store.h"

#include <functional>
#include <stdexcept>

using test_support::awaitTask;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// Quotes, a line break and letters outside ASCII are all in the prompt, so a body with wrong
// escaping or encoding will not match.
const QString kPrompt = QStringLiteral("Say \"hi\" — über\nline two");
// The same prompt as a JSON string. In the raw literal \" and \n stay as backslash escapes, while
// the other letters are plain UTF-8. It has to change whenever kPrompt does.
const QByteArray kPromptJson = R"("Say \"hi\" — über\nline two")";

// What differs between the vendors is kept here as data, so one test body can run against all
// three clients.
struct VendorCase {
  const char* name;
  // The client, talking to `server` (as its host, or as the OpenAI-compatible base URL).
  std::function<std::unique_ptr<AiChatProvider>(std::shared_ptr<QNetworkAccessManager>, QUrl, VendorChatOptions)> make;
  // The request's base URL for a given server address (OpenAI: the compatible server).
  std::function<std::optional<QString>(const QUrl&)> baseUrl;
  // Path of the request as the server should see it.
  QByteArray target;
  // The name that opens this vendor's error messages.
  QString label;
  QByteArray keyHeader;  // where the key goes ("Authorization" carries "Bearer " before it)
  QByteArray body;       // without JSON mode
  QByteArray jsonBody;   // with JSON mode
  // A successful reply carrying `text` (a JSON value).
  std::function<QByteArray(const QByteArray&)> reply;
};

// Built anew on each call. The three entries share the model "m-1" and the prompt, which are also
// written into the expected bodies and must match what request() sends.
std::vector<VendorCase> vendorCases() {
  return {
      {"OpenAI-compatible",
       [](auto http, QUrl, VendorChatOptions options) {
         // This client ignores the server's address and keeps the default host. It reaches the
         // test server only through the request's base URL, whose trailing slash and space must be
         // removed for the expected path to come out.
         return std::make_unique<OpenAiChatProvider>(http, AiApiHosts::defaults().openAi, options);
       },
       [](const QUrl& server) { return std::optional<QString>(server.toString() + QStringLiteral("/v1/ ")); },
       "/v1/chat/completions", QStringLiteral("OpenAI-compatible API"), "Authorization",
       R"({"model":"m-1","messages":[{"role":"user","content":)" + kPromptJson + "}]}",
       R"({"model":"m-1","messages":[{"role":"user","content":)" + kPromptJson +
           R"(}],"response_format":{"type":"json_object"}})",
       [](const QByteArray& text) { return R"({"choices":[{"message":{"role":"assistant","content":)" + text + "}}]}"; }},
      {"Anthropic",
       [](auto http, QUrl host, VendorChatOptions options) {
         // The two expected bodies are the same: this client sends nothing extra for JSON mode. It
         // does send max_tokens, also when the caller asked for no limit.
         return std::make_unique<AnthropicChatProvider>(http, host, options);
       },
       [](const QUrl&) { return std::optional<QString>(); }, "/v1/messages", QStringLiteral("Claude"), "x-api-key",
       R"({"model":"m-1","max_tokens":8192,"messages":[{"role":"user","content":)" + kPromptJson + "}]}",
       R"({"model":"m-1","max_tokens":8192,"messages":[{"role":"user","content":)" + kPromptJson + "}]}",
       [](const QByteArray& text) { return R"({"content":[{"type":"text","text":)" + text + "}]}"; }},
      {"Gemini",
       [](auto http, QUrl host, VendorChatOptions options) {
         // The model goes into the path and not into the body. JSON mode adds a generationConfig
         // with the MIME type of the reply.
         return std::make_unique<GeminiChatProvider>(http, host, options);
       },
       [](const QUrl&) { return std::optional<QString>(); }, "/v1beta/models/m-1:generateContent",
       QStringLiteral("Gemini"), "x-goog-api-key", R"({"contents":[{"parts":[{"text":)" + kPromptJson + "}]}]}",
       R"({"contents":[{"parts":[{"text":)" + kPromptJson +
           R"(}]}],"generationConfig":{"responseMimeType":"application/json"}})",
       [](const QByteArray& text) {
         // The text is inserted as it is, so a caller can pass null or a number as well as a
         // quoted string.
         return R"({"candidates":[{"content":{"parts":[{"text":)" + text + R"(}],"role":"model"}}]})";
       }},
  };
}

// The list is static so that the returned reference stays valid after the call. An unknown name
// throws, which fails the test at once instead of running it against the wrong vendor.
const VendorCase& vendorNamed(const std::string& name) {
  static const std::vector<VendorCase> cases = vendorCases();
  for (const VendorCase& vendor : cases) {
    if (name == vendor.name) return vendor;
  }
  throw std::invalid_argument("no such vendor case");
}

// A 200 reply in the vendor's own shape and what the client makes of it.
struct ShapeCase {
  const char* name;
  QByteArray body;
  std::optional<QString> text;  // the result
  QString message;              // else the AiChatException's message (with status 200)
};

class VendorChatProviderTest : public test_support::AiClientTest {
 protected:
  // Each client is built on the fixture's network access and pointed at the loopback server.
  std::unique_ptr<AiChatProvider> client(const VendorCase& vendor, VendorChatOptions options = {}) {
    return vendor.make(http_, server_.url(QString()), options);
  }
  // The base URL stays unset for Anthropic and Gemini, which get their host when they are built.
  AiChatRequest request(const VendorCase& vendor, QString key = QStringLiteral("k-123"), bool jsonMode = false) {
    return {.apiKey = std::move(key),
            .baseUrl = vendor.baseUrl(server_.url(QString())),
            .jsonMode = jsonMode,
            .model = QStringLiteral("m-1"),
            .prompt = kPrompt};
  }
  // The response is copied into the handler, so it outlives this call and is given to each request
  // until the next answer() replaces it.
  void answer(ScriptedResponse response) {
    server_.setHandler([response](const RecordedRequest&) { return response; });
  }
  // Runs the cases on one client, one after another, so a failed reply must not disturb the call
  // that follows. A failed assertion leaves only this helper, skipping the remaining cases.
  void expectReplies(const VendorCase& vendor, const std::vector<ShapeCase>& cases) {
    auto provider = client(vendor);
    for (const ShapeCase& c : cases) {
      SCOPED_TRACE(c.name);
      answer(ScriptedResponse::ok(c.body));
      if (c.text) {
        EXPECT_EQ(awaitTask(provider->complete(request(vendor))), *c.text);
        continue;
      }
      const auto error = failureOf<AiChatException>(provider->complete(request(vendor)));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(), c.message);
      // The exchange itself worked, so the failure still carries status 200. That separates it
      // from one where no reply came.
      EXPECT_EQ(error->httpStatus(), 200);
    }
  }
};

// Bodies are compared byte by byte, so the order of the members counts, not only their values.
TEST_F(VendorChatProviderTest, SendsTheVendorsAddressHeadersAndExactBody) {
  for (const VendorCase& vendor : vendorCases()) {
    SCOPED_TRACE(vendor.name);
    // The handler refers to this round's vendor, so it must be replaced before the round ends or
    // not be used afterwards; the next round sets its own.
    server_.setHandler([&](const RecordedRequest&) { return ScriptedResponse::ok(vendor.reply("\"ok\"")); });
    auto provider = client(vendor);
    // One client serves both modes, which shows that the mode belongs to the request and does not
    // stick to the client.
    for (const bool jsonMode : {false, true}) {
      EXPECT_EQ(awaitTask(provider->complete(request(vendor, QStringLiteral("k-123"), jsonMode))), QStringLiteral("ok"));
      // A copy, because the server's list grows again with the next request.
      const RecordedRequest sent = server_.requests().last();
      EXPECT_EQ(sent.method, "POST");
      EXPECT_EQ(sent.target, vendor.target);
      EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(sent.body, jsonMode ? vendor.jsonBody : vendor.body);
      const QByteArray key = sent.header(vendor.keyHeader);
      EXPECT_EQ(key, vendor.keyHeader == "Authorization" ? QByteArray("Bearer k-123") : QByteArray("k-123"));
    }
    if (vendor.keyHeader == "x-api-key") {
      EXPECT_EQ(server_.requests().last().header("anthropic-version"), "2023-06-01");
    }

    // An empty key: the compatible server gets no Authorization at all, the others an empty key header.
    awaitTask(provider->complete(request(vendor, QString())));
    const RecordedRequest sent = server_.requests().last();
    // hasHeader() tells a missing header from an empty one. The check on the value below holds in
    // both situations and could not tell them apart.
    EXPECT_EQ(sent.hasHeader(vendor.keyHeader), vendor.keyHeader != "Authorization");
    EXPECT_TRUE(sent.header(vendor.keyHeader).isEmpty());
  }
}

// The replies are made by functions of the vendor, so the same table covers three different reply
// shapes and three labels.
TEST_F(VendorChatProviderTest, ReadsTheReplyPathAndTurnsVendorAnswersIntoMessages) {
  struct ReplyCase {
    const char* name;
    std::function<ScriptedResponse(const VendorCase&)> response;
    // When this is set the call must succeed, and the message below is null and never called.
    std::optional<QString> text;                                 // the result
    std::function<QString(const VendorCase&)> message;          // else the AiChatException's message
    std::optional<int> status;                                   // and its status
  };
  // Works on its own copy and returns it, so the response passed in stays as it was.
  const auto withType = [](ScriptedResponse response, const QByteArray& type) {
    response.headers.append({"Content-Type", type});
    return response;
  };
  // The dash is outside ASCII, so the message comes out right only if the charset in the header is
  // used.
  const QByteArray html = "<html><body><h1>502 Bad Gateway</h1><p>nginx — upstream</p></body></html>";
  // Empty text, null and a missing path end in one and the same message. For the others, the
  // status decides first: anything but 200 is a failure even if the body looks like a good reply.
  const std::vector<ReplyCase> cases = {
      {"text kept untrimmed", [](const VendorCase& v) { return ScriptedResponse::ok(v.reply(R"("  Hi there\n")")); },
       QStringLiteral("  Hi there\n"), nullptr, std::nullopt},
      {"empty text", [](const VendorCase& v) { return ScriptedResponse::ok(v.reply(R"("")")); }, std::nullopt,
       [](const VendorCase& v) { return v.label + QStringLiteral(" returned an empty response"); }, 200},
      {"null text", [](const VendorCase& v) { return ScriptedResponse::ok(v.reply("null")); }, std::nullopt,
       [](const VendorCase& v) { return v.label + QStringLiteral(" returned an empty response"); }, 200},
      {"no such path", [](const VendorCase&) { return ScriptedResponse::ok(R"({"id":"x"})"); }, std::nullopt,
       [](const VendorCase& v) { return v.label + QStringLiteral(" returned an empty response"); }, 200},
      {"201 is no success",
       [](const VendorCase& v) {
         // The body is a complete, valid answer and only the status differs. It must therefore
         // appear as error detail and not as the result.
         ScriptedResponse response = ScriptedResponse::ok(v.reply(R"("fine")"));
         response.status = 201;
         return response;
       },
       std::nullopt, [](const VendorCase& v) { return v.label + QStringLiteral(" error 201: ") + QString::fromUtf8(v.reply(R"("fine")")); },
       201},
      {"401 with a JSON error",
       [&](const VendorCase&) {
         // The detail is error.message alone, without the JSON around it or the "type" beside it.
         ScriptedResponse response = withType(ScriptedResponse::ok(R"({"error":{"message":"Invalid API key ü","type":"auth"}})"),
                                              "application/json");
         response.status = 401;
         return response;
       },
       std::nullopt, [](const VendorCase& v) { return v.label + QStringLiteral(" error 401: Invalid API key ü"); }, 401},
      {"502 with an HTML body kept whole",
       [&](const VendorCase&) {
         // No JSON can be read from this body, so the whole page becomes the detail, with its
         // tags.
         ScriptedResponse response = withType(ScriptedResponse::ok(html), "text/html; charset=utf-8");
         response.status = 502;
         return response;
       },
       std::nullopt, [&](const VendorCase& v) { return v.label + QStringLiteral(" error 502: ") + QString::fromUtf8(html); },
       502},
      {"a body without charset read as ISO-8859-1",
       [&](const VendorCase&) {
         // The byte E9 is "é" in ISO-8859-1 but does not form a valid UTF-8 sequence before a
         // space. The escape ends at that space; a hex digit right after it would be taken into
         // the same escape.
         ScriptedResponse response = withType(ScriptedResponse::ok("caf\xe9 closed"), "text/plain");
         response.status = 503;
         return response;
       },
       std::nullopt, [](const VendorCase& v) { return v.label + QStringLiteral(" error 503: café closed"); }, 503},
      {"JSON without charset read as UTF-8",
       [&](const VendorCase&) {
         // JSON is UTF-8 unless told otherwise, so the ISO-8859-1 rule for plain text must not
         // apply here. There is no "error" member either, so the whole body is the detail.
         ScriptedResponse response = withType(ScriptedResponse::ok(R"({"detail":"überlastet"})"), "application/json");
         response.status = 500;
         return response;
       },
       std::nullopt, [](const VendorCase& v) { return v.label + QStringLiteral(R"( error 500: {"detail":"überlastet"})"); },
       500},
      {"an error member that is no object gives the body",
       [&](const VendorCase&) {
         // "error" is a string here, so there is no message inside it to look up. The reader must
         // fall back to the body and not fail on the type.
         ScriptedResponse response = withType(ScriptedResponse::ok(R"({"error":"quota"})"), "application/json");
         response.status = 429;
         return response;
       },
       std::nullopt, [](const VendorCase& v) { return v.label + QStringLiteral(R"( error 429: {"error":"quota"})"); }, 429},
  };
  for (const VendorCase& vendor : vendorCases()) {
    // The client is kept for the whole table, so failed replies and good ones follow each other on
    // it.
    auto provider = client(vendor);
    for (const ReplyCase& c : cases) {
      // The table runs once for each vendor, so a failure has to name both the vendor and the
      // case.
      SCOPED_TRACE(std::string(vendor.name) + ": " + c.name);
      answer(c.response(vendor));
      if (c.text) {
        EXPECT_EQ(awaitTask(provider->complete(request(vendor))), *c.text);
        continue;
      }
      const auto error = failureOf<AiChatException>(provider->complete(request(vendor)));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(), c.message(vendor));
      EXPECT_EQ(error->httpStatus(), c.status);
    }
  }
}

// Text blocks are joined in their order with nothing between them: "Part one. " and "Part two."
// give "Part one. Part two.", the space coming from the first block. If no text block is left, the
// reply counts as empty.
TEST_F(VendorChatProviderTest, AnthropicJoinsEveryTextBlockAndPassesOverTheOthers) {
  // Head and tail are the rest of a full message around the content list, so the client also meets
  // members it has no use for.
  const QByteArray head = R"({"id":"msg_01","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":)";
  const QByteArray tail = R"(,"stop_reason":"end_turn","stop_sequence":null,"usage":{"input_tokens":12,"output_tokens":9}})";
  const QByteArray thinking = R"({"type":"thinking","thinking":"The user greets me.","signature":"EqQBCgIYAhIM1gbcDa9GJwZA"})";
  expectReplies(vendorNamed("Anthropic"),
                {
                    {"several text blocks in order",
                     head + R"([{"type":"text","text":"Part one. "},{"type":"text","text":"Part two."}])" + tail,
                     QStringLiteral("Part one. Part two."), {}},
                    {"a thinking block first", head + "[" + thinking + R"(,{"type":"text","text":"Hi."}])" + tail,
                     QStringLiteral("Hi."), {}},
                    {"redacted thinking and a tool call between texts",
                     head + R"([{"type":"redacted_thinking","data":"EmwKAhgBEgy3va3pzix"},)"
                            R"({"type":"text","text":"Let me check. "},)"
                            R"({"type":"tool_use","id":"toolu_01","name":"get_weather","input":{"location":"Paris"}},)"
                            R"({"type":"text","text":"Done."}])" +
                         tail,
                     QStringLiteral("Let me check. Done."), {}},
                    {"only thinking", head + "[" + thinking + "]" + tail, std::nullopt,
                     QStringLiteral("Claude returned an empty response")},
                });
}

// Answer text wins over the finish reason: "Partial" is returned although the candidate ended with
// SAFETY. Without any answer text, the block reason or an unusual finish reason becomes the
// detail, and a plain STOP gives the message for an empty reply.
TEST_F(VendorChatProviderTest, GeminiJoinsTheAnswerPartsAndNamesWhyThereAreNone) {
  // Wraps a list of parts into a complete reply with one candidate and the given finish reason.
  const auto candidate = [](const QByteArray& parts, const QByteArray& finish) {
    return R"({"candidates":[{"content":{"parts":)" + parts + R"(,"role":"model"},"finishReason":")" + finish +
           R"(","index":0}],"usageMetadata":{"promptTokenCount":4,"totalTokenCount":9},"modelVersion":"gemini-2.5-flash"})";
  };
  // A part is skipped only when "thought" is true. With false it belongs to the answer, which is
  // why " again" is kept. A reply holding nothing but a thought counts as one without text.
  expectReplies(
      vendorNamed("Gemini"),
      {
          {"several parts in order", candidate(R"([{"text":"Hello "},{"text":"world"}])", "STOP"),
           QStringLiteral("Hello world"), {}},
          {"thoughts passed over",
           candidate(R"([{"text":"**Greeting** the user","thought":true},{"text":"Hello"},{"text":" again","thought":false}])",
                     "STOP"),
           QStringLiteral("Hello again"), {}},
          {"text kept when the candidate ended with a block", candidate(R"([{"text":"Partial"}])", "SAFETY"),
           QStringLiteral("Partial"), {}},
          {"a candidate blocked for safety",
           R"({"candidates":[{"finishReason":"SAFETY","index":0,"safetyRatings":[{"category":"HARM_CATEGORY_DANGEROUS_CONTENT",)"
           R"("probability":"HIGH","blocked":true}]}],"modelVersion":"gemini-2.5-flash"})",
           std::nullopt, QStringLiteral("Gemini error 200: SAFETY")},
          {"only a thought, then a recitation stop", candidate(R"([{"text":"Quoting the lyrics","thought":true}])", "RECITATION"),
           std::nullopt, QStringLiteral("Gemini error 200: RECITATION")},
          {"a prompt blocked before any candidate",
           R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},"usageMetadata":{"promptTokenCount":9,"totalTokenCount":9}})",
           std::nullopt, QStringLiteral("Gemini error 200: PROHIBITED_CONTENT")},
          {"a normal stop without text",
           R"({"candidates":[{"content":{"role":"model"},"finishReason":"STOP","index":0}]})", std::nullopt,
           QStringLiteral("Gemini returned an empty response")},
      });
}

// A refusal arrives with status 200 and null content. Its wording becomes the detail of the
// failure; reporting an empty response would hide the reason from the user.
TEST_F(VendorChatProviderTest, OpenAiRefusalIsTheFailuresDetail) {
  // Puts one message into an otherwise complete completion, so the three cases differ in nothing
  // but the message.
  const auto completion = [](const QByteArray& message) {
    return R"({"id":"chatcmpl-9","object":"chat.completion","created":1733000000,"model":"gpt-4o-2024-08-06",)"
           R"("choices":[{"index":0,"message":)" +
           message + R"(,"logprobs":null,"finish_reason":"stop"}]})";
  };
  // A null refusal beside content is the normal shape and must not count as a refusal. Null in
  // both places falls back to the message for an empty reply.
  expectReplies(vendorNamed("OpenAI-compatible"),
                {
                    {"a refusal without content",
                     completion(R"({"role":"assistant","content":null,"refusal":"I'm sorry, I can't assist with that request."})"),
                     std::nullopt,
                     QStringLiteral("OpenAI-compatible API error 200: I'm sorry, I can't assist with that request.")},
                    {"content beside a null refusal", completion(R"({"role":"assistant","content":"Sure.","refusal":null})"),
                     QStringLiteral("Sure."), {}},
                    {"neither content nor refusal", completion(R"({"role":"assistant","content":null,"refusal":null})"),
                     std::nullopt, QStringLiteral("OpenAI-compatible API returned an empty response")},
                });
}

// These failures are not a vendor's considered answer but replies that cannot be used or never
// came in full. They have to come out as AiRequestError, or as AiTimeoutError when the deadline
// passed.
TEST_F(VendorChatProviderTest, UnreadableRepliesAndBrokenExchangesArePlainErrors) {
  struct BrokenCase {
    const char* name;
    std::function<ScriptedResponse(const VendorCase&)> response;
    // Tells which of the two exception types the case must raise.
    bool timeout;
  };
  const std::vector<BrokenCase> cases = {
      {"a 200 that is not JSON", [](const VendorCase&) { return ScriptedResponse::ok("<html>maintenance</html>"); }, false},
      {"a text that is a number", [](const VendorCase& v) { return ScriptedResponse::ok(v.reply("42")); }, false},
      {"a list where an object belongs", [](const VendorCase&) { return ScriptedResponse::ok("[1,2]"); }, false},
      {"a body larger than the cap",
       [](const VendorCase& v) { return ScriptedResponse::ok(v.reply('"' + QByteArray(5000, 'a') + '"')); }, false},
      {"a connection closed inside the body",
       [](const VendorCase& v) {
         // A valid reply that breaks off: the part that did arrive must not be taken for the
         // answer.
         ScriptedResponse response = ScriptedResponse::ok(v.reply(R"("cut")"));
         response.sendBytes = 10;
         return response;
       },
       false},
      {"no answer before the deadline",
       [](const VendorCase&) {
         ScriptedResponse response;
         response.noAnswer = true;
         return response;
       },
       true},
      {"a body that stops before the deadline",
       [](const VendorCase& v) {
         ScriptedResponse response = ScriptedResponse::ok(v.reply(R"("slow")"));
         response.sendBytes = 5;
         // Unlike the closed connection above, this case has to end as a time-out: the deadline
         // covers the body too, not only the wait for the first byte.
         response.stall = true;
         return response;
       },
       true},
  };
  VendorChatOptions options;
  // Short, because the table holds two time-outs for each of three vendors, and each one waits out
  // the whole deadline: about 2.4 seconds in all.
  options.timeout = std::chrono::milliseconds(400);
  // The cap lies below the text of 5000 letters and well above the other replies, so only that one
  // case runs into it.
  options.maxReplyBytes = 2000;
  for (const VendorCase& vendor : vendorCases()) {
    auto provider = client(vendor, options);
    for (const BrokenCase& c : cases) {
      SCOPED_TRACE(std::string(vendor.name) + ": " + c.name);
      answer(c.response(vendor));
      // Handlers are tried in order, so the one for time-outs stays in front of the more general
      // one. Both look at the flag, so an error of the wrong kind fails the case in either branch.
      try {
        awaitTask(provider->complete(request(vendor)));
        ADD_FAILURE() << "the call succeeded";
      } catch (const AiTimeoutError& error) {
        EXPECT_TRUE(c.timeout) << error.what();
      } catch (const AiRequestError& error) {
        EXPECT_FALSE(c.timeout) << error.what();
        // Such errors may be logged or shown, so the key must not be part of their text.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("k-123")));
      }
    }
  }
}

// A 307 asks the client to repeat the same POST, headers and body included, at the new address.
// Following it would carry the key to another host, so the redirect itself is reported as the
// failure.
TEST_F(VendorChatProviderTest, ARedirectIsAFailureAndTheKeyNeverReachesItsTarget) {
  test_support::FakeHttpServer elsewhere;
  ASSERT_TRUE(elsewhere.listen());
  // The second server would answer normally, so a client that followed the redirect would be seen
  // in its list of requests.
  elsewhere.setHandler([](const RecordedRequest&) { return ScriptedResponse::ok("{}"); });
  for (const VendorCase& vendor : vendorCases()) {
    SCOPED_TRACE(vendor.name);
    answer(ScriptedResponse::redirect(307, elsewhere.url(QStringLiteral("/steal"))));
    // The client is a temporary. It lives to the end of this whole expression, which includes the
    // wait for the failure.
    const auto error = failureOf<AiChatException>(client(vendor)->complete(request(vendor)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatus(), 307);
    EXPECT_TRUE(error->message().startsWith(vendor.label + QStringLiteral(" error 307: "))) << error->message().toStdString();
  }
  // The condition never holds, so this just lets 100 ms pass. A late request gets time to arrive
  // before the list is checked; checking at once could miss it.
  test_support::waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// The address is refused before anything is sent. The message therefore asks for a valid address,
// there is no HTTP status, and the server sees no request.
TEST_F(VendorChatProviderTest, AKeyIsRefusedWithoutARequestWhereItMayNotGo) {
  OpenAiChatProvider provider(http_);
  const QUrl plain = server_.url(QStringLiteral("/v1"));
  // Only the scheme differs from an address where the server does listen, so the refusal can come
  // from nothing else.
  QUrl otherScheme = plain;
  otherScheme.setScheme(QStringLiteral("ftp"));
  const auto error = failureOf<AiChatException>(provider.complete(
      {.apiKey = QStringLiteral("k-123"), .baseUrl = otherScheme.toString(), .model = QStringLiteral("m"), .prompt = kPrompt}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), l10n::tr().enterValidApiUrlFirst());
  EXPECT_EQ(error->httpStatus(), std::nullopt);
  EXPECT_TRUE(server_.requests().isEmpty());
}

// One leading "models/" is removed, and what remains is encoded as a single path segment.
// "models/models/x" therefore becomes "models%2Fx", and "?" and "#" are encoded as well, so a
// model name cannot add path steps, a query or a fragment.
TEST_F(VendorChatProviderTest, GeminiModelStaysOneSegmentOfThePath) {
  server_.setHandler([](const RecordedRequest&) {
    return ScriptedResponse::ok(R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})");
  });
  // The host has a path of its own with a trailing slash. That path must stay in front, and the
  // slash must not be doubled.
  GeminiChatProvider provider(http_, server_.url(QStringLiteral("/proxy/")));
  const std::vector<std::pair<QString, QByteArray>> cases = {
      {QStringLiteral("gemini-2.0-flash"), "gemini-2.0-flash"},
      {QStringLiteral("models/gemini-2.0-flash"), "gemini-2.0-flash"},
      {QStringLiteral("models/models/x"), "models%2Fx"},
      {QStringLiteral("models/../admin"), "..%2Fadmin"},
      {QStringLiteral("tunedModels/t-1"), "tunedModels%2Ft-1"},
      {QStringLiteral("../../admin?x=1#f"), "..%2F..%2Fadmin%3Fx%3D1%23f"},
  };
  for (const auto& [model, segment] : cases) {
    awaitTask(provider.complete({.apiKey = QStringLiteral("k"), .model = model, .prompt = kPrompt}));
    // The recorded target is compared as sent, still encoded; comparing decoded paths would not
    // show whether a slash had been escaped.
    EXPECT_EQ(server_.requests().last().target.toStdString(), ("/proxy/v1beta/models/" + segment + ":generateContent").toStdString());
  }
}

// Without a base URL, or with a blank one, requests go to the host the client was built with, and
// "/v1" is added to it.
TEST_F(VendorChatProviderTest, TheOpenAiHostServesWhenThereIsNoBaseUrl) {
  server_.setHandler([](const RecordedRequest&) {
    // The content is empty on purpose: the failure message then shows the label, which is "OpenAI"
    // here and not "OpenAI-compatible API".
    return ScriptedResponse::ok(R"({"choices":[{"message":{"content":""}}]})");
  });
  OpenAiChatProvider provider(http_, server_.url(QString()));
  for (const std::optional<QString>& base : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
    const auto error = failureOf<AiChatException>(
        provider.complete({.apiKey = QStringLiteral("k"), .baseUrl = base, .model = QStringLiteral("m"), .prompt = kPrompt}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("OpenAI returned an empty response"));
    EXPECT_EQ(server_.requests().last().target, "/v1/chat/completions");
  }
}

TEST(OpenAiCompletionsUri, NormalisesTheBaseUrl) {
  const QUrl host(QStringLiteral("https://api.openai.com"));
  const std::vector<std::pair<std::optional<QString>, QString>> cases = {
      {std::nullopt, QStringLiteral("https://api.openai.com/v1/chat/completions")},
      {QStringLiteral(""), QStringLiteral("https://api.openai.com/v1/chat/completions")},
      {QStringLiteral(" \t "), QStringLiteral("https://api.openai.com/v1/chat/completions")},
      {QStringLiteral("  http://192.168.1.9:11434/v1/  "), QStringLiteral("http://192.168.1.9:11434/v1/chat/completions")},
      {QStringLiteral("http://h/v1//"), QStringLiteral("http://h/v1/chat/completions")},
      {QStringLiteral("http://h/v1/chat/completions"), QStringLiteral("http://h/v1/chat/completions")},
      {QStringLiteral("http://h/v1/chat/completions/"), QStringLiteral("http://h/v1/chat/completions")},
      {QStringLiteral("http://h"), QStringLiteral("http://h/chat/completions")},
  };
  for (const auto& [base, expected] : cases) {
    EXPECT_EQ(openaiCompletionsUri(base, host).toString(), expected) << base.value_or(QStringLiteral("<none>")).toStdString();
  }
  // A path in the host is kept, with "/v1" placed after it and a single slash between them.
  EXPECT_EQ(openaiCompletionsUri(std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:8/gw/"))).toString(),
            QStringLiteral("http://127.0.0.1:8/gw/v1/chat/completions"));
  // The bracket of the IPv6 address is never closed, so this cannot be parsed. The function throws
  // instead of falling back to the host.
  EXPECT_THROW(openaiCompletionsUri(QStringLiteral("http://[bad"), host), std::invalid_argument);
}

// A stored address is trimmed and used only if it is a full web address. Empty text, another
// scheme or a bare host name leave the default in place, so a bad setting does not stop the client
// from having a host.
TEST(AiApiHosts, StoredAddressesReplaceDefaultsOnlyWhenTheyAreWebAddresses) {
  test_support::InMemoryPreferenceStore store;
  // Nothing has been stored yet, so loading gives the built-in address.
  EXPECT_EQ(AiApiHosts::load(store).chatGpt, QUrl(QStringLiteral("https://chatgpt.com")));
  const std::vector<std::pair<QString, QUrl>> cases = {
      {QStringLiteral(" http://10.0.0.2:8080/proxy "), QUrl(QStringLiteral("http://10.0.0.2:8080/proxy"))},
      {QStringLiteral(""), AiApiHosts::defaults().anthropic},
      {QStringLiteral("file:///etc/passwd"), AiApiHosts::defaults().anthropic},
      {QStringLiteral("api.example.org"), AiApiHosts::defaults().anthropic},
  };
  for (const auto& [stored, expected] : cases) {
    // Each round overwrites the same key, and load() reads the store anew, so no earlier value is
    // left behind.
    store.setString(QString::fromLatin1(preference_keys::kAiAnthropicHost), stored);
    EXPECT_EQ(AiApiHosts::load(store).anthropic, expected) << stored.toStdString();
  }
  // The built-in addresses are written out here, so changing one by accident fails the test.
  const AiApiHosts defaults = AiApiHosts::defaults();
  EXPECT_EQ(defaults.openAi, QUrl(QStringLiteral("https://api.openai.com")));
  EXPECT_EQ(defaults.gemini, QUrl(QStringLiteral("https://generativelanguage.googleapis.com")));
}

}  // namespace
