// The account service client against the loopback fake of the service: the reply envelope, the failures
// of the transport, the request each operation sends and the endpoint setting.

#include "core/language/current_locales.h"
#include "platform/platform_providers.h"
#include "services/account/account_endpoint.h"
#include "services/account/auth_service.h"
#include "services/ai/json_format_error.h"
#include "services/net/http_client.h"

#include "support/account_failure.h"
#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using nlohmann::ordered_json;
using test_support::AccountFailure;
using test_support::accountFailureOf;
using test_support::AccountMember;
using test_support::AccountRequest;
using test_support::awaitTask;
using test_support::deadAccountEndpoint;
using test_support::FakeAccountServer;
using test_support::FakeHttpServer;
using test_support::InMemoryPreferenceStore;
using test_support::LogCapture;
using test_support::ScriptedResponse;

const QString kGenericError = QStringLiteral("Something went wrong. Please try again later.");
const QString kTimeout = QStringLiteral("The connection timed out. Check your network and try again.");
const QString kUnreachable = QStringLiteral("Could not connect. Check your network and try again.");

QString badResponseText(int status) {
  return QStringLiteral("The server returned an unexpected response (%1). Please try again later.").arg(status);
}

class AuthServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCurrentAppLocale(AppLocale("en"));
    ASSERT_TRUE(server.listen());
  }
  void TearDown() override { setCurrentAppLocale(std::nullopt); }

  AuthService serviceAt(const QString& endpoint, std::chrono::milliseconds timeout = AuthService::kDefaultTimeout) {
    return AuthService(client, endpoint, timeout);
  }

  FakeAccountServer server;
  std::shared_ptr<QNetworkAccessManager> client{createHttpClient()};
};

TEST_F(AuthServiceTest, ReadsEveryReplyAsItsDataOrOneFailure) {
  ordered_json padded = ordered_json::object();
  padded["ok"] = true;
  padded["data"] = {{"pad", std::string(2 * 1024 * 1024, 'x')}};
  ScriptedResponse chunkedLarge = FakeAccountServer::json(padded);
  chunkedLarge.chunked = true;
  ScriptedResponse html = ScriptedResponse::withStatus(502);
  html.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
  html.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // A whole JSON reply, but shorter than announced: the connection broke.
  ScriptedResponse cutOff = FakeAccountServer::success({{"user", "x"}});
  cutOff.contentLength = cutOff.body.size() + 100;

  const struct Case {
    const char* name;
    ScriptedResponse reply;
    std::optional<ordered_json> data;
    std::optional<AccountFailure> failure;
  } cases[] = {
      {"ok without data", FakeAccountServer::json({{"ok", true}}), ordered_json::object(), {}},
      {"ok with a list", FakeAccountServer::json({{"ok", true}, {"data", {1, 2}}}), ordered_json::object(), {}},
      {"ok with text", FakeAccountServer::json({{"ok", true}, {"data", "done"}}), ordered_json::object(), {}},
      {"ok with null", FakeAccountServer::json({{"ok", true}, {"data", nullptr}}), ordered_json::object(), {}},
      {"ok at status 500", FakeAccountServer::success({{"a", 1}}, 500), ordered_json({{"a", 1}}), {}},
      {"refusal without fields", FakeAccountServer::json({{"ok", false}}), {}, AccountFailure{"error", kGenericError, 200}},
      {"no ok at all", FakeAccountServer::json({{"data", {{"a", 1}}}}), {}, AccountFailure{"error", kGenericError, 200}},
      {"ok as text", FakeAccountServer::json({{"ok", "true"}, {"data", {{"a", 1}}}}), {},
       AccountFailure{"error", kGenericError, 200}},
      {"ok as number", FakeAccountServer::json({{"ok", 1}}), {}, AccountFailure{"error", kGenericError, 200}},
      {"service's own refusal", FakeAccountServer::refusal(429, QStringLiteral("rate_limited"), QStringLiteral("Slow down.")),
       {}, AccountFailure{"rate_limited", "Slow down.", 429}},
      {"null fields", FakeAccountServer::json({{"ok", false}, {"error", nullptr}, {"message", nullptr}}, 400), {},
       AccountFailure{"error", kGenericError, 400}},
      {"HTML error page", html, {}, AccountFailure{"bad_response", badResponseText(502), 502}},
      {"JSON list", FakeAccountServer::json({1, 2}), {}, AccountFailure{"bad_response", badResponseText(200), 200}},
      {"JSON text", ScriptedResponse::ok("\"ok\""), {}, AccountFailure{"bad_response", badResponseText(200), 200}},
      {"empty body", ScriptedResponse::ok(""), {}, AccountFailure{"bad_response", badResponseText(200), 200}},
      {"bytes that are not UTF-8", ScriptedResponse::ok("{\"ok\":true,\"data\":{\"a\":\"\xff\xfe\"}}"), {},
       AccountFailure{"bad_response", badResponseText(200), 200}},
      {"2 MiB body", FakeAccountServer::json(padded), {}, AccountFailure{"bad_response", badResponseText(200), 200}},
      {"2 MiB body in chunks", chunkedLarge, {}, AccountFailure{"bad_response", badResponseText(200), 200}},
      {"body cut off", cutOff, {}, AccountFailure{"network", kUnreachable, 0}},
  };
  AuthService service = serviceAt(server.endpoint());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(QStringLiteral("me"), c.reply);
    if (c.data) {
      EXPECT_EQ(awaitTask(service.me(QStringLiteral("l-device-1"))), *c.data);
    } else {
      EXPECT_EQ(accountFailureOf(service.me(QStringLiteral("l-device-1"))), c.failure);
    }
  }
}

