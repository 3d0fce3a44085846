// The device-code sign-in, the refresh and the token requests of the ChatGPT sign-in against a loopback
// fake of the sign-in server: the bytes sent, the replies read, and every failure with its message.

#include "services/ai/chatgpt_oauth_client.h"

#include "l10n/l10n.h"
#include "services/ai/ai_request_error.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_pkce.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "services/net/http_client.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

using chatgpt_test::claims;
using chatgpt_test::jwt;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

// Each test queues scripted answers on a loopback server, runs one operation of the sign-in client
// and checks the result or exception along with the requests recorded. A refresh or a device-code
// start uses one answer; a poll uses one, and a second for the token exchange once the code is
// confirmed, so the queue order has to follow the calls. Failures come in two kinds: a
// ChatGptAuthException with a message and a dead flag, and an AiRequestError when no usable answer
// arrived. The fixture hands its fake clock to the client, so expiry times can be compared
// exactly.
const QByteArray kClientId = "app_Rt4wUqPz9JdLs2NcVh6KyBxG";

// The ordered type keeps the members as written, so the scripted body has a fixed byte order.
ScriptedResponse json(int status, const ordered_json& body) {
  ScriptedResponse response;
  response.status = status;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

// Unlike json(), this sets no Content-Type and sends the bytes untouched, which suits empty,
// broken and non-JSON bodies.
ScriptedResponse raw(int status, QByteArray body) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// The message of the ChatGptAuthException a task fails with, and its dead flag.
template <typename T>
std::pair<QString, bool> authFailure(QCoro::Task<T>&& task) {
  // Only ChatGptAuthException is caught. An exception of an unrelated type passes through and
  // fails the calling test as a whole.
  try {
    awaitTask(std::move(task));
  } catch (const ChatGptAuthException& error) {
    return {error.message(), error.dead()};
  }
  // ADD_FAILURE does not stop the test, so an empty message and a false flag are returned and the
  // caller's loop goes on to its next case.
  ADD_FAILURE() << "no ChatGptAuthException";
  return {};
}

class ChatGptOAuthClientTest : public ::testing::Test {
 protected:
  // The server must listen before options() asks for its address; a failed assertion here keeps
  // the test body from running.
  void SetUp() override { ASSERT_TRUE(server.listen()); }

  // Answered requests get a generous limit, which a loaded machine needs (300 ms ran out beside a
  // build); the case of a server that never answers sets a short one.
  ChatGptOAuthOptions options(std::chrono::milliseconds requestTimeout = std::chrono::seconds(10)) {
    ChatGptOAuthOptions options;
    options.settings.signInServer = server.url(QString());
    // The client shares the fixture's clock, so a test can work out the expiry from the same time
    // the client read.
    options.clock = clock;
    options.requestTimeout = requestTimeout;
    return options;
  }

  ChatGptOAuthClient client(std::chrono::milliseconds requestTimeout = std::chrono::seconds(10)) {
    // Each call builds a client with a network manager of its own, held by a shared pointer.
    return ChatGptOAuthClient(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), 1455,
                              options(requestTimeout));
  }

  // A good token reply for account "acc-1".
  ordered_json tokens() const {
    // A complete reply, from which tests erase or replace single members to get the broken ones.
    // The id_token carries no claims, so the account and its label can only come from the access
    // token. The lifetime is in seconds.
    return {{"access_token", jwt(claims("acc-1", "plus", "a@b")).toStdString()},
            {"refresh_token", "rt-new"},
            {"id_token", jwt(ordered_json::object()).toStdString()},
            {"expires_in", 600}};
  }

  QByteArray callbackAddress() const {
    // The form body carries this address percent-encoded, with each colon and slash escaped, so
    // the expected text needs the same encoding.
    return QUrl::toPercentEncoding(server.url(QStringLiteral("/deviceauth/callback")).toString());
  }

  FakeHttpServer server;
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>();
};

