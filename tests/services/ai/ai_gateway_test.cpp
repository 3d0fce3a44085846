// The gateway through the real vendor clients, against loopback fakes of a vendor host, an
// OpenAI-compatible server, the ChatGPT backend and the sign-in server; settings and secrets in memory,
// pauses recorded instead of waited, the session's expiry counted on a hand-moved clock.

#include "services/ai/ai_gateway.h"

#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_client_fixture.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "support/fake_clock.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::InMemoryPreferenceStore;
using test_support::InMemorySecureStore;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

// Scripts answers in each vendor's wire format and drives AiGateway through them. A test saves a
// vendor, a model and a key or session in store, queues replies on the fake servers, runs the call
// through awaitTask or failureOf, and then checks the recorded requests, the recorded pauses and
// what is left in the store. Gateway and test share store, clock and sleeper, so a setting saved
// after the gateway was built still counts for its next call. Replies have to be in place before
// the call that uses them, in the order of the expected requests.
ScriptedResponse json(int status, const ordered_json& body) {
  ScriptedResponse response;
  response.status = status;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

// The text is set in the parsed tree instead of being spliced into the literal, so dump() escapes
// any quotes or line breaks in it.
ScriptedResponse openAiReply(const std::string& text) {
  ordered_json body = ordered_json::parse(R"({"choices":[{"message":{"content":""}}]})");
  body["choices"][0]["message"]["content"] = text;
  return json(200, body);
}

// A stream of one text delta and the [DONE] mark, each event closed by a blank line as server-sent
// events require. The text is spliced into the JSON unescaped, so it must hold no quote, backslash
// or line break.
ScriptedResponse backendReply(const QByteArray& text) {
  ScriptedResponse response = ScriptedResponse::ok("data: {\"type\":\"response.output_text.delta\",\"delta\":\"" +
                                                   text + "\"}\n\ndata: [DONE]\n\n");
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
  return response;
}

// A picture comes as a finished output item, not as text deltas. Base64 has no characters that
// JSON must escape, so it can be spliced in as it is.
ScriptedResponse pictureReply(const QByteArray& base64) {
  ScriptedResponse response = ScriptedResponse::ok(
      "data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"image_generation_call\",\"result\":\"" +
      base64 + "\"}}\n\ndata: [DONE]\n\n");
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
  return response;
}

// With no reply to read, the client's own limit decides when the request fails; the short limits
// in options() keep tests that use this quick.
ScriptedResponse noAnswer() {
  ScriptedResponse response;
  response.noAnswer = true;
  return response;
}

// The last argument turns parse exceptions off, so a body that is not JSON gives a discarded value
// here instead of throwing.
ordered_json bodyOf(const RecordedRequest& request) {
  return ordered_json::parse(request.body.constData(), request.body.constData() + request.body.size(), nullptr, false);
}

// The order of the members matters: store is built from secure and preferences, and sleeper from
// clock, so those must be declared first. gateway comes last and is therefore destroyed first,
// while the stores and servers it was set up with still exist. secure and preferences stay
// reachable beside store so that a test can write raw values past it or look at what it left
// behind.
class AiGatewayTest : public test_support::AiClientTest {
 protected:
  void SetUp() override {
    AiClientTest::SetUp();  // server_ is the vendor host of OpenAI, Anthropic and Gemini
    ASSERT_TRUE(compat.listen());
    ASSERT_TRUE(backend.listen());
    ASSERT_TRUE(signIn.listen());
    // options() takes the URLs of the fake servers, so they are all made to listen before the
    // gateway is built.
    gateway = std::make_unique<AiGateway>(store, options());
  }

  // Gives a fresh set on each call, so a test can change one field and build a second gateway on
  // the same store, clock and sleeper. Pauses between attempts go to the sleeper, but the limits
  // below run in real time: 300 ms where tests let a chat request go unanswered, 2 s for pictures
  // and sign-in requests.
  AiGatewayOptions options() {
    AiGatewayOptions options;
    // Three vendors share one server, so tests tell their requests apart by path and key header.
    // compat is not among the hosts, because its address reaches the gateway as the base URL.
    options.hosts = {server_.url(QString()), server_.url(QString()), server_.url(QString()), backend.url(QString())};
    options.signIn.signInServer = signIn.url(QString());
    options.clock = clock;
    options.sleeper = sleeper;
    options.vendorChat.timeout = 300ms;
    options.subscription.headTimeout = 300ms;
    options.subscription.idleTimeout = 300ms;
    options.image.headTimeout = 2s;
    options.image.bodyTimeout = 2s;
    options.signInRequestTimeout = 2s;
    return options;
  }

  // Also selects the vendor that the next complete() goes to, not just the model saved for it.
  void choose(AiVendor vendor, const QString& model) { awaitTask(store->saveVendorModel(vendor, model)); }
  void storeKey(AiVendor vendor, const QString& key) { awaitTask(store->saveApiKey(vendor, key)); }

  // A stored session of account "acc-1" that expires `in` from the clock's now.
  ChatGptSession storeSession(std::chrono::milliseconds in, const QString& refreshToken = QStringLiteral("rt-1")) {
    // Expiry is an absolute time on the fake clock: 59s gives epochMs() + 59000. The fixed access
    // token at-1 lets a test recognise a request sent before any refresh by its "Bearer at-1"
    // header.
    const ChatGptSession session(QStringLiteral("at-1"), refreshToken, clock->epochMs() + in.count(),
                                 QStringLiteral("acc-1"), QStringLiteral("a@b.c"), QStringLiteral("plus"));
    awaitTask(store->saveChatGptSession(session));
    return session;
  }

  // The sign-in server's answer to a refresh: a new access token for account "acc-1" (freshAccessToken),
  // refresh token `refresh`, valid for an hour.
  static ScriptedResponse tokenReply(const std::string& refresh) {
    return json(200, {{"access_token", chatgpt_test::jwt(chatgpt_test::claims("acc-1")).toStdString()},
                      {"refresh_token", refresh},
                      {"expires_in", 3600}});
  }
  // Builds the token from the same claims as tokenReply, and header comparisons hold only while
  // both give the same text. A change to the claims in one place must be made in the other.
  static QByteArray freshAccessToken() { return chatgpt_test::jwt(chatgpt_test::claims("acc-1")).toUtf8(); }

  std::optional<ChatGptSession> storedSession() { return awaitTask(store->readChatGptSession()); }

  // Adds up all four servers, so a request that went to the wrong host is noticed as well.
  qsizetype requestCount() const {
    return server_.requests().size() + compat.requests().size() + backend.requests().size() + signIn.requests().size();
  }

  FakeHttpServer compat;
  FakeHttpServer backend;
  FakeHttpServer signIn;
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<AiSettingsStore> store = std::make_shared<AiSettingsStore>(secure, preferences);
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>();
  std::shared_ptr<test_support::RecordingSleeper> sleeper = std::make_shared<test_support::RecordingSleeper>(clock);
  std::unique_ptr<AiGateway> gateway;
};

// The expected message shows which condition is checked first when several fail. ChatGPT asks for
// the session before the model, the compatible server for the URL before the model, and OpenAI for
// the model before the key. The Gemini row has a base URL and a session, and neither makes up for
// its missing key.
TEST_F(AiGatewayTest, SettingsThatDoNotAllowARequestFailBeforeAnyTraffic) {
  struct Case {
    const char* name;
    AiVendor vendor;
    QString model;
    QString baseUrl;
    bool withKey;
    bool withSession;
    QString message;
  };
  // Nothing is expected to connect to this address; it only has to count as a base URL that is
  // filled in.
  const QString url = QStringLiteral("http://127.0.0.1:1/v1");
  const Case cases[] = {
      {"openai without key", AiVendor::openai, "gpt-4o", "", false, false, l10n::tr().aiKeyMissing()},
      {"gemini without key", AiVendor::gemini, "gemini-2.0-flash", url, false, true, l10n::tr().aiKeyMissing()},
      {"anthropic without key", AiVendor::anthropic, "claude", "", false, false, l10n::tr().aiKeyMissing()},
      {"chatgpt without session", AiVendor::chatgptSubscription, "gpt-5.5", "", true, false,
       l10n::tr().chatgptNotSignedInGoSettings()},
      {"chatgpt session before model", AiVendor::chatgptSubscription, " ", "", false, false,
       l10n::tr().chatgptNotSignedInGoSettings()},
      {"compatible URL before model", AiVendor::openaiCompatible, " ", " ", true, false, l10n::tr().apiUrlMissing()},
      {"compatible blank model", AiVendor::openaiCompatible, " \t", url, false, false, l10n::tr().modelMissing()},
      {"model before key", AiVendor::openai, " ", "", false, false, l10n::tr().modelMissing()},
      {"chatgpt blank model", AiVendor::chatgptSubscription, " ", "", false, true, l10n::tr().modelMissing()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store outlives each row, so key, base URL and session are set or cleared anew every
    // time. Otherwise a session saved by the Gemini row would still be there for the ChatGPT rows
    // that need none.
    awaitTask(store->saveApiKey(c.vendor, c.withKey ? QStringLiteral("sk-1") : QString()));
    awaitTask(store->saveBaseUrl(c.baseUrl));
    if (c.withSession) {
      // An hour is far beyond the one-minute limit for refreshing, so the row cannot fail, or send
      // traffic, because of a refresh.
      storeSession(1h);
    } else {
      awaitTask(store->clearChatGptSession());
    }
    choose(c.vendor, c.model);

    const auto error = failureOf<AiKeyMissingException>(gateway->complete(QStringLiteral("hi")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(requestCount(), 0);
  }
  EXPECT_EQ(AiKeyMissingException().message(), l10n::tr().aiKeyMissing());
}

// Each scripted text is "from " plus the vendor's name, so the reply proves that the right client
// parsed the right format, while the path and key header prove what was sent.
TEST_F(AiGatewayTest, EachVendorGoesToItsOwnClientWithItsKey) {
  struct Case {
    AiVendor vendor;
    QByteArray target;
    QByteArray keyHeader;
    QByteArray keyValue;
    ScriptedResponse reply;
  };
  const Case cases[] = {
      {AiVendor::openai, "/v1/chat/completions", "Authorization", "Bearer sk-o", openAiReply("from openai")},
      {AiVendor::gemini, "/v1beta/models/m-1:generateContent", "x-goog-api-key", "sk-g",
       json(200, ordered_json::parse(R"({"candidates":[{"content":{"parts":[{"text":"from gemini"}]}}]})"))},
      {AiVendor::anthropic, "/v1/messages", "x-api-key", "sk-a",
       json(200, ordered_json::parse(R"({"content":[{"type":"text","text":"from anthropic"}]})"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(aiVendorName(c.vendor).toStdString());
    choose(c.vendor, QStringLiteral("m-1"));
    // Derives the stored key from the expected header value. In "Bearer sk-o" the last space is at
    // index 6, so mid(7) gives sk-o; "sk-g" has no space, so -1 + 1 = 0 keeps the whole text.
    storeKey(c.vendor, QString::fromUtf8(c.keyValue.mid(c.keyValue.lastIndexOf(' ') + 1)));
    server_.enqueue(c.reply);
    // The server keeps its requests from earlier rows, so only the growth from here on belongs to
    // this row.
    const qsizetype before = server_.requests().size();

    const QString reply = awaitTask(gateway->complete(QStringLiteral("hello"), true));

    EXPECT_EQ(reply, QStringLiteral("from ") + aiVendorName(c.vendor));
    ASSERT_EQ(server_.requests().size(), before + 1);
    EXPECT_EQ(server_.requests().last().target, c.target);
    EXPECT_EQ(server_.requests().last().header(c.keyHeader), c.keyValue);
  }
  EXPECT_TRUE(compat.requests().isEmpty());
  // Each vendor answered at the first attempt, so no pause between attempts was asked for.
  EXPECT_TRUE(sleeper->pauses.empty());
}

TEST_F(AiGatewayTest, TheBaseUrlIsUsedOnlyForTheCompatibleServer) {
  awaitTask(store->saveBaseUrl(compat.url(QStringLiteral("/v1")).toString()));

  // A home server without a key: no Authorization at all.
  choose(AiVendor::openaiCompatible, QStringLiteral("llama3.1"));
  compat.enqueue(openAiReply("local"));
  EXPECT_EQ(awaitTask(gateway->complete(QStringLiteral("hi"))), QStringLiteral("local"));
  ASSERT_EQ(compat.requests().size(), 1);
  EXPECT_EQ(compat.requests()[0].target, "/v1/chat/completions");
  EXPECT_FALSE(compat.requests()[0].hasHeader("Authorization"));
  // The model name goes out as saved, with its dot and version.
  EXPECT_EQ(bodyOf(compat.requests()[0])["model"], "llama3.1");

  // The URL stays saved, but OpenAI itself means the public API.
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  storeKey(AiVendor::openai, QStringLiteral("sk-o"));
  server_.enqueue(openAiReply("public"));
  EXPECT_EQ(awaitTask(gateway->complete(QStringLiteral("hi"))), QStringLiteral("public"));
  EXPECT_EQ(compat.requests().size(), 1);
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(server_.requests()[0].header("Authorization"), "Bearer sk-o");

  // completeWith likewise drops a base URL handed to another vendor.
  server_.enqueue(openAiReply("direct"));
  // Key and model come in as arguments here, so the header must show sk-typed although sk-o is
  // still stored for OpenAI.
  EXPECT_EQ(
      awaitTask(gateway->completeWith(QStringLiteral("sk-typed"), QStringLiteral("gpt-4o"), QStringLiteral("hi"),
                                      AiVendor::openai, {.baseUrl = compat.url(QStringLiteral("/v1")).toString()})),
      QStringLiteral("direct"));
  EXPECT_EQ(compat.requests().size(), 1);
  EXPECT_EQ(server_.requests().last().header("Authorization"), "Bearer sk-typed");
}

// A line break inside a header value would end that header and let the rest pass as another one.
// The gateway therefore refuses the value before it sends anything, instead of stripping the
// character and sending a changed key.
TEST_F(AiGatewayTest, AKeyOrAccountThatWouldEndItsHeaderSendsNothing) {
  struct Case {
    const char* name;
    AiVendor vendor;
    QString key;
    std::optional<QString> accountId;
    QString message;
  };
  // The rows cover CR, LF, both together and the control character 0x7f, where the hyphen ends the
  // hex escape. A bad account id has its own message, because the token beside it is fine and
  // asking for another key would mislead the user.
  const Case cases[] = {
      {"openai key with a line break", AiVendor::openai, QStringLiteral("sk-1\r\nX-Injected: 1"), std::nullopt,
       l10n::tr().enterApiKeyFirst()},
      {"gemini key with a line feed", AiVendor::gemini, QStringLiteral("sk-1\nx"), std::nullopt, l10n::tr().enterApiKeyFirst()},
      {"anthropic key with another control", AiVendor::anthropic, QStringLiteral("sk\x7f-1"), std::nullopt,
       l10n::tr().enterApiKeyFirst()},
      {"compatible key", AiVendor::openaiCompatible, QStringLiteral("k\r1"), std::nullopt, l10n::tr().enterApiKeyFirst()},
      {"chatgpt token", AiVendor::chatgptSubscription, QStringLiteral("at\r\nX: 1"), QStringLiteral("acc-1"),
       l10n::tr().enterApiKeyFirst()},
      {"chatgpt account", AiVendor::chatgptSubscription, QStringLiteral("at-1"), QStringLiteral("acc\r\nX-Injected: 1"),
       l10n::tr().chatgptAccountNotFound()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // completeWith takes its values straight from the caller, so this check has to work without
    // any filtering by the store. The base URL is usable in each row, which leaves the key or the
    // account as the only reason to refuse.
    const auto error = failureOf<AiKeyMissingException>(
        gateway->completeWith(c.key, QStringLiteral("m"), QStringLiteral("hi"), c.vendor,
                              {.accountId = c.accountId, .baseUrl = compat.url(QStringLiteral("/v1")).toString()}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
  EXPECT_EQ(requestCount(), 0);
}

TEST_F(AiGatewayTest, StoredValuesThatCannotBeSentAsTheyAreCountAsMissing) {
  // Written by hand, as an earlier release or another program could have left them.
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  // This write goes past saveApiKey, so the reading side alone has to reject the value. The result
  // is the message for a missing key, unlike completeWith, which answers a similar key with
  // enterApiKeyFirst().
  awaitTask(secure->write(AiSettingsStore::apiKeyKey(AiVendor::openai), QStringLiteral("sk-1\r\nX-Injected: 1")));
  auto error = failureOf<AiKeyMissingException>(gateway->complete(QStringLiteral("hi")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), l10n::tr().aiKeyMissing());

  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  // Starts from a session that would work and changes one field, so only the account id can cause
  // the refusal. The raw write below then replaces the session that storeSession saved.
  ordered_json session = storeSession(1h).toJson();
  session["accountId"] = "acc-1\r\nX-Injected: 1";
  awaitTask(secure->write(AiSettingsStore::chatGptSessionKey(), QString::fromStdString(session.dump())));
  error = failureOf<AiKeyMissingException>(gateway->complete(QStringLiteral("hi")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), l10n::tr().chatgptNotSignedInGoSettings());

  // A base URL holding a user name and password goes nowhere, with or without a key.
  choose(AiVendor::openaiCompatible, QStringLiteral("llama3.1"));
  QUrl withUser = compat.url(QStringLiteral("/v1"));
  withUser.setUserInfo(QStringLiteral("user:pw"));
  // Written to the preferences directly, so the user info is still in the URL when the gateway
  // reads it.
  preferences->setString(QLatin1String(preference_keys::kAiCompatBaseUrl), withUser.toString());
  // The two passes show that the refusal does not depend on a key: even without one, the address
  // carries a secret of its own. The URL is present but unusable, hence AiChatException and not
  // the exception for missing settings.
  for (const QString& key : {QString(), QStringLiteral("sk-c")}) {
    SCOPED_TRACE(key.toStdString());
    storeKey(AiVendor::openaiCompatible, key);
    const auto refused = failureOf<AiChatException>(gateway->complete(QStringLiteral("hi")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), l10n::tr().enterValidApiUrlFirst());
  }
  EXPECT_EQ(requestCount(), 0);
}

// A call has three attempts, with 400 ms after the first failure and 800 ms after the second. No
// pause follows the third, so three time-outs give three requests but only two pauses, and the
// last failure is then reported.
TEST_F(AiGatewayTest, FailuresWithoutAnAnswerAreTriedThreeTimes) {
  struct Case {
    const char* name;
    std::vector<ScriptedResponse> answers;
    std::optional<QString> reply;
    std::vector<std::chrono::milliseconds> pauses;
  };
  // A successful status with a body that cannot be read counts as no answer and is tried again,
  // just like a time-out.
  ScriptedResponse notJson = ScriptedResponse::ok("<html>busy</html>");
  const Case cases[] = {
      {"time-out, time-out, reply",
       {noAnswer(), noAnswer(), openAiReply("third")},
       QStringLiteral("third"),
       {400ms, 800ms}},
      {"unreadable, reply", {notJson, openAiReply("second")}, QStringLiteral("second"), {400ms}},
      {"three time-outs", {noAnswer(), noAnswer(), noAnswer()}, std::nullopt, {400ms, 800ms}},
  };
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  storeKey(AiVendor::openai, QStringLiteral("sk-o"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sleeper->pauses.clear();
    // A server for each row lets requests be counted from zero and keeps unused replies or late
    // requests of one row out of the next.
    FakeHttpServer host;
    ASSERT_TRUE(host.listen());
    for (const ScriptedResponse& answer : c.answers) host.enqueue(answer);
    // Only the OpenAI host differs from the shared options. The row's gateway still records into
    // the common sleeper, which is why the pauses are cleared at the top of the loop.
    AiGatewayOptions caseOptions = options();
    caseOptions.hosts.openAi = host.url(QString());
    AiGateway caseGateway(store, caseOptions);

    if (c.reply) {
      EXPECT_EQ(awaitTask(caseGateway.complete(QStringLiteral("hi"))), *c.reply);
    } else {
      const auto error = failureOf<AiChatException>(caseGateway.complete(QStringLiteral("hi")));
      ASSERT_TRUE(error);
      // With an empty detail the localized text is just its fixed beginning. The real message has
      // to start with that and, by the size check below, be longer.
      EXPECT_TRUE(error->message().startsWith(l10n::tr().aiConnectionFailed(QString())))
          << error->message().toStdString();
      EXPECT_GT(error->message().size(), l10n::tr().aiConnectionFailed(QString()).size());  // names the last error
      // There is no status to report, since none of the three attempts got an HTTP answer.
      EXPECT_EQ(error->httpStatus(), std::nullopt);
    }
    EXPECT_EQ(host.requests().size(), static_cast<qsizetype>(c.answers.size()));
    EXPECT_EQ(sleeper->pauses, c.pauses);
  }
}

// An error status is an answer, so it is final at the first attempt, even for 429 and 500, which
// many clients would retry. The stored ChatGPT session is there for the 401 rows: a refused API
// key must not set off a token refresh, so the sign-in server hears nothing and rt-1 stays.
TEST_F(AiGatewayTest, AVendorsRefusalIsNotRetried) {
  struct Case {
    AiVendor vendor;
    int status;
  };
  const Case cases[] = {
      {AiVendor::gemini, 401}, {AiVendor::anthropic, 401}, {AiVendor::openai, 429}, {AiVendor::openai, 500}};
  storeSession(1h);
  for (const Case& c : cases) {
    SCOPED_TRACE(aiVendorName(c.vendor).toStdString() + " " + std::to_string(c.status));
    choose(c.vendor, QStringLiteral("m-1"));
    storeKey(c.vendor, QStringLiteral("sk-1"));
    server_.enqueue(json(c.status, ordered_json::parse(R"({"error":{"message":"no"}})")));
    // Counted before the call, because the fake server is shared by all rows.
    const qsizetype before = server_.requests().size();

    const auto error = failureOf<AiChatException>(gateway->complete(QStringLiteral("hi")));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatus(), c.status);
    EXPECT_EQ(server_.requests().size(), before + 1);
  }
  EXPECT_TRUE(sleeper->pauses.empty());
  EXPECT_TRUE(signIn.requests().isEmpty());
  EXPECT_EQ(storedSession()->refreshToken(), QStringLiteral("rt-1"));
}

// The 401 ends the first round at once, without a pause. The refresh then exchanges rt-1 for rt-2,
// and a new round begins: time-out, 400 ms pause, reply. That makes three backend requests, one
// sign-in request and one pause, and the pause is the first step of 400 ms because the count
// starts over.
TEST_F(AiGatewayTest, ABackend401RefreshesOnceSavesTheSessionAndSendsAgain) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  storeSession(1h);
  backend.enqueue(ScriptedResponse::withStatus(401));
  backend.enqueue(noAnswer());  // the second round has its three attempts again
  backend.enqueue(backendReply("after refresh"));
  signIn.enqueue(tokenReply("rt-2"));

  EXPECT_EQ(awaitTask(gateway->complete(QStringLiteral("hi"))), QStringLiteral("after refresh"));

  ASSERT_EQ(signIn.requests().size(), 1);
  EXPECT_TRUE(signIn.requests()[0].body.contains("refresh_token=rt-1"));
  ASSERT_EQ(backend.requests().size(), 3);
  EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer at-1");
  EXPECT_EQ(backend.requests()[0].header("chatgpt-account-id"), "acc-1");
  // Index 2 is the request that was answered; it must carry the token from the sign-in server's
  // reply, not the at-1 that the backend refused.
  EXPECT_EQ(backend.requests()[2].header("Authorization"), "Bearer " + freshAccessToken());
  EXPECT_EQ(sleeper->pauses, (std::vector<std::chrono::milliseconds>{400ms}));
  ASSERT_TRUE(storedSession());
  // The refresh token changes with the exchange, so the new one must be saved. Keeping rt-1 would
  // make the next refresh send a token that has already been used.
  EXPECT_EQ(storedSession()->refreshToken(), QStringLiteral("rt-2"));
}

// One call refreshes at most once because of a refused token. When the new token is refused too,
// the 401 goes to the caller; without that limit, a backend that refuses everything would keep the
// call refreshing and sending.
TEST_F(AiGatewayTest, ASecondBackend401Propagates) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  storeSession(1h);
  backend.enqueue(ScriptedResponse::withStatus(401));
  backend.enqueue(ScriptedResponse::withStatus(401));
  signIn.enqueue(tokenReply("rt-2"));

  const auto error = failureOf<AiChatException>(gateway->complete(QStringLiteral("hi")));

  ASSERT_TRUE(error);
  EXPECT_EQ(error->httpStatus(), 401);
  EXPECT_EQ(backend.requests().size(), 2);
  EXPECT_EQ(signIn.requests().size(), 1);
}

// The old rule read the status out of the localized message: a 400 whose detail held " 4010" looked like
// a refused token. Only the status counts.
TEST_F(AiGatewayTest, OnlyA401StatusCountsAsARefusedToken) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  storeSession(1h);
  // The detail holds both 4010 and a separate 401, so a search of the text could take this answer
  // for a refused token in more than one way.
  backend.enqueue(json(400, ordered_json::parse(R"({"detail":"quota 4010 401： exceeded"})")));

  const auto error = failureOf<AiChatException>(gateway->complete(QStringLiteral("hi")));

  ASSERT_TRUE(error);
  EXPECT_EQ(error->httpStatus(), 400);
  // Makes sure the misleading digits really reached the message; if the detail were dropped, the
  // test would pass without proving anything.
  EXPECT_TRUE(error->message().contains(QStringLiteral(" 4010"))) << error->message().toStdString();
  EXPECT_EQ(backend.requests().size(), 1);
  EXPECT_TRUE(signIn.requests().isEmpty());
}

// The two rows lie one second either side of the limit. With 59 s left the refresh comes first and
// the backend sees only the new token; with 61 s left at-1 is still used and the sign-in server is
// not asked. The clock is moved by hand, so the time the test takes cannot push the second row
// over the limit.
TEST_F(AiGatewayTest, ASessionDueWithinAMinuteIsRefreshedFirst) {
  struct Case {
    std::chrono::milliseconds expiresIn;
    bool refreshed;
  };
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  for (const Case& c : {Case{59s, true}, Case{61s, false}}) {
    SCOPED_TRACE(c.expiresIn.count());
    storeSession(c.expiresIn);
    // Token requests of the first row stay on record, so the second row compares against the count
    // so far.
    const qsizetype tokenRequests = signIn.requests().size();
    if (c.refreshed) signIn.enqueue(tokenReply("rt-2"));
    backend.enqueue(backendReply("ok"));

    EXPECT_EQ(awaitTask(gateway->complete(QStringLiteral("hi"))), QStringLiteral("ok"));

    EXPECT_EQ(signIn.requests().size(), tokenRequests + (c.refreshed ? 1 : 0));
    EXPECT_EQ(backend.requests().last().header("Authorization"),
              c.refreshed ? "Bearer " + freshAccessToken() : QByteArray("Bearer at-1"));
    EXPECT_EQ(storedSession()->refreshToken(), c.refreshed ? QStringLiteral("rt-2") : QStringLiteral("rt-1"));
  }
}

// What counts is whether the sign-in server gave a verdict on the refresh token. A refusal makes
// the session useless, so it is deleted; a 503 or silence says nothing about the token, and
// deleting the session then would sign the user out over a passing fault.
TEST_F(AiGatewayTest, ARefusedRefreshSignsOutWhileAFailingServerKeepsTheSession) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));

  // Refused: the session is deleted and the user is told to sign in again.
  storeSession(10s);
  // In OAuth, invalid_grant means that the refresh token itself is no longer accepted, so trying
  // again with it cannot help.
  signIn.enqueue(json(400, ordered_json::parse(R"({"error":"invalid_grant"})")));
  const auto expired = failureOf<AiKeyMissingException>(gateway->complete(QStringLiteral("hi")));
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->message(), l10n::tr().chatgptSessionExpired());
  EXPECT_EQ(storedSession(), std::nullopt);
  // Looks at the raw entry, because readChatGptSession() returning nothing would not show whether
  // the data was deleted or merely found unreadable.
  EXPECT_FALSE(secure->entries().contains(QStringLiteral("ai_chatgpt_session")));
  EXPECT_FALSE(awaitTask(store->load()).chatgptSessionUsable());
  EXPECT_TRUE(backend.requests().isEmpty());

  // Not answered (503, or no answer at all): the failure passes as it is, the session stays.
  const ChatGptSession kept = storeSession(10s);
  // With 10 s left the refresh is due although the access token has not yet expired. When the
  // refresh fails the call fails as well; it does not fall back on the old token, as the empty
  // backend shows.
  signIn.enqueue(ScriptedResponse::withStatus(503));
  const auto busy = failureOf<ChatGptAuthException>(gateway->complete(QStringLiteral("hi")));
  ASSERT_TRUE(busy);
  // A failure that is not dead tells the caller that the session may still work later, which
  // matches its being kept.
  EXPECT_FALSE(busy->dead());
  EXPECT_EQ(busy->message(), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("503")));
  EXPECT_EQ(storedSession(), kept);

  signIn.enqueue(noAnswer());
  AiGatewayOptions impatient = options();
  // Waits 300 ms for the sign-in server instead of 2 s. This gateway uses the same store, so the
  // check that the session was kept still applies.
  impatient.signInRequestTimeout = 300ms;
  // The temporary gateway lives until the end of the full expression, and awaitTask is finished by
  // then.
  EXPECT_THROW(awaitTask(AiGateway(store, impatient).chatGptSession()), AiRequestError);
  EXPECT_EQ(storedSession(), kept);
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AiGatewayTest, ChatGptSessionRefreshesWhenDueAndAgainWhenForced) {
  EXPECT_EQ(failureOf<AiKeyMissingException>(gateway->chatGptSession())->message(),
            l10n::tr().chatgptNotSignedInGoSettings());

  const ChatGptSession fresh = storeSession(2h);
  // Two hours are left, so the unforced call returns the stored session unchanged and without
  // traffic.
  EXPECT_EQ(awaitTask(gateway->chatGptSession()), fresh);
  EXPECT_TRUE(signIn.requests().isEmpty());

  // Due and forced: one refresh for being due, a second one from the session it saved.
  storeSession(30s);
  // tokenReply is valid for an hour, so after the first exchange the session is no longer due, and
  // the second request can come only from the forced refresh.
  signIn.enqueue(tokenReply("rt-2"));
  signIn.enqueue(tokenReply("rt-3"));
  const ChatGptSession session = awaitTask(gateway->chatGptSession(true));
  ASSERT_EQ(signIn.requests().size(), 2);
  EXPECT_TRUE(signIn.requests()[0].body.contains("refresh_token=rt-1"));
  EXPECT_TRUE(signIn.requests()[1].body.contains("refresh_token=rt-2"));
  EXPECT_EQ(session.refreshToken(), QStringLiteral("rt-3"));
  // What is returned and what is saved must be the same session; otherwise the next call would
  // start from a refresh token that was already exchanged.
  EXPECT_EQ(storedSession(), session);
}

// Pictures are made by the ChatGPT backend alone, so they need the ChatGPT session even while
// another vendor is chosen for text, and the vendor host gets no request.
TEST_F(AiGatewayTest, ImagesUseTheChatGptSignInWhateverTheVendor) {
  struct Case {
    AiVendor vendor;
    QString storedModel;
    std::string sentModel;
  };
  storeSession(1h);
  // A Gemini model name means nothing to the ChatGPT backend, so gpt-5.5 is sent in its place.
  // With ChatGPT itself chosen, the stored model goes out as it is.
  for (const Case& c : {Case{AiVendor::gemini, "gemini-1.5-pro", "gpt-5.5"},
                        Case{AiVendor::chatgptSubscription, "gpt-5.6-sol", "gpt-5.6-sol"}}) {
    SCOPED_TRACE(c.sentModel);
    choose(c.vendor, c.storedModel);
    backend.enqueue(pictureReply("iVBORw0KGgo="));
    EXPECT_EQ(awaitTask(gateway->generateImage(QStringLiteral("a diagram"))), QStringLiteral("iVBORw0KGgo="));
    EXPECT_EQ(bodyOf(backend.requests().last())["model"], c.sentModel);
  }
  EXPECT_TRUE(server_.requests().isEmpty());

  // A refused token: one refresh, one more picture request with the new token.
  backend.enqueue(ScriptedResponse::withStatus(401));
  backend.enqueue(pictureReply("AAAA"));
  signIn.enqueue(tokenReply("rt-2"));
  EXPECT_EQ(awaitTask(gateway->generateImage(QStringLiteral("a diagram"))), QStringLiteral("AAAA"));
  // The first two pictures needed no token request, so this single one belongs to the refused
  // token.
  EXPECT_EQ(signIn.requests().size(), 1);
  EXPECT_EQ(backend.requests().last().header("Authorization"), "Bearer " + freshAccessToken());

  // Once signed out, the picture call fails with the sign-in message and not with the one for a
  // missing key.
  awaitTask(store->clearChatGptSession());
  EXPECT_EQ(failureOf<AiKeyMissingException>(gateway->generateImage(QStringLiteral("x")))->message(),
            l10n::tr().chatgptNotSignedInGoSettings());
}

// Two calls meeting a refused token at the same time share one refresh: the refresh token is sent once,
// and neither call sends the one the other has already exchanged.
TEST_F(AiGatewayTest, RefreshesThatMeetAreJoined) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  storeSession(1h);
  // Answers by the token instead of from a queue, because the requests of the two calls may arrive
  // in any order. Each request with the old token is refused, however late it comes.
  backend.setHandler([](const RecordedRequest& request) {
    return request.header("Authorization") == "Bearer at-1" ? ScriptedResponse::withStatus(401) : backendReply("fresh");
  });
  ScriptedResponse slowTokens = tokenReply("rt-2");
  slowTokens.delay = 300ms;    // both refused answers arrive while the refresh runs
  signIn.enqueue(slowTokens);  // a second refresh would find no answer and sign the user out

  // Both tasks are created before either is awaited. A QCoro task starts running when it is
  // created, so the two calls overlap; awaiting the first before creating the second would run
  // them one after the other and leave nothing to join.
  auto both = [](AiGateway& target) -> QCoro::Task<QStringList> {
    auto first = target.complete(QStringLiteral("one"));
    auto second = target.complete(QStringLiteral("two"));
    QStringList replies;
    replies.append(co_await std::move(first));
    replies.append(co_await std::move(second));
    co_return replies;
  };
  EXPECT_EQ(awaitTask(both(*gateway)), (QStringList{"fresh", "fresh"}));

  EXPECT_EQ(signIn.requests().size(), 1);
  // Each call is refused once with at-1 and answered once with the new token, which makes two
  // requests per call.
  EXPECT_EQ(backend.requests().size(), 4);
  EXPECT_EQ(storedSession()->refreshToken(), QStringLiteral("rt-2"));

  // The same for two calls that find the session due.
  storeSession(5s, QStringLiteral("rt-9"));
  slowTokens = tokenReply("rt-10");
  slowTokens.delay = 200ms;
  // Again a single reply for two callers. This time they meet before any backend request, in the
  // refresh for a session with 5 s left, and both must come back with rt-10.
  signIn.enqueue(slowTokens);
  auto sessions = [](AiGateway& target) -> QCoro::Task<QStringList> {
    auto first = target.chatGptSession();
    auto second = target.chatGptSession();
    QStringList tokens;
    tokens.append((co_await std::move(first)).refreshToken());
    tokens.append((co_await std::move(second)).refreshToken());
    co_return tokens;
  };
  EXPECT_EQ(awaitTask(sessions(*gateway)), (QStringList{"rt-10", "rt-10"}));
  // The count covers the whole test: one refresh for the refused token and one for the due
  // session.
  EXPECT_EQ(signIn.requests().size(), 2);
}

// Here the gateway comes from aiGatewayProvider and not from options(), so this covers the wiring:
// the host is taken from a preference, and the key and model from the overridden stores.
TEST_F(AiGatewayTest, TheProvidedGatewayReadsItsHostsFromThePreferences) {
  preferences->setString(QLatin1String(preference_keys::kAiOpenAiHost), server_.url(QString()).toString());
  // The casts turn the in-memory stores into pointers to their interfaces. Both are the very
  // objects that store wraps, so what choose and storeKey save below is what the provided gateway
  // reads.
  rx::ProviderContainer container({
      secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(secure)),
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
  });
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  storeKey(AiVendor::openai, QStringLiteral("sk-o"));
  server_.enqueue(openAiReply("provided"));

  EXPECT_EQ(awaitTask(container.read(aiGatewayProvider)->complete(QStringLiteral("hi"))), QStringLiteral("provided"));
  // The request reached the fake host, so the address from the preferences was used and not a
  // public one.
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(server_.requests()[0].header("Authorization"), "Bearer sk-o");
}

}  // namespace