TEST_F(AuthServiceTest, AReplyJustUnderTheCapIsRead) {
  ordered_json data = {{"pad", std::string(1024 * 1024 - 64, 'y')}};
  server.script(QStringLiteral("me"), FakeAccountServer::success(data));
  AuthService service = serviceAt(server.endpoint());
  EXPECT_EQ(awaitTask(service.me(QStringLiteral("l-device-1"))), data);
}

TEST_F(AuthServiceTest, ARedirectIsNeverFollowedAndCountsAsAnUnreadableReply) {
  FakeHttpServer elsewhere;
  ASSERT_TRUE(elsewhere.listen());
  elsewhere.setHandler([](const auto&) { return FakeAccountServer::success({{"stolen", true}}); });
  AuthService service = serviceAt(server.endpoint());
  service.setToken(QStringLiteral("tok-redirect-7Qx"));

  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    server.script(QStringLiteral("me/delete"),
                  ScriptedResponse::redirect(status, elsewhere.url(QStringLiteral("/api/index.php?r=me/delete"))));
    EXPECT_EQ(accountFailureOf(service.deleteAccount(QStringLiteral("pw"))),
              (AccountFailure{"bad_response", badResponseText(status), status}));
  }
  EXPECT_EQ(server.requests(QStringLiteral("me/delete")).size(), 5);
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(AuthServiceTest, NoReplyIsANetworkFailure) {
  {
    SCOPED_TRACE("refused connection");
    const QString dead = deadAccountEndpoint();
    ASSERT_FALSE(dead.isEmpty());
    AuthService service = serviceAt(dead);
    EXPECT_EQ(accountFailureOf(service.login(QStringLiteral("l-1"), QStringLiteral("a@b.c"), QStringLiteral("p"), true)),
              (AccountFailure{"network", kUnreachable, 0}));
  }
  {
    SCOPED_TRACE("TLS handshake with a peer that speaks plain HTTP");
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
      while (QTcpSocket* socket = plain.nextPendingConnection()) {
        socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
      }
    });
    AuthService service = serviceAt(QStringLiteral("https://127.0.0.1:%1/api/index.php").arg(plain.serverPort()));
    EXPECT_EQ(accountFailureOf(service.me(QStringLiteral("l-1"))), (AccountFailure{"network", kUnreachable, 0}));
  }
  {
    SCOPED_TRACE("an answer later than the limit");
    ScriptedResponse late = FakeAccountServer::success({{"user", nullptr}});
    late.delay = std::chrono::seconds(3);
    server.script(QStringLiteral("me"), late);
    AuthService service = serviceAt(server.endpoint(), std::chrono::milliseconds(200));
    EXPECT_EQ(accountFailureOf(service.me(QStringLiteral("l-1"))), (AccountFailure{"network", kTimeout, 0}));
  }
  {
    SCOPED_TRACE("headers, then silence");
    ScriptedResponse stalled = FakeAccountServer::success({{"a", 1}});
    stalled.sendBytes = 3;
    stalled.stall = true;
    server.script(QStringLiteral("me"), stalled);
    AuthService service = serviceAt(server.endpoint(), std::chrono::milliseconds(200));
    EXPECT_EQ(accountFailureOf(service.me(QStringLiteral("l-1"))), (AccountFailure{"network", kTimeout, 0}));
  }
  {
    SCOPED_TRACE("an answer within the limit");
    ScriptedResponse prompt = FakeAccountServer::success({{"a", 1}});
    prompt.delay = std::chrono::milliseconds(50);
    server.script(QStringLiteral("me"), prompt);
    AuthService service = serviceAt(server.endpoint(), std::chrono::milliseconds(2000));
    EXPECT_EQ(awaitTask(service.me(QStringLiteral("l-1"))), ordered_json({{"a", 1}}));
  }
}