TEST_F(ChatGptOAuthClientTest, RefreshSendsTheFormAndReturnsTheNewSession) {
  server.enqueue(json(200, tokens()));
  auto oauth = client();
  const ChatGptSession session = awaitTask(oauth.refresh(QStringLiteral("rt old/1")));

  ASSERT_EQ(server.requests().size(), 1);
  const RecordedRequest& request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/oauth/token");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  // Form encoding turns the blank into a plus sign and the slash into %2F, so "rt old/1" travels
  // as "rt+old%2F1". The token in the test holds both characters to show this.
  EXPECT_EQ(request.body, "grant_type=refresh_token&refresh_token=rt+old%2F1&client_id=" + kClientId);
  EXPECT_EQ(session.refreshToken(), QStringLiteral("rt-new"));
  EXPECT_EQ(session.accountId(), QStringLiteral("acc-1"));
  // The label joins the address with the plan name, "plus" written as "Plus", inside full-width
  // brackets.
  EXPECT_EQ(session.accountLabel(), QStringLiteral("a@b（Plus）"));
  // The reply's 600 seconds become 600,000 ms on top of the clock's time.
  EXPECT_EQ(session.expiresAtMs(), clock->epochMs() + 600'000);
}

TEST_F(ChatGptOAuthClientTest, RefreshMarksOnlyARefusalDead) {
  ordered_json noRefresh = tokens();
  noRefresh.erase("refresh_token");
  ordered_json noAccount = tokens();
  // Valid in form but without claims, so the reply has all its members and still names no account.
  noAccount["access_token"] = jwt(ordered_json::object()).toStdString();
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString message;
    bool dead;
  };
  // Dead means that the stored refresh token is of no more use. The refusals 400 and 401, an
  // unfollowed redirect and a 200 without a usable session set it; 429, 500 and 503 do not, since
  // a later try may succeed. The status decides and not the body: the 503 that gives a reason
  // stays alive.
  const Case cases[] = {
      {"400 refused", json(400, {{"error", "invalid_grant"}}),
       l10n::tr().chatgptServerRefusal(l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("400")),
                                       QStringLiteral("invalid_grant")),
       true},
      {"401 refused", raw(401, {}), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("401")), true},
      {"redirect not followed", ScriptedResponse::redirect(302, server.url(QStringLiteral("/elsewhere"))),
       l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("302")), true},
      {"no refresh token", json(200, noRefresh), l10n::tr().chatgptTokenMissingFields(), true},
      {"no account", json(200, noAccount), l10n::tr().chatgptAccountNotFound(), true},
      {"not an object", raw(200, "[1]"), l10n::tr().chatgptTokenInvalid(), true},
      {"429 busy", raw(429, {}), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("429")), false},
      {"503 down", raw(503, "<html>down</html>"), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("503")), false},
      {"503 with a reason", json(503, {{"error", "temporarily_unavailable"}}),
       l10n::tr().chatgptServerRefusal(l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("503")),
                                       QStringLiteral("temporarily_unavailable")),
       false},
      {"500 failing", raw(500, {}), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("500")), false},
  };
  auto oauth = client();
  for (const Case& c : cases) {
    server.enqueue(c.answer);
    const auto [message, dead] = authFailure(oauth.refresh(QStringLiteral("rt")));
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(dead, c.dead) << c.name;
  }
  // The redirect case pointed at /elsewhere, so a client that followed it would have left that
  // target in the list.
  for (const RecordedRequest& request : server.requests()) EXPECT_EQ(request.target, "/oauth/token");
}

