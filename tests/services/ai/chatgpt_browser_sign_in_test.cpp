// The browser sign-in end to end: the loopback server on a free port, the test playing the browser
// (it sends the callbacks the sign-in server would redirect it to) and a loopback fake of the sign-in
// server redeeming the code.

#include "services/ai/chatgpt_oauth_client.h"

#include "l10n/l10n.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_callback_server.h"
#include "services/ai/chatgpt_pkce.h"
#include "services/ai/chatgpt_sign_in_cancelled.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "services/net/http_client.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/gate.h"
#include "support/loopback_ports.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using nlohmann::ordered_json;
using std::chrono::milliseconds;

namespace {

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::ScriptedResponse;
using test_support::waitUntil;

// What the browser got for one request.
struct Page {
  // Stays 0 when the connection ended without a status line. The test of the connection limit
  // reads 0 as turned away and tries again.
  int status = 0;
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
  // Filled in by BrowserConnection::page(), since the bytes alone cannot tell whether the
  // connection was closed.
  bool closedByServer = false;
};

// Accepts incomplete input: value() on a list yields an empty entry past its end, so empty bytes
// give status 0, no headers and no body.
Page parsePage(const QByteArray& bytes) {
  Page page;
  const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
  // Without a blank line the whole input counts as head. Splitting at the line feed leaves a
  // carriage return on each line, which trimmed() removes from the header values.
  const QList<QByteArray> lines = bytes.left(headEnd < 0 ? bytes.size() : headEnd).split('\n');
  // From "HTTP/1.1 200 OK" the second word, 200, is taken.
  page.status = lines.value(0).split(' ').value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Cutting at the first colon keeps later colons in the value. If a header is repeated, the
    // last one wins.
    if (colon > 0) page.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  if (headEnd >= 0) page.body = bytes.mid(headEnd + 4);
  return page;
}

// A browser connection to the loopback server: sends raw bytes and collects the answer until the server
// closes the connection (or refuses it).
class BrowserConnection {
 public:
  // The handlers are connected before connectToHost, so a connection that is refused or closed
  // early is not missed. They capture this, so the object must stay where it was built; lists of
  // connections therefore hold pointers.
  explicit BrowserConnection(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
    QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
    // A refused connection reports an error without ever being connected, so this handler is
    // needed for the waits on closed_ to end.
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, [this] { closed_ = true; });
    socket_.connectToHost(address, port);
  }