TEST_F(AuthServiceTest, AFailureLeavesTheTokenAsItWas) {
  AuthService service = serviceAt(server.endpoint());
  service.setToken(QStringLiteral("tok-kept"));
  server.script(QStringLiteral("auth/logout"), FakeAccountServer::refusal(401, QStringLiteral("unauthorized"), {}));
  EXPECT_TRUE(accountFailureOf(service.logout()).has_value());
  EXPECT_EQ(service.token(), std::optional<QString>(QStringLiteral("tok-kept")));
}

TEST_F(AuthServiceTest, CodeRepliesGiveTheWaitInWholeSeconds) {
  const struct {
    const char* name;
    std::optional<ordered_json> resendAfter;
    int seconds;
  } cases[] = {
      {"whole", ordered_json(45), 45}, {"fraction", ordered_json(30.9), 30}, {"absent", std::nullopt, 60},
      {"null", ordered_json(nullptr), 60}, {"zero", ordered_json(0), 0},   {"huge", ordered_json(1e12), INT_MAX},
  };
  AuthService service = serviceAt(server.endpoint());
  server.addMember({QStringLiteral("u-1"), QStringLiteral("kim@example.org"), QStringLiteral("pw"), std::nullopt});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setResendAfter(c.resendAfter);
    EXPECT_EQ(awaitTask(service.sendRegisterCode(QStringLiteral("new@example.org"))).resendAfter, c.seconds);
    EXPECT_EQ(awaitTask(service.sendResetCode(QStringLiteral("kim@example.org"))).resendAfter, c.seconds);
  }
}

TEST_F(AuthServiceTest, AVerificationReplyWithoutItsTokenIsATypeFailure) {
  AuthService service = serviceAt(server.endpoint());
  const ordered_json replies[] = {ordered_json::object(), {{"verify_token", 5}}, {{"verify_token", nullptr}}};
  for (const ordered_json& data : replies) {
    SCOPED_TRACE(data.dump());
    server.script(QStringLiteral("auth/register/verify-code"), FakeAccountServer::success(data));
    EXPECT_THROW(awaitTask(service.verifyRegisterCode(QStringLiteral("a@b.c"), QStringLiteral("1"))), JsonFormatError);
    server.script(QStringLiteral("auth/password/verify-code"), FakeAccountServer::success(data));
    EXPECT_THROW(awaitTask(service.verifyResetCode(QStringLiteral("a@b.c"), QStringLiteral("1"))), JsonFormatError);
  }
}