TEST_F(ChatGptOAuthClientTest, ARefusalCarriesTheServersReasonShortAndOnOneLine) {
  // The emoji takes two UTF-16 units, number 300 and 301. A cut after 300 units would split the
  // pair, so the expected text stops after the 299 letters and adds an ellipsis.
  const QString longDescription = QString(299, QLatin1Char('d')) + QStringLiteral("\U0001F600tail");
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString reason;  // empty: the message carries none
  };
  // The reason is built from "error" and "error_description" alone, joined by a colon and a blank
  // when both are text. Runs of control characters and blanks shrink to one blank: "a", tab, "b",
  // blank, bell, blank, "c" becomes "a b c". The code has a shorter limit than the description, so
  // 100 letters are cut to 64 and an ellipsis. Members that are not text, or have other names, add
  // nothing, which keeps token values out of the message.
  const Case cases[] = {
      {"error and description", json(400, {{"error", "invalid_grant"}, {"error_description", "Code expired"}}),
       QStringLiteral("invalid_grant: Code expired")},
      {"description only", json(401, {{"error_description", "Unknown client"}}), QStringLiteral("Unknown client")},
      {"line breaks and tabs become blanks", json(400, {{"error", "bad\r\nSet-Cookie: x"}, {"error_description", "a\tb \x07 c"}}),
       QStringLiteral("bad Set-Cookie: x: a b c")},
      {"cut at its limit, never inside a character", json(400, {{"error", "e"}, {"error_description", longDescription.toStdString()}}),
       QStringLiteral("e: ") + QString(299, QLatin1Char('d')) + QChar(0x2026)},
      {"an overlong code is cut too", json(400, {{"error", std::string(100, 'x')}}), QString(64, QLatin1Char('x')) + QChar(0x2026)},
      {"members that are not text", json(400, {{"error", 7}, {"error_description", {{"access_token", "at-secret"}}}}), {}},
      {"other members are never quoted", json(400, {{"access_token", "at-secret"}, {"message", "m"}}), {}},
      {"not JSON", raw(400, "error=invalid_grant"), {}},
      {"not an object", raw(400, R"(["invalid_grant"])"), {}},
  };
  auto oauth = client();
  // The members are the user code, the device id, the polling interval in seconds and the page
  // address; a poll here needs no page address.
  const ChatGptDeviceCode code{QStringLiteral("U"), QStringLiteral("D"), 5, {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString status = QString::number(c.answer.status);
    const auto withReason = [&](const QString& failure) {
      return c.reason.isEmpty() ? failure : l10n::tr().chatgptServerRefusal(failure, c.reason);
    };
    // The refresh, the device-code poll and the exchange of a confirmed device code.
    server.enqueue(c.answer);
    // Only the message is compared, because the dead flag differs between a refresh and an
    // exchange given the same refusal.
    EXPECT_EQ(authFailure(oauth.refresh(QStringLiteral("rt"))).first,
              withReason(l10n::tr().chatgptTokenExchangeFailed(status)));
    server.enqueue(c.answer);
    EXPECT_EQ(authFailure(oauth.pollDeviceCodeOnce(code)).first, withReason(l10n::tr().deviceCodeVerifyFailed(status)));
    // The poll takes this confirmation first and then meets the refusal at the token endpoint, so
    // the two answers must be queued in this order.
    server.enqueue(json(200, {{"authorization_code", "c"}, {"code_verifier", "v"}}));
    server.enqueue(c.answer);
    const QString exchange = authFailure(oauth.pollDeviceCodeOnce(code)).first;
    EXPECT_EQ(exchange, withReason(l10n::tr().chatgptTokenExchangeFailed(status)));
    // Two cases put "at-secret" into the body, and it must not come back in the message.
    EXPECT_FALSE(exchange.contains(QStringLiteral("secret")));
  }
}