  // Waits until the connection stands or has ended, since writing before that would lose the
  // bytes. The result is ignored on purpose: a test whose connection is turned away goes on to
  // look at page().
  void send(const QByteArray& bytes) {
    connected();
    socket_.write(bytes);
    socket_.flush();
  }
  void get(const QByteArray& target) { send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n"); }

  // Whether the connection stands; a connection the server closed at once may never be seen connected.
  bool connected() {
    // The wait ends on either outcome, so closed_ is looked at once more to tell a standing
    // connection from one that has already ended.
    return waitUntil([this] { return closed_ || socket_.state() == QAbstractSocket::ConnectedState; }) && !closed_;
  }
  // Waits for the end of the connection, not for the announced body length. An answer after which
  // the server keeps the connection open would use up the whole wait and come back with
  // closedByServer false.
  Page page() {
    waitUntil([this] { return closed_; });
    Page page = parsePage(received_);
    page.closedByServer = closed_;
    return page;
  }
  bool closed() const { return closed_; }
  const QByteArray& received() const { return received_; }
  void hangUp() { socket_.abort(); }

 private:
  QTcpSocket socket_;
  QByteArray received_;
  bool closed_ = false;
};

const QHostAddress kIpv4Loopback(QHostAddress::LocalHost);
const QHostAddress kIpv6Loopback(QHostAddress::LocalHostIPv6);

using test_support::hasIpv6Loopback;
using test_support::portBindable;

class ChatGptBrowserSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(signInServer.listen());
    port = test_support::freeLoopbackPort();
    ASSERT_NE(port, 0);
    // The handler reads tokenReply and tokenStatus at each request, so a test can change them
    // between two sign-ins although the client already exists.
    signInServer.setHandler([this](const test_support::RecordedRequest& request) {
      if (request.target != "/oauth/token") return ScriptedResponse::withStatus(404);
      ScriptedResponse response = ScriptedResponse::ok(QByteArray::fromStdString(tokenReply.dump()));
      response.status = tokenStatus;
      response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
      return response;
    });
  }

  // Built on first use, and the options are copied then. A test that wants another callbackTimeout
  // or headTimeout must set it before its first call of client() or startSignIn(); later changes
  // have no effect. The following sign-ins of a test share this one client.
  ChatGptOAuthClient& client() {
    if (!client_) {
      ChatGptOAuthOptions options;
      options.settings.signInServer = signInServer.url(QString());
      options.clock = clock;
      options.requestTimeout = milliseconds(2000);
      options.callbackTimeout = callbackTimeout;
      options.callbackHeadTimeout = headTimeout;
      client_ = std::make_unique<ChatGptOAuthClient>(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), port,
                                                     options);
    }
    return *client_;
  }

  // Starts a sign-in whose browser only records the address it was sent to.
  QCoro::Task<ChatGptSession> startSignIn() {
    // A QCoro task runs at once up to its first real suspension. The address is therefore already
    // in opened when this call returns, and the tests read the state from it without waiting.
    auto task = client().loginBrowser([this](QUrl url) -> QCoro::Task<void> {
      opened.append(url);
      co_return;
    });
    return task;
  }

  // Takes the latest address, because every sign-in makes its own state. Before any browser was
  // opened it is empty, so a callback built too early would carry no state.
  QString sentState() const {
    return opened.isEmpty() ? QString() : QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"));
  }
  QByteArray callback(const QByteArray& query) const { return "/auth/callback?" + query; }
  // The state is read when this is called, so call it after startSignIn(). The code goes in as
  // given and must already be percent-encoded.
  QByteArray goodCallback(const QByteArray& code = "the-code") const {
    return callback("code=" + code + "&state=" + sentState().toLatin1());
  }

  // Returns once the server has closed the connection. For a good callback that is after the code
  // was redeemed, because the page reports the outcome of the exchange.
  Page browse(const QByteArray& target, const QHostAddress& address = kIpv4Loopback) {
    BrowserConnection connection(port, address);
    connection.get(target);
    return connection.page();
  }

  // Gives the exchanges of the whole test, not just of the latest sign-in. Tests that loop use the
  // last one or compare the total.
  QList<test_support::RecordedRequest> tokenRequests() const {
    QList<test_support::RecordedRequest> found;
    for (const auto& request : signInServer.requests()) {
      if (request.target == "/oauth/token") found.append(request);
    }
    return found;
  }

  FakeHttpServer signInServer;
  quint16 port = 0;
  milliseconds callbackTimeout = std::chrono::seconds(20);
  milliseconds headTimeout = std::chrono::seconds(10);
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>();
  // The reply names no lifetime beside the two tokens. Tests replace this object to make the
  // exchange fail.
  ordered_json tokenReply = {{"access_token", chatgpt_test::jwt(chatgpt_test::claims("acc-1", "plus", "a@b")).toStdString()},
                             {"refresh_token", "rt-1"}};
  int tokenStatus = 200;
  QList<QUrl> opened;

 private:
  // Declared last, so it is destroyed first, while the fake server it talks to still exists.
  std::unique_ptr<ChatGptOAuthClient> client_;
};