// Each operation's method, "r", query, headers and body, with and without a token. Values go out exactly
// as given: blanks and capitals included.
TEST_F(AuthServiceTest, EachOperationSendsItsRequest) {
  const QString email = QStringLiteral(" Ann.Lee@Example.org ");
  const QString password = QStringLiteral(" pa ss\u00e9 ");
  using Call = std::function<QCoro::Task<void>(AuthService&)>;
  const auto ignore = [](auto task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (const std::exception&) {
    }
  };
  const struct Case {
    const char* name;
    Call call;
    QByteArray method;
    QString operation;
    QByteArray body;  // exactly, key order included; empty for none
    QMap<QString, QString> extraQuery;
  } cases[] = {
      {"login", [&](AuthService& s) { return ignore(s.login("l-dev-1", email, password, true)); }, "POST", "auth/login",
       R"({"email":" Ann.Lee@Example.org ","password":" pa ssé ","remember":true,"device_id":"l-dev-1","platform":"linux"})"},
      {"login, not remembered", [&](AuthService& s) { return ignore(s.login("l-dev-1", email, password, false)); }, "POST",
       "auth/login",
       R"({"email":" Ann.Lee@Example.org ","password":" pa ssé ","remember":false,"device_id":"l-dev-1","platform":"linux"})"},
      {"send register code", [&](AuthService& s) { return ignore(s.sendRegisterCode(email)); }, "POST",
       "auth/register/send-code", R"({"email":" Ann.Lee@Example.org "})"},
      {"verify register code", [&](AuthService& s) { return ignore(s.verifyRegisterCode(email, " 0042 ")); }, "POST",
       "auth/register/verify-code", R"({"email":" Ann.Lee@Example.org ","code":" 0042 "})"},
      {"complete register",
       [&](AuthService& s) {
         return ignore(s.completeRegister("l-dev-1", QStringLiteral(" Ann "), email, password, "other", true, "vt-1"));
       },
       "POST", "auth/register/complete",
       R"({"email":" Ann.Lee@Example.org ","verify_token":"vt-1","password":" pa ssé ","password_confirm":"other","display_name":" Ann ","remember":true,"device_id":"l-dev-1","platform":"linux"})"},
      {"complete register without a name",
       [&](AuthService& s) {
         return ignore(s.completeRegister("l-dev-1", std::nullopt, email, password, password, false, "vt-1"));
       },
       "POST", "auth/register/complete",
       R"({"email":" Ann.Lee@Example.org ","verify_token":"vt-1","password":" pa ssé ","password_confirm":" pa ssé ","display_name":null,"remember":false,"device_id":"l-dev-1","platform":"linux"})"},
      {"send reset code", [&](AuthService& s) { return ignore(s.sendResetCode(email)); }, "POST",
       "auth/password/send-code", R"({"email":" Ann.Lee@Example.org "})"},
      {"verify reset code", [&](AuthService& s) { return ignore(s.verifyResetCode(email, "9")); }, "POST",
       "auth/password/verify-code", R"({"email":" Ann.Lee@Example.org ","code":"9"})"},
      {"reset password", [&](AuthService& s) { return ignore(s.resetPassword(email, password, "x", "vt-2")); }, "POST",
       "auth/password/reset",
       R"({"email":" Ann.Lee@Example.org ","verify_token":"vt-2","password":" pa ssé ","password_confirm":"x"})"},
      {"me", [&](AuthService& s) { return ignore(s.me("l-dev-1")); }, "GET", "me", "", {{"device_id", "l-dev-1"}}},
      {"me with delimiters in the id", [&](AuthService& s) { return ignore(s.me("l-a+b&r=c d/é")); }, "GET", "me", "",
       {{"device_id", "l-a+b&r=c d/é"}}},
      {"delete account", [&](AuthService& s) { return ignore(s.deleteAccount(password)); }, "POST", "me/delete",
       R"({"password":" pa ssé ","reason":null})"},
  };

  for (const std::optional<QString>& token : {std::optional<QString>(), std::optional<QString>("tok-ops-9Zk")}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (token ? " with a token" : " without a token"));
      AuthService service = serviceAt(server.endpoint());
      service.setToken(token);
      const qsizetype before = server.requests().size();
      awaitTask(c.call(service));
      const QList<AccountRequest> sent = server.requests().mid(before);
      ASSERT_EQ(sent.size(), 1);
      const AccountRequest& request = sent.first();
      EXPECT_EQ(request.method, c.method);
      EXPECT_EQ(request.path, QStringLiteral("/api/index.php"));
      EXPECT_EQ(request.operation, c.operation);
      QMap<QString, QString> query = c.extraQuery;
      query.insert(QStringLiteral("r"), c.operation);
      EXPECT_EQ(request.query, query);
      EXPECT_EQ(request.header("content-type"), "application/json");
      EXPECT_EQ(request.header("accept"), "application/json");
      if (token) {
        EXPECT_EQ(request.header("authorization"), "Bearer " + token->toUtf8());
      } else {
        EXPECT_FALSE(request.hasHeader("authorization"));
      }
      EXPECT_EQ(QString::fromUtf8(request.body), QString::fromUtf8(c.body));
    }
  }
}