TEST_F(ChatGptOAuthClientTest, RequestsWithoutAUsableAnswerAreNotRefusals) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    bool timedOut;
  };
  ScriptedResponse silent;
  silent.noAnswer = true;
  // Two shifted left by 20 is 2,097,152 bytes, a body of 2 MiB that goes over the client's size
  // limit.
  ScriptedResponse huge = raw(200, QByteArray(2 << 20, ' '));
  const Case cases[] = {
      {"truncated JSON holding a token", raw(200, R"({"access_token":"secret-part)"), false},
      {"no answer within the limit", silent, true},
      {"answer too large", huge, false},
  };
  for (const Case& c : cases) {
    server.enqueue(c.answer);
    // Only the silent server gets the short limit; the other two cases have to fail for their own
    // reason and not because time ran out.
    auto oauth = c.timedOut ? client(std::chrono::milliseconds(300)) : client();
    try {
      awaitTask(oauth.refresh(QStringLiteral("rt")));
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const AiRequestError& error) {
      // A JSON parser's error text can quote the input it stopped at, so the fragment of the token
      // must not show up in what().
      EXPECT_FALSE(QByteArray(error.what()).contains("secret")) << c.name;
      // The time-out is a subclass of the request error, so the cast tells whether this failure
      // was one, and it must be one in the silent case alone.
      EXPECT_EQ(dynamic_cast<const AiTimeoutError*>(&error) != nullptr, c.timedOut) << c.name;
    }
  }
}

TEST_F(ChatGptOAuthClientTest, NoConnectionIsARequestError) {
  ChatGptOAuthOptions closed = options();
  {
    // The server lives just long enough to give out an address. It is destroyed at the end of the
    // block, before the client sends anything, so the requests find nobody there.
    FakeHttpServer gone;
    ASSERT_TRUE(gone.listen());
    closed.settings.signInServer = gone.url(QString());
  }
  ChatGptOAuthClient oauth(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), 1455, closed);
  EXPECT_THROW(awaitTask(oauth.refresh(QStringLiteral("rt"))), AiRequestError);
  EXPECT_THROW(awaitTask(oauth.pollDeviceCodeOnce({QStringLiteral("U"), QStringLiteral("D"), 5, {}})), AiRequestError);
}

TEST_F(ChatGptOAuthClientTest, AnOperationOutlivesItsClient) {
  server.enqueue(json(200, tokens()));
  // The lambda is a plain function that returns the task, and its local client is destroyed on
  // return, before the task is awaited. The task must therefore hold everything it still needs and
  // must not reach back into the client.
  QCoro::Task<ChatGptSession> refreshing = [this] {
    auto oauth = client();
    return oauth.refresh(QStringLiteral("rt"));
  }();
  EXPECT_EQ(awaitTask(std::move(refreshing)).accountId(), QStringLiteral("acc-1"));
}

TEST_F(ChatGptOAuthClientTest, ASignInServerWithoutHttpsGetsNothing) {
  ChatGptOAuthOptions plain = options();
  // The .example ending is reserved, so the name belongs to no real server. Both operations must
  // fail with a request error, not with a refusal by the server.
  plain.settings.signInServer = QUrl(QStringLiteral("http://sign-in.example"));
  ChatGptOAuthClient oauth(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), 1455, plain);
  EXPECT_THROW(awaitTask(oauth.refresh(QStringLiteral("rt"))), AiRequestError);
  EXPECT_THROW(awaitTask(oauth.startDeviceCode()), AiRequestError);
}

TEST_F(ChatGptOAuthClientTest, DeviceCodeRequestSendsTheClientAndReadsTheCode) {
  server.enqueue(json(200, {{"user_code", "ABCD-1234"}, {"device_auth_id", "dev-1"}, {"interval", "7"}}));
  auto oauth = client();
  const ChatGptDeviceCode code = awaitTask(oauth.startDeviceCode());

  ASSERT_EQ(server.requests().size(), 1);
  const RecordedRequest& request = server.requests()[0];
  EXPECT_EQ(request.target, "/api/accounts/deviceauth/usercode");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.body, R"({"client_id":")" + kClientId + R"("})");
  // The interval came as the text "7" and is read as a number. The page address is not in the
  // reply: it is the sign-in server's own address with /codex/device added.
  EXPECT_EQ(code, (ChatGptDeviceCode{QStringLiteral("ABCD-1234"), QStringLiteral("dev-1"), 7,
                                     server.url(QStringLiteral("/codex/device"))}));
}