TEST_F(ChatGptBrowserSignInTest, TheCallbackCodeIsRedeemedWithTheVerifierOfTheChallenge) {
  // A browser may resolve "localhost" to either loopback address.
  QList<QHostAddress> addresses{kIpv4Loopback};
  if (hasIpv6Loopback()) addresses.append(kIpv6Loopback);
  // One client goes through a full sign-in per address, so the second round also shows that the
  // first one left nothing behind.
  for (const QHostAddress& address : addresses) {
    SCOPED_TRACE(address.toString().toStdString());
    opened.clear();
    auto signIn = startSignIn();
    // Checked without a wait: the server is listening and the opener has run before the task first
    // suspends.
    ASSERT_EQ(opened.size(), 1);
    const QUrlQuery query(opened[0]);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/oauth/authorize"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), client().redirectUri());
    EXPECT_EQ(client().redirectUri(), QStringLiteral("http://localhost:%1/auth/callback").arg(port));

    // The code is decoded and encoded again on its way: code%20one in the callback means "code
    // one", which the token request writes as code+one.
    const Page page = browse(goodCallback("code%20one"), address);
    const ChatGptSession session = awaitTask(std::move(signIn));

    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthPageSucceeded().toUtf8()));
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthSignInDonePage(QStringLiteral("Tallowin")).toUtf8()));
    EXPECT_TRUE(page.body.contains("<title>Tallowin</title>"));
    EXPECT_EQ(session.accountId(), QStringLiteral("acc-1"));
    // Counted from the fake clock: one hour, 3'600'000 ms, after its current time.
    EXPECT_EQ(session.expiresAtMs(), clock->epochMs() + 3'600'000);

    const auto requests = tokenRequests();
    ASSERT_FALSE(requests.isEmpty());
    // Splitting at the ampersand is sound because values are form-encoded and cannot hold a bare
    // one. The order of the five fields is checked as well.
    const QList<QByteArray> fields = requests.last().body.split('&');
    ASSERT_EQ(fields.size(), 5);
    EXPECT_EQ(fields[0], "grant_type=authorization_code");
    EXPECT_EQ(fields[1], "code=code+one");
    EXPECT_EQ(fields[2], "redirect_uri=" + QUrl::toPercentEncoding(client().redirectUri()));
    EXPECT_EQ(fields[3], "client_id=app_Rt4wUqPz9JdLs2NcVh6KyBxG");
    ASSERT_TRUE(fields[4].startsWith("code_verifier="));
    // Skips the 14 characters of "code_verifier=".
    const QString verifier = QString::fromLatin1(fields[4].mid(14));
    EXPECT_EQ(verifier.size(), 43);
    // Ties both halves together: hashing the redeemed verifier must give the challenge the browser
    // was sent with.
    EXPECT_EQ(chatgpt_pkce::codeChallenge(verifier), query.queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_TRUE(portBindable(port));
  }
  // One exchange per round; a code redeemed twice would show here.
  EXPECT_EQ(tokenRequests().size(), addresses.size());
}

TEST_F(ChatGptBrowserSignInTest, ThePageTellsTheOutcomeOfTheExchangeWithItsEscapedText) {
  // A reply that is well formed and answered with 200, but whose access token has no claims, so
  // the sign-in fails only after the exchange went through.
  ordered_json noAccount = tokenReply;
  noAccount["access_token"] = chatgpt_test::jwt(ordered_json::object()).toStdString();
  const ordered_json refusal = {{"error", "invalid_grant"}, {"error_description", "Code <b>used</b> & gone"}};
  struct Case {
    const char* name;
    int status;
    ordered_json reply;
    QString message;
  };
  // The two cases fail at different points: the first at the status of the token request, the
  // second when the account is looked up. The first message joins the status text with the error
  // code and its description.
  const Case cases[] = {
      {"refused with a reason", 400, refusal,
       l10n::tr().chatgptServerRefusal(l10n::tr().chatgptTokenExchangeFailed(QStringLiteral("400")),
                                       QStringLiteral("invalid_grant: Code <b>used</b> & gone"))},
      {"no account in the token", 200, noAccount, l10n::tr().chatgptAccountNotFound()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tokenStatus = c.status;
    tokenReply = c.reply;
    opened.clear();
    auto signIn = startSignIn();
    const Page page = browse(goodCallback());
    try {
      awaitTask(std::move(signIn));
      ADD_FAILURE() << "signed in";
    } catch (const ChatGptAuthException& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    // The page's status tells how the sign-in ended and is not passed on from the token server: in
    // the second case that one answered 200.
    EXPECT_EQ(page.status, 400);
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthPageFailed().toUtf8()));
    EXPECT_FALSE(page.body.contains(l10n::tr().oauthPageSucceeded().toUtf8()));
    // The same text is raw in the exception and escaped in the page, so the message must be
    // escaped while the page is written and not before.
    EXPECT_TRUE(page.body.contains("<p>" + c.message.toHtmlEscaped().toUtf8() + "</p>")) << page.body.toStdString();
    EXPECT_FALSE(page.body.contains("<b>used"));
    EXPECT_TRUE(portBindable(port));
  }
}