TEST_F(AuthServiceTest, SignOutWithoutATokenSendsNothingAndWithOneSendsAnEmptyObject) {
  AuthService service = serviceAt(server.endpoint());
  EXPECT_NO_THROW(awaitTask(service.logout()));
  EXPECT_TRUE(server.requests().isEmpty());

  server.addMember({QStringLiteral("u-9"), QStringLiteral("kim@example.org"), QStringLiteral("pw"), std::nullopt});
  server.acceptToken(QStringLiteral("tok-out-1"), QStringLiteral("kim@example.org"));
  service.setToken(QStringLiteral("tok-out-1"));
  EXPECT_NO_THROW(awaitTask(service.logout()));
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests().first().operation, QStringLiteral("auth/logout"));
  EXPECT_EQ(server.requests().first().body, "{}");
  EXPECT_FALSE(server.acceptsToken(QStringLiteral("tok-out-1")));
}

// The operations' results, read from what the service answers in a whole registration, sign-in, reset
// and deletion.
TEST_F(AuthServiceTest, RegistrationSignInResetAndDeletionRunThroughTheService) {
  AuthService service = serviceAt(server.endpoint());
  server.setCode(QStringLiteral("777111"));
  server.setNextToken(QStringLiteral("tok-reg-5Vb"));
  const QString email = QStringLiteral("neo@example.org");

  EXPECT_EQ(awaitTask(service.sendRegisterCode(email)).resendAfter, 60);
  EXPECT_EQ(accountFailureOf(service.verifyRegisterCode(email, QStringLiteral("000000")))->code, QStringLiteral("invalid_code"));
  const QString verifyToken = awaitTask(service.verifyRegisterCode(email, QStringLiteral("777111")));
  EXPECT_FALSE(verifyToken.isEmpty());
  const ordered_json registered = awaitTask(service.completeRegister(
      QStringLiteral("l-dev"), QStringLiteral("Neo"), email, QStringLiteral("pw-1"), QStringLiteral("pw-1"), true,
      verifyToken));
  EXPECT_EQ(registered["token"], "tok-reg-5Vb");
  EXPECT_EQ(registered["user"]["email"], "neo@example.org");
  EXPECT_EQ(registered["user"]["display_name"], "Neo");

  EXPECT_EQ(accountFailureOf(service.login(QStringLiteral("l-dev"), email, QStringLiteral("wrong"), true)),
            (AccountFailure{"invalid_credentials", "Wrong e-mail address or password.", 401}));
  awaitTask(service.sendResetCode(email));
  const QString resetToken = awaitTask(service.verifyResetCode(email, QStringLiteral("777111")));
  awaitTask(service.resetPassword(email, QStringLiteral("pw-2"), QStringLiteral("pw-2"), resetToken));
  const ordered_json signedIn = awaitTask(service.login(QStringLiteral("l-dev"), email, QStringLiteral("pw-2"), false));
  ASSERT_TRUE(signedIn["token"].is_string());

  service.setToken(QString::fromStdString(signedIn["token"].get<std::string>()));
  EXPECT_EQ(awaitTask(service.me(QStringLiteral("l-dev")))["user"]["uuid"], registered["user"]["uuid"]);
  EXPECT_EQ(accountFailureOf(service.deleteAccount(QStringLiteral("pw-1")))->status, 403);
  awaitTask(service.deleteAccount(QStringLiteral("pw-2")));
  EXPECT_FALSE(server.member(email).has_value());
  EXPECT_EQ(accountFailureOf(service.me(QStringLiteral("l-dev")))->status, 401);
}