TEST_F(ChatGptOAuthClientTest, DeviceCodeIntervalAndUserCodeSpellings) {
  struct Case {
    const char* name;
    ordered_json reply;
    int interval;
  };
  // Whole numbers count, written as a number or as text, and values below one are raised to one
  // second so that polling cannot run without a pause. A fraction such as 2.5, other text or a
  // missing member gives the default of 5. The last case shows that "usercode" is accepted in
  // place of "user_code".
  const Case cases[] = {
      {"zero", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", 0}}, 1},
      {"negative", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", -3}}, 1},
      {"text", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", "7"}}, 7},
      {"number", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", 9}}, 9},
      {"fraction", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", 2.5}}, 5},
      {"not a number", {{"user_code", "U"}, {"device_auth_id", "D"}, {"interval", "x"}}, 5},
      {"missing", {{"user_code", "U"}, {"device_auth_id", "D"}}, 5},
      {"usercode spelling", {{"usercode", "U"}, {"device_auth_id", "D"}, {"interval", 3}}, 3},
  };
  auto oauth = client();
  for (const Case& c : cases) {
    server.enqueue(json(200, c.reply));
    const ChatGptDeviceCode code = awaitTask(oauth.startDeviceCode());
    EXPECT_EQ(code.intervalSeconds, c.interval) << c.name;
    EXPECT_EQ(code.userCode, QStringLiteral("U")) << c.name;
    EXPECT_EQ(code.deviceAuthId, QStringLiteral("D")) << c.name;
  }
}

TEST_F(ChatGptOAuthClientTest, DeviceCodeFailures) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString message;
  };
  // A 404 has a message of its own, while other statuses, the unfollowed redirect among them, are
  // named by number. A null user code counts as missing. None of these failures is dead, as no
  // stored session is involved.
  const Case cases[] = {
      {"404 not enabled", raw(404, {}), l10n::tr().deviceCodeNotAllowed()},
      {"500", raw(500, {}), l10n::tr().deviceCodeRequestFailedStatus(QStringLiteral("500"))},
      {"redirect", ScriptedResponse::redirect(307, server.url(QStringLiteral("/x"))),
       l10n::tr().deviceCodeRequestFailedStatus(QStringLiteral("307"))},
      {"no user code", json(200, {{"device_auth_id", "D"}}), l10n::tr().deviceCodeResponseInvalid()},
      {"null user code", json(200, {{"user_code", nullptr}, {"device_auth_id", "D"}}), l10n::tr().deviceCodeResponseInvalid()},
      {"no device id", json(200, {{"user_code", "U"}}), l10n::tr().deviceCodeResponseInvalid()},
      {"not JSON", raw(200, "<html>"), l10n::tr().deviceCodeResponseInvalid()},
      {"not an object", raw(200, "[]"), l10n::tr().deviceCodeResponseInvalid()},
  };
  auto oauth = client();
  for (const Case& c : cases) {
    server.enqueue(c.answer);
    const auto [message, dead] = authFailure(oauth.startDeviceCode());
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_FALSE(dead) << c.name;
  }
}

TEST_F(ChatGptOAuthClientTest, PollRedeemsTheConfirmedCodeAtTheTokenEndpoint) {
  server.enqueue(json(200, {{"authorization_code", "auth code"}, {"code_verifier", "ver-1"}}));
  server.enqueue(json(200, tokens()));
  auto oauth = client();
  const ChatGptDeviceCode code{QStringLiteral("ABCD-1234"), QStringLiteral("dev-1"), 5, {}};
  const std::optional<ChatGptSession> session = awaitTask(oauth.pollDeviceCodeOnce(code));

  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->accountId(), QStringLiteral("acc-1"));
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[0].target, "/api/accounts/deviceauth/token");
  EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
  EXPECT_EQ(server.requests()[0].body, R"({"device_auth_id":"dev-1","user_code":"ABCD-1234"})");
  EXPECT_EQ(server.requests()[1].target, "/oauth/token");
  // The verifier comes from the server's confirmation, not from the client, and the redirect
  // address is the callback path on the sign-in server. The blank in the code becomes a plus sign.
  EXPECT_EQ(server.requests()[1].body, "grant_type=authorization_code&code=auth+code&redirect_uri=" +
                                           callbackAddress() + "&client_id=" + kClientId + "&code_verifier=ver-1");
}

TEST_F(ChatGptOAuthClientTest, PollOutcomes) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString message;  // empty: nothing yet, no failure
  };
  // Both 403 and 404 mean that the user has not confirmed yet, even when the body names an error,
  // and give an empty optional. A 200 must carry a code that is not empty and a verifier, or the
  // poll fails.
  const Case cases[] = {
      {"403 pending", raw(403, {}), {}},
      {"404 pending", json(404, {{"error", "pending"}}), {}},
      {"500", raw(500, {}), l10n::tr().deviceCodeVerifyFailed(QStringLiteral("500"))},
      {"401", raw(401, {}), l10n::tr().deviceCodeVerifyFailed(QStringLiteral("401"))},
      {"no verifier", json(200, {{"authorization_code", "c"}}), l10n::tr().deviceCodeTokenInvalid()},
      {"empty code", json(200, {{"authorization_code", ""}, {"code_verifier", "v"}}), l10n::tr().deviceCodeTokenInvalid()},
      {"not JSON", raw(200, "ok"), l10n::tr().deviceCodeTokenInvalid()},
  };
  auto oauth = client();
  const ChatGptDeviceCode code{QStringLiteral("U"), QStringLiteral("D"), 5, {}};
  for (const Case& c : cases) {
    // The server keeps the requests of earlier cases, so each case checks the increase: exactly
    // one, because without a confirmed code there is nothing to exchange.
    const qsizetype before = server.requests().size();
    server.enqueue(c.answer);
    if (c.message.isEmpty()) {
      EXPECT_FALSE(awaitTask(oauth.pollDeviceCodeOnce(code)).has_value()) << c.name;
    } else {
      const auto [message, dead] = authFailure(oauth.pollDeviceCodeOnce(code));
      EXPECT_EQ(message, c.message) << c.name;
      EXPECT_FALSE(dead) << c.name;
    }
    EXPECT_EQ(server.requests().size(), before + 1) << c.name << ": no token request may follow";
  }
}

TEST_F(ChatGptOAuthClientTest, TokenExchangeFailuresOfAConfirmedDeviceCodeAreNotDead) {
  ordered_json noAccess = tokens();
  noAccess.erase("access_token");
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString message;
  };
  // The same faults mark a refresh as dead, but here there is no stored session to give up, so the
  // flag stays false. The middle body is valid JSON, a string where an object is needed.
  const Case cases[] = {
      {"refused", raw(400, {}), l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("400"))},
      {"not an object", raw(200, "\"tokens\""), l10n::tr().chatgptTokenInvalid()},
      {"no access token", json(200, noAccess), l10n::tr().chatgptTokenMissingFields()},
  };
  auto oauth = client();
  const ChatGptDeviceCode code{QStringLiteral("U"), QStringLiteral("D"), 5, {}};
  for (const Case& c : cases) {
    // The confirmation uses up the first answer, so the case's own answer reaches the exchange.
    server.enqueue(json(200, {{"authorization_code", "c"}, {"code_verifier", "v"}}));
    server.enqueue(c.answer);
    const auto [message, dead] = authFailure(oauth.pollDeviceCodeOnce(code));
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_FALSE(dead) << c.name;
  }
}

}  // namespace