TEST_F(ChatGptBrowserSignInTest, TheBrowserGetsNoPageWhileTheCodeIsBeingRedeemed) {
  // Replaces the handler of SetUp. The 300 ms delay leaves time to look at the browser's
  // connection between the token request and its reply.
  signInServer.setHandler([this](const test_support::RecordedRequest&) {
    ScriptedResponse response = ScriptedResponse::ok(QByteArray::fromStdString(tokenReply.dump()));
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.delay = milliseconds(300);
    return response;
  });
  auto signIn = startSignIn();
  BrowserConnection browser(port);
  browser.get(goodCallback());
  // Once the fake has recorded the request, the callback is known to be accepted. An empty
  // connection now means that the page is held back, not that the callback has yet to arrive.
  ASSERT_TRUE(waitUntil([&] { return !tokenRequests().isEmpty(); }));
  EXPECT_TRUE(browser.received().isEmpty());
  EXPECT_FALSE(browser.closed());

  const Page page = browser.page();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(awaitTask(std::move(signIn)).accountId(), QStringLiteral("acc-1"));
}

TEST_F(ChatGptBrowserSignInTest, WrongStateAndOtherPathsLeaveTheSignInWaiting) {
  auto signIn = startSignIn();
  // Three requests that must not settle the sign-in come before the good one. Each is answered and
  // closed at once, while the task keeps waiting.
  const Page icon = browse("/favicon.ico");
  const Page wrongState = browse(callback("code=c&state=forged"));
  const Page noState = browse(callback("code=c"));
  const Page good = browse(goodCallback());
  const ChatGptSession session = awaitTask(std::move(signIn));

  EXPECT_EQ(icon.status, 404);
  EXPECT_TRUE(icon.body.isEmpty());
  EXPECT_TRUE(icon.closedByServer);
  for (const Page& page : {wrongState, noState}) {
    EXPECT_EQ(page.status, 400);
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthPageFailed().toUtf8()));
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthStateMismatch().toUtf8()));
  }
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(session.accountId(), QStringLiteral("acc-1"));
  // The forged callbacks carried code "c". A single exchange with the real code shows that neither
  // was redeemed, and the trailing ampersand rules out a longer code.
  ASSERT_EQ(tokenRequests().size(), 1);
  EXPECT_TRUE(tokenRequests()[0].body.contains("code=the-code&"));
}