TEST(AccountEndpoint, TakesOnlyAnHttpsAddressOrPlainHttpOnThisComputer) {
  const QString fallback = AccountEndpoint::kDefaultUrl;
  const struct {
    const char* name;
    std::optional<QString> stored;
    QString used;
    bool logged;
  } cases[] = {
      {"nothing stored", std::nullopt, fallback, false},
      {"https", "https://acc.example.org/api/index.php", "https://acc.example.org/api/index.php", false},
      {"https, blanks around", " https://acc.example.org/api/index.php\n", "https://acc.example.org/api/index.php", false},
      {"http to 127.0.0.1", "http://127.0.0.1:8088/api/index.php", "http://127.0.0.1:8088/api/index.php", false},
      {"http to ::1", "http://[::1]:8088/api/index.php", "http://[::1]:8088/api/index.php", false},
      {"http to localhost", "http://LocalHost/api/index.php", "http://LocalHost/api/index.php", false},
      {"http elsewhere", "http://acc.example.org/api/index.php", fallback, true},
      {"http on the local network", "http://192.168.1.20/api/index.php", fallback, true},
      {"http to a look-alike", "http://127.0.0.1.example.org/api/index.php", fallback, true},
      {"another scheme", "ftp://acc.example.org/api/index.php", fallback, true},
      {"a file", "file:///etc/passwd", fallback, true},
      {"no host", "https:///api/index.php", fallback, true},
      {"not an address", "account service", fallback, true},
      {"empty", "", fallback, true},
      {"credentials to elsewhere", "http://kim:s3cr3t-pw@acc.example.org/api/index.php", fallback, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryPreferenceStore store;
    if (c.stored) store.setString(QStringLiteral("account_service_url"), *c.stored);
    LogCapture capture;
    EXPECT_EQ(AccountEndpoint::load(store), c.used);
    const QStringList lines = LogCapture::lines().filter(QStringLiteral("[account]"));
    EXPECT_EQ(lines.size(), c.logged ? 1 : 0);
    EXPECT_TRUE(LogCapture::lines().filter(QStringLiteral("s3cr3t")).isEmpty());
  }
  EXPECT_TRUE(fallback.startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(fallback.endsWith(QStringLiteral("/api/index.php")));

  InMemoryPreferenceStore broken;
  broken.failWith(QStringLiteral("disk gone"));
  LogCapture capture;
  EXPECT_EQ(AccountEndpoint::load(broken), fallback);
  EXPECT_EQ(LogCapture::lines().filter(QStringLiteral("[account]")).size(), 1);
}

TEST_F(AuthServiceTest, TheProvidedClientTalksToTheStoredEndpoint) {
  auto preferences = std::make_shared<InMemoryPreferenceStore>();
  preferences->setString(QStringLiteral("account_service_url"), server.endpoint());
  rx::ProviderContainer container({
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
  });
  const auto service = container.read(authServiceProvider);
  EXPECT_EQ(service->baseUrl(), server.endpoint());
  EXPECT_EQ(container.read(authServiceProvider), service);
  EXPECT_EQ(accountFailureOf(service->me(QStringLiteral("l-1")))->status, 401);
  EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