TEST_F(ChatGptBrowserSignInTest, ACallbackWithoutCodeEndsTheSignInWithItsEscapedText) {
  struct Case {
    const char* name;
    QByteArray query;
    QString message;
  };
  // The query is decoded before use, with a plus read as a blank. A description is preferred to
  // the bare error code, and an empty code is treated like a missing one.
  const Case cases[] = {
      {"error only", "error=%3Cb%3Ex%3C%2Fb%3E", QStringLiteral("<b>x</b>")},
      {"description first", "error=access_denied&error_description=User+said+no", QStringLiteral("User said no")},
      {"empty code", "code=", l10n::tr().oauthMissingCode()},
  };
  for (const Case& c : cases) {
    opened.clear();
    auto signIn = startSignIn();
    // The right state goes along, since a callback without it would be refused and leave the
    // sign-in waiting instead of ending it.
    const Page page = browse(callback(c.query + "&state=" + sentState().toLatin1()));
    try {
      awaitTask(std::move(signIn));
      ADD_FAILURE() << c.name << ": signed in";
    } catch (const ChatGptAuthException& error) {
      EXPECT_EQ(error.message(), c.message) << c.name;
      EXPECT_FALSE(error.dead()) << c.name;
    }
    EXPECT_EQ(page.status, 400) << c.name;
    EXPECT_TRUE(page.body.contains(l10n::tr().oauthPageFailed().toUtf8())) << c.name;
    EXPECT_TRUE(page.body.contains(c.message.toHtmlEscaped().toUtf8())) << c.name;
    EXPECT_TRUE(portBindable(port)) << c.name;
  }
  // None of the three cases may reach the token server.
  EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(ChatGptBrowserSignInTest, ThePageIsEscapedHtmlThatLoadsNothingButItsOwnStyle) {
  auto signIn = startSignIn();
  const Page page = browse(callback("error=%3Cb%3Ex%3C%2Fb%3E%3Cscript%3E1%3C%2Fscript%3E&state=" + sentState().toLatin1()));
  EXPECT_THROW(awaitTask(std::move(signIn)), ChatGptAuthException);

  EXPECT_TRUE(page.body.contains("<p>&lt;b&gt;x&lt;/b&gt;&lt;script&gt;1&lt;/script&gt;</p>"));
  EXPECT_FALSE(page.body.contains("<b>"));
  EXPECT_FALSE(page.body.contains("<script"));
  EXPECT_EQ(page.headers.value("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.headers.value("cache-control"), "no-store");
  const QByteArray policy = page.headers.value("content-security-policy");
  EXPECT_TRUE(policy.startsWith("default-src 'none';")) << policy.toStdString();
  // The length counts bytes of UTF-8, not characters, so it has to be taken after the page is
  // encoded.
  EXPECT_EQ(page.headers.value("content-length").toLongLong(), page.body.size());
  // The one style block, and only it, is allowed by its hash.
  static const QRegularExpression styleBlock(QStringLiteral("<style>(.*)</style>"));
  // The dot does not match a line break here, so the style block has to stay on one line for this
  // pattern to find it.
  const QRegularExpressionMatch style = styleBlock.match(QString::fromUtf8(page.body));
  ASSERT_TRUE(style.hasMatch());
  EXPECT_TRUE(style.captured(1).contains(QStringLiteral("#f87171")));
  // Browsers hash the exact text between the style tags. One more blank inside the block changes
  // the hash, and the style would no longer be applied, so page and policy must come from the same
  // text.
  const QByteArray hash = QCryptographicHash::hash(style.captured(1).toUtf8(), QCryptographicHash::Sha256).toBase64();
  EXPECT_EQ(policy, "default-src 'none'; style-src 'sha256-" + hash + "'");
}

TEST_F(ChatGptBrowserSignInTest, TwoGoodCallbacksEndTheWaitOnce) {
  auto signIn = startSignIn();
  // Both arrive before the sign-in can act on the first.
  BrowserConnection first(port);
  BrowserConnection second(port);
  // Both connections stand before either sends, so the second callback does not have to wait for
  // its connection while the first is being handled.
  ASSERT_TRUE(first.connected() && second.connected());
  first.get(goodCallback("first"));
  second.get(goodCallback("second"));
  const Page firstPage = first.page();
  const Page secondPage = second.page();
  awaitTask(std::move(signIn));

  // Both browsers see success, though a single exchange took place: the second callback shares the
  // outcome of the first and its code is dropped.
  EXPECT_EQ(firstPage.status, 200);
  EXPECT_EQ(secondPage.status, 200);
  ASSERT_EQ(tokenRequests().size(), 1);
  EXPECT_TRUE(tokenRequests()[0].body.contains("code=first&"));
}

TEST_F(ChatGptBrowserSignInTest, AnOverlongRequestHeadIsRefusedBeforeItEnds) {
  auto signIn = startSignIn();
  BrowserConnection flood(port);
  // The filler alone is as long as the limit, so the request line in front of it takes the head
  // past it. No blank line follows, so the server must refuse by size and not wait for the end.
  flood.send("GET " + goodCallback() + " HTTP/1.1\r\nX-Filler: " + QByteArray(ChatGptCallbackServer::kMaxHeadBytes, 'a'));
  const Page refused = flood.page();  // no end of head was sent
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(refused.closedByServer);

  // A head of exactly the limit is read.
  const QByteArray start = "GET " + goodCallback() + " HTTP/1.1\r\nX-Filler: ";
  BrowserConnection fits(port);
  // The lengths add up to the limit: start, then the limit less start and 4, then the 4 bytes of
  // the closing blank line. The callback succeeds, which also shows that the refused request left
  // the sign-in waiting.
  fits.send(start + QByteArray(ChatGptCallbackServer::kMaxHeadBytes - start.size() - 4, 'a') + "\r\n\r\n");
  EXPECT_EQ(fits.page().status, 200);
  EXPECT_EQ(awaitTask(std::move(signIn)).accountId(), QStringLiteral("acc-1"));
}

TEST_F(ChatGptBrowserSignInTest, NoCallbackWithinTheLimitTimesOutAndFreesThePort) {
  // Has to be set before startSignIn(), which builds the client with it.
  callbackTimeout = milliseconds(200);
  auto signIn = startSignIn();
  // The port is already taken when startSignIn() returns, so a browser cannot be sent back before
  // the server listens.
  EXPECT_FALSE(portBindable(port));
  try {
    awaitTask(std::move(signIn));
    ADD_FAILURE() << "signed in";
  } catch (const ChatGptAuthException& error) {
    EXPECT_EQ(error.message(), l10n::tr().loginTimeout());
  }
  EXPECT_TRUE(portBindable(port));
}

// Whether `signIn` ended with the cancellation, and not with a failure or a session.
template <typename Task>
bool endsCancelled(Task&& signIn, milliseconds within) {
  // The tests pass a limit of one second while their callback timeout is 300 seconds, so a sign-in
  // that ends in time was ended by the cancel and not by its own timeout. Any other ending is
  // reported here, so callers need to check just the result.
  try {
    awaitTask(std::forward<Task>(signIn), within);
  } catch (const ChatGptSignInCancelled&) {
    return true;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "ended with: " << other.what();
    return false;
  }
  ADD_FAILURE() << "signed in";
  return false;
}

TEST_F(ChatGptBrowserSignInTest, CancelEndsTheWaitAtOnceFreesThePortAndDropsOpenConnections) {
  callbackTimeout = std::chrono::seconds(300);
  auto signIn = startSignIn();
  BrowserConnection half(port);
  ASSERT_TRUE(half.connected());
  // A request without the end of its head keeps this connection open and unanswered at the moment
  // of the cancel.
  half.send("GET /auth/callback?code=c");
  client().cancelLogin();
  // Checked before the task is awaited: cancelLogin() itself must free the port, so that a new
  // sign-in can start right after it.
  EXPECT_TRUE(portBindable(port));
  EXPECT_TRUE(endsCancelled(std::move(signIn), milliseconds(1000)));
  EXPECT_TRUE(waitUntil([&] { return half.closed(); }, milliseconds(2000)));
  client().cancelLogin();  // nothing left to close or end
  EXPECT_TRUE(tokenRequests().isEmpty());
}

TEST_F(ChatGptBrowserSignInTest, ACancelWhileTheBrowserOpensEndsTheSignInWhenTheOpenerReturns) {
  callbackTimeout = std::chrono::seconds(300);
  for (const bool openerFails : {false, true}) {
    SCOPED_TRACE(openerFails ? "the opener fails" : "the opener succeeds");
    // Holds the opener suspended until open() is called. It is captured by reference, so it is
    // declared before the task that uses it.
    test_support::Gate opening;
    bool ended = false;
    auto signIn = client().loginBrowser([&](QUrl) -> QCoro::Task<void> {
      co_await opening;
      if (openerFails) throw ChatGptAuthException(QStringLiteral("no browser"));
    });
    auto watch = [&ended](QCoro::Task<ChatGptSession> task) -> QCoro::Task<ChatGptSession> {
      auto result = co_await std::move(task);
      ended = true;
      co_return result;
    };
    client().cancelLogin();
    // The port is free although the opener has not returned yet.
    EXPECT_TRUE(portBindable(port));
    auto watched = watch(std::move(signIn));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    opening.open();
    // In the failing round the opener throws "no browser" after the cancel. The cancellation must
    // win, since endsCancelled() counts every other exception as a failure.
    EXPECT_TRUE(endsCancelled(std::move(watched), milliseconds(1000)));
  }
}

TEST_F(ChatGptBrowserSignInTest, ACancelEndsOnlyTheSignInInProgressNotALaterOne) {
  callbackTimeout = std::chrono::seconds(300);
  // A cancel with nothing in progress must not be remembered, or it would end the next sign-in as
  // soon as that began.
  client().cancelLogin();  // nothing in progress: nothing to end
  auto first = startSignIn();
  client().cancelLogin();
  EXPECT_TRUE(endsCancelled(std::move(first), milliseconds(1000)));

  auto second = startSignIn();
  EXPECT_EQ(browse(goodCallback()).status, 200);
  EXPECT_EQ(awaitTask(std::move(second)).accountId(), QStringLiteral("acc-1"));
  client().cancelLogin();  // after the end: nothing to do
  // The one exchange belongs to the second sign-in; the cancelled one never redeemed anything.
  EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(ChatGptBrowserSignInTest, AFailingBrowserEndsTheSignInAndFreesThePort) {
  bool browserCalled = false;
  auto signIn = client().loginBrowser([&](QUrl) -> QCoro::Task<void> {
    browserCalled = true;
    throw ChatGptAuthException(QStringLiteral("no browser"));
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself instead of being stored in the returned task.
    co_return;
  });
  try {
    awaitTask(std::move(signIn));
    ADD_FAILURE() << "signed in";
  } catch (const ChatGptAuthException& error) {
    EXPECT_EQ(error.message(), QStringLiteral("no browser"));
  }
  EXPECT_TRUE(browserCalled);
  EXPECT_TRUE(portBindable(port));
}

TEST_F(ChatGptBrowserSignInTest, APortHeldElsewhereOnEitherLoopbackAddressIsReportedBusy) {
  // Each address is held in turn, because the sign-in needs both where IPv6 exists. Giving way
  // when just one is taken keeps a browser that resolves localhost to the other from reaching a
  // foreign program.
  QList<QHostAddress> holders{kIpv4Loopback};
  if (hasIpv6Loopback()) holders.append(kIpv6Loopback);
  for (const QHostAddress& held : holders) {
    SCOPED_TRACE(held.toString().toStdString());
    opened.clear();
    {
      QTcpServer holder;
      ASSERT_TRUE(holder.listen(held, port));
      try {
        awaitTask(startSignIn());
        ADD_FAILURE() << "signed in";
      } catch (const ChatGptAuthException& error) {
        EXPECT_TRUE(error.message().startsWith(l10n::tr().portBusy(QString::number(port), QString())))
            << error.message().toStdString();
        // With an empty reason the text is just the fixed part, so a longer message proves that a
        // reason was added.
        EXPECT_GT(error.message().size(), l10n::tr().portBusy(QString::number(port), QString()).size());
        EXPECT_FALSE(error.dead());
      }
      // The ports are taken before the browser is opened; a busy port must not send the user to a
      // page whose callback cannot arrive.
      EXPECT_TRUE(opened.isEmpty());
    }
    // Nothing of the failed sign-in holds the port.
    EXPECT_TRUE(portBindable(port));
  }
}

TEST_F(ChatGptBrowserSignInTest, TheServerListensOnTheLoopbackAddressesOnly) {
  auto signIn = startSignIn();
  EXPECT_FALSE(portBindable(port));
  // Another loopback address is still free at the port: the server is not bound to every address.
  QTcpServer elsewhere;
  // A server bound to every address would hold this one too, and the listen would fail.
  EXPECT_TRUE(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")), port)) << elsewhere.errorString().toStdString();
  elsewhere.close();
  browse(goodCallback());
  awaitTask(std::move(signIn));
}

TEST_F(ChatGptBrowserSignInTest, ConnectionsPastTheLimitAreClosedAndAFreedPlaceServesTheBrowser) {
  auto signIn = startSignIn();
  const bool ipv6 = hasIpv6Loopback();
  constexpr int kIdle = 40;
  std::vector<std::unique_ptr<BrowserConnection>> idle;
  for (int i = 0; i < kIdle; ++i) {
    // With IPv6 the odd numbers go to ::1, which makes 20 connections per address. A limit counted
    // separately for each address would close fewer of them than the next check expects.
    idle.push_back(std::make_unique<BrowserConnection>(port, ipv6 && i % 2 == 1 ? kIpv6Loopback : kIpv4Loopback));
  }
  const auto closedCount = [&] {
    return std::count_if(idle.begin(), idle.end(), [](const auto& connection) { return connection->closed(); });
  };
  // Both addresses share the limit.
  ASSERT_TRUE(waitUntil([&] { return closedCount() == kIdle - ChatGptCallbackServer::kMaxConnections; }))
      << closedCount();
  // Looks on for another 300 ms, so that a server which goes on closing connections it had
  // accepted is noticed.
  EXPECT_FALSE(waitUntil([&] { return closedCount() > kIdle - ChatGptCallbackServer::kMaxConnections; },
                         milliseconds(300)));

  // Full: the browser is turned away, with nothing read from it.
  BrowserConnection turnedAway(port);
  turnedAway.get(goodCallback());
  const Page refused = turnedAway.page();
  EXPECT_TRUE(refused.closedByServer);
  // Status 0 means that no answer was sent: the connection was closed without a page, and the good
  // callback it carried did not end the sign-in.
  EXPECT_EQ(refused.status, 0);

  // One idle connection goes: its place serves the browser's next try.
  const auto open = std::find_if(idle.begin(), idle.end(), [](const auto& connection) { return !connection->closed(); });
  ASSERT_NE(open, idle.end());
  (*open)->hangUp();
  // The place is free once the server has seen the hang-up; until then the browser is turned away.
  Page page;
  // Each try opens a new connection and ends with status 0 while the server is still full. The
  // state stays valid, since a callback that was turned away is never read. The count of 100 keeps
  // a place that is never freed from looping forever.
  for (int attempt = 0; attempt < 100 && page.status == 0; ++attempt) page = browse(goodCallback());
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(awaitTask(std::move(signIn)).accountId(), QStringLiteral("acc-1"));
}

TEST_F(ChatGptBrowserSignInTest, ConnectionsWithoutARequestWithinTheHeadLimitAreDropped) {
  // Set before the client is built. The wait for the callback keeps its longer limit, so dropping
  // idle connections does not end the sign-in.
  headTimeout = milliseconds(200);
  auto signIn = startSignIn();
  std::vector<std::unique_ptr<BrowserConnection>> idle;
  // Takes every place, so the browser below can be served only if the limit really frees them.
  for (int i = 0; i < ChatGptCallbackServer::kMaxConnections; ++i) {
    idle.push_back(std::make_unique<BrowserConnection>(port));
  }
  idle.front()->send("GET " + goodCallback() + " HTTP/1.1\r\nHost: loc");  // a head that never ends
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(idle.begin(), idle.end(), [](const auto& connection) { return connection->closed(); });
  }));
  // They are closed without an answer, unlike an overlong head, which gets a page with status 400.
  // That holds for the first one too, although it had sent part of a good callback.
  for (const auto& connection : idle) EXPECT_TRUE(connection->received().isEmpty());

  // The browser's callback is served once the idle connections are gone.
  const Page page = browse(goodCallback());
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(awaitTask(std::move(signIn)).accountId(), QStringLiteral("acc-1"));
}

TEST_F(ChatGptBrowserSignInTest, ASecondSignInOnTheSamePortIsBusyUntilTheFirstEnds) {
  auto first = startSignIn();
  ChatGptOAuthOptions options;
  options.settings.signInServer = signInServer.url(QString());
  // A separate client on the same port: the two share no state, so the second learns that the port
  // is busy from the failed listen alone.
  ChatGptOAuthClient other(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), port, options);
  auto second = other.loginBrowser([](QUrl) -> QCoro::Task<void> { co_return; });
  EXPECT_THROW(awaitTask(std::move(second)), ChatGptAuthException);

  // The failed second sign-in must leave the first one's server alone, so the callback still
  // arrives and is redeemed.
  browse(goodCallback());
  EXPECT_EQ(awaitTask(std::move(first)).accountId(), QStringLiteral("acc-1"));
}

}  // namespace
