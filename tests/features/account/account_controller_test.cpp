// The member account's state through accountControllerProvider, against the loopback fake of the
// account service and the in-memory stores: the restore at start, sign-in and registration, sign-out
// and deletion, and what is kept (and never kept) between runs.

#include "features/account/providers/account_controller.h"

#include "core/language/current_locales.h"
#include "platform/json_preference_store.h"
#include "platform/keychain_secure_store.h"
#include "services/net/http_client.h"

#include "support/account_failure.h"
#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/log_capture.h"

#include <QDBusConnection>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QUuid>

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
using test_support::InMemoryPreferenceStore;
using test_support::InMemorySecureStore;
using test_support::LogCapture;
using test_support::ScriptedResponse;
using test_support::waitUntil;

// Distinctive values, so that a search of the logs for them means something.
const QString kEmail = QStringLiteral("kim.lo@example.org");
const QString kPassword = QStringLiteral("pw-Zq81!x secret");
const QString kToken = QStringLiteral("tok-7f3a9c-issued");
// Differs from the token the service issues at sign-in, so a test can tell a session kept from an
// earlier run from a new one.
const QString kKeptToken = QStringLiteral("tok-2b8e41-kept");
const AccountUser kKim(QStringLiteral("u-kim"), kEmail, QStringLiteral("Kim Lo"));
// The same member as kKim under another name. A state with "Kim (cached)" came from the secure
// store, one with "Kim Lo" from the service.
const AccountUser kKimCached(QStringLiteral("u-kim"), kEmail, QStringLiteral("Kim (cached)"));

}  // namespace

// These printers stand outside the unnamed namespace because GoogleTest finds them by
// argument-dependent lookup, in the namespace of the printed type. Inside it they would be passed
// over and failures would show raw bytes.
void PrintTo(const AccountUser& user, std::ostream* out) { *out << user.toJson().dump(); }
void PrintTo(const AccountState& state, std::ostream* out) {
  *out << "{initialized " << state.initialized() << ", user " << (state.user() ? state.user()->toJson().dump() : "none")
       << ", remember " << state.remember() << '}';
}

namespace {

// The exact text expected under account_user. Stored records are compared as strings, so the order
// of the fields counts too.
QString recordText(const AccountUser& user) { return QString::fromStdString(user.toJson().dump()); }

// One run of the application: a container over the shared stores, with the account client pointed at the
// fake service, and every state the controller publishes.
class AppRun {
 public:
  // The client is built first and then handed to the container, which relies on auth being
  // declared before container. Keeping it as a member lets tests look at the token in memory, and
  // lets it outlive the container.
  AppRun(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences, QString endpoint,
      std::chrono::milliseconds timeout)
      : auth(std::make_shared<AuthService>(std::shared_ptr<QNetworkAccessManager>(createHttpClient()),
                                           std::move(endpoint), timeout)),
        container(std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
            secureStoreProvider.overrideWithValue(std::move(secure)),
            preferenceStoreProvider.overrideWithValue(std::move(preferences)),
            authServiceProvider.overrideWithValue(auth),
        })) {}

  // Reads the provider for the first time (which starts the restore) and records what it publishes.
  void open() {
    // The immediate call puts the state of the first read into the list; without it a member
    // already present at that moment would be missed. The callback holds this, so an AppRun must
    // stay at its address once opened, which is why start() returns it by pointer.
    subscription = container->listen(
        accountControllerProvider, [this](const AccountState& next) { published.append(next); },
        rx::ListenOptions{.fireImmediately = true});
  }
  // Waits until the restore has ended, whether or not it found a member. The tests read the
  // published states right after this, so the answer of the service, or its failure, has to be
  // settled by then.
  bool restored() {
    return waitUntil([this] { return state().initialized(); });
  }
  AccountController& controller() { return *container->read(accountControllerProvider.notifier); }
  AccountState state() { return container->read(accountControllerProvider); }

  std::shared_ptr<AuthService> auth;
  std::unique_ptr<rx::ProviderContainer> container;
  rx::Subscription subscription;
  QList<AccountState> published;
};

class AccountControllerTest : public ::testing::Test {
 protected:
  // The locale matters because failure messages are compared in English. The member and the next
  // token are registered here, so a plain login() with kEmail and kPassword gives kKim and kToken.
  void SetUp() override {
    setCurrentAppLocale(AppLocale("en"));
    ASSERT_TRUE(server.listen());
    server.addMember({kKim.uuid(), kEmail, kPassword, kKim.displayName()});
    server.setNextToken(kToken);
  }
  void TearDown() override { setCurrentAppLocale(std::nullopt); }

  // Without an endpoint the run talks to the fake service. It takes the stores the fixture holds
  // at the time of the call, so a test that replaces secure affects later runs and not one already
  // started.
  std::unique_ptr<AppRun> start(std::optional<QString> endpoint = std::nullopt,
                             std::chrono::milliseconds timeout = AuthService::kDefaultTimeout) {
    auto run = std::make_unique<AppRun>(secure, preferences, endpoint.value_or(server.endpoint()), timeout);
    run->open();
    return run;
  }
  // A signed-in member kept from an earlier run: token, record and device id in the secure store.
  void keepSignIn(std::optional<QString> record = recordText(kKimCached)) {
    // Writes to the store alone: the service does not know this token until the test calls
    // acceptToken(), and refuses it otherwise. The record is written as given, even when it is not
    // JSON, and std::nullopt leaves it out.
    awaitTask(secure->write(QStringLiteral("account_token"), kKeptToken));
    if (record) awaitTask(secure->write(QStringLiteral("account_user"), *record));
    awaitTask(secure->write(QStringLiteral("account_device_id"), QStringLiteral("l-device-kept")));
  }
  // Gives std::nullopt for a missing key, so that a removed entry can be told from one holding an
  // empty text.
  std::optional<QString> stored(const QString& key) const {
    const auto it = secure->entries().constFind(key);
    return it == secure->entries().constEnd() ? std::nullopt : std::optional<QString>(*it);
  }

  FakeAccountServer server;
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
};

TEST_F(AccountControllerTest, TheRestoreAtStartPublishesTheKeptMemberAndThenTheServicesRecord) {
  // An address where nothing answers, for the case without a network.
  const QString dead = deadAccountEndpoint();
  ASSERT_FALSE(dead.isEmpty());
  ScriptedResponse late = FakeAccountServer::success({{"user", kKim.toJson()}});
  // Ten times the limit of 300 ms given to the runs below, so the client gives up long before this
  // reply is sent.
  late.delay = std::chrono::seconds(3);

  // Just a 401 ends the kept session: the users go from the cached member to none, and token and
  // record are removed. A 500, a dead network, a late reply or an unusable one leaves the cached
  // member signed in with the store unchanged. A good reply replaces the record, even one that
  // could not be read.
  const struct Case {
    const char* name;
    std::optional<QString> keptRecord;
    bool tokenAccepted;
    // When unset, the fake answers by itself according to whether it accepts the token.
    std::optional<ScriptedResponse> meReply;
    bool unreachable;
    // The users published in order after the initial state, and the final state.
    QList<std::optional<AccountUser>> users;
    std::optional<AccountUser> finalUser;
    bool keptAfterwards;
    std::optional<QString> recordAfterwards;
  } cases[] = {
      {"fresh record", recordText(kKimCached), true, {}, false, {kKimCached, kKim}, kKim, true, recordText(kKim)},
      {"no readable record", QStringLiteral("{not json"), true, {}, false, {std::nullopt, kKim}, kKim, true,
       recordText(kKim)},
      {"refused with 401", recordText(kKimCached), false, {}, false, {kKimCached, std::nullopt}, std::nullopt, false,
       std::nullopt},
      {"refused with 500", recordText(kKimCached), true,
       FakeAccountServer::refusal(500, QStringLiteral("server_error"), {}), false, {kKimCached}, kKimCached, true,
       recordText(kKimCached)},
      {"no network", recordText(kKimCached), true, {}, true, {kKimCached}, kKimCached, true, recordText(kKimCached)},
      {"no answer in time", recordText(kKimCached), true, late, false, {kKimCached}, kKimCached, true,
       recordText(kKimCached)},
      {"reply without a user", recordText(kKimCached), true, FakeAccountServer::success(ordered_json::object()), false,
       {kKimCached}, kKimCached, true, recordText(kKimCached)},
      {"reply with an invalid user", recordText(kKimCached), true,
       FakeAccountServer::success({{"user", {{"uuid", 5}, {"email", kEmail.toStdString()}}}}), false, {kKimCached},
       kKimCached, true, recordText(kKimCached)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is new for each case but the server is shared. The token therefore has to be
    // accepted or revoked explicitly each time, and requests are counted from their number before
    // the run.
    secure = std::make_shared<InMemorySecureStore>();
    keepSignIn(c.keptRecord);
    if (c.tokenAccepted) {
      server.acceptToken(kKeptToken, kEmail);
    } else {
      server.revokeToken(kKeptToken);
    }
    if (c.meReply) server.script(QStringLiteral("me"), *c.meReply);
    const qsizetype before = server.requests().size();

    auto run = start(c.unreachable ? std::optional<QString>(dead) : std::nullopt, std::chrono::milliseconds(300));
    ASSERT_TRUE(run->restored());

    // The stores answer at once here, so the cached member may already be there on the first read.
    QList<std::optional<AccountUser>> users;
    for (const AccountState& state : run->published) {
      // Neighbouring states with the same user count once, so a change of initialized() alone adds
      // no entry. With a 500, for instance, the cached member before and after the end of the
      // restore gives the single entry {kKimCached}.
      if (users.isEmpty() || users.last() != state.user()) users.append(state.user());
    }
    EXPECT_EQ(users, c.users);
    EXPECT_EQ(run->state(), AccountState(true, c.finalUser, true));
    // The token held by the client and the one in the store have to agree. If one were cleared
    // without the other, this run and the next would disagree about who is signed in.
    EXPECT_EQ(run->auth->token(), c.keptAfterwards ? std::optional<QString>(kKeptToken) : std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("account_token")), c.keptAfterwards ? std::optional<QString>(kKeptToken) : std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("account_user")), c.recordAfterwards);
    // The device id belongs to the installation, not to the session, so it outlives even a refused
    // token.
    EXPECT_EQ(stored(QStringLiteral("account_device_id")), QStringLiteral("l-device-kept"));

    if (!c.unreachable) {
      const QList<AccountRequest> sent = server.requests().mid(before);
      // Exactly one request, so a failed restore is not tried again. The unreachable case is left
      // out because its request never gets to this server.
      ASSERT_EQ(sent.size(), 1);
      EXPECT_EQ(sent.first().operation, QStringLiteral("me"));
      EXPECT_EQ(sent.first().query.value(QStringLiteral("device_id")), QStringLiteral("l-device-kept"));
      EXPECT_EQ(sent.first().header("authorization"), "Bearer " + kKeptToken.toUtf8());
    }
  }
}

TEST_F(AccountControllerTest, WithoutAKeptTokenTheRestoreAsksNothingAndMakesADeviceId) {
  auto run = start();
  ASSERT_TRUE(run->restored());
  // With nothing kept, remember() is true, the value a signed-out state has from the start.
  EXPECT_EQ(run->state(), AccountState(true, std::nullopt, true));
  EXPECT_TRUE(server.requests().isEmpty());
  // The id is made during the restore, before anyone signs in, so the first sign-in already has
  // one to send.
  EXPECT_TRUE(stored(QStringLiteral("account_device_id")).value_or(QString()).startsWith(QStringLiteral("l-")));
}

TEST_F(AccountControllerTest, ASecondRestoreDoesNothing) {
  keepSignIn();
  server.acceptToken(kKeptToken, kEmail);
  auto run = start();
  ASSERT_TRUE(run->restored());
  const qsizetype published = run->published.size();

  // The first read of the provider has already run the restore. A further call has to return
  // without asking the service again or publishing a state, even one equal to the last.
  awaitTask(run->controller().init());
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_EQ(run->published.size(), published);
}

TEST_F(AccountControllerTest, ARestoreThatOutlivesItsControllerStillStoresTheRecord) {
  keepSignIn();
  server.acceptToken(kKeptToken, kEmail);
  ScriptedResponse slow = FakeAccountServer::success({{"user", kKim.toJson()}});
  // Leaves time to drop the container while the reply is still on its way.
  slow.delay = std::chrono::milliseconds(100);
  server.script(QStringLiteral("me"), slow);
  auto run = start();
  // Waits for the request to arrive, not for restored(): the controller has to disappear between
  // the request and its answer.
  ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
  run->subscription.close();
  // Destroys the controller while its restore is suspended. The client stays alive through run and
  // the store through the fixture, so the rest of the restore can finish, but it must not touch
  // the controller any more.
  run->container.reset();

  EXPECT_TRUE(waitUntil([&] { return stored(QStringLiteral("account_user")) == recordText(kKim); }));
}

// A secure store whose reads of one key wait until the test opens the gate (a keyring that is slow to
// answer or waits to be unlocked).
class HeldSecureStore final : public SecureStore {
 public:
  HeldSecureStore(std::shared_ptr<SecureStore> inner, QString heldKey) : inner_(std::move(inner)), heldKey_(std::move(heldKey)) {}
  // The key is taken by value because the coroutine may be suspended at the gate long after the
  // caller's string is gone. The inner store is read after the gate opens, so the result is what a
  // sign-in or sign-out has left there by then, not what was there at the call.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (key == heldKey_) co_await gate;
    auto reading = inner_->read(key);
    co_return co_await std::move(reading);
  }
  // Writes and removals pass straight through, also for the held key. Otherwise a sign-in could
  // not finish while the restore is waiting.
  QCoro::Task<void> write(QString key, QString value) override {
    auto writing = inner_->write(std::move(key), std::move(value));
    co_await std::move(writing);
  }
  QCoro::Task<void> remove(QString key) override {
    auto removal = inner_->remove(std::move(key));
    co_await std::move(removal);
  }
  test_support::Gate gate;

 private:
  std::shared_ptr<SecureStore> inner_;
  QString heldKey_;
};

// A sign-in (or sign-out) that ends while the restore is still reading the keyring keeps its session:
// the restore neither drops the new token nor brings back the kept member.
TEST_F(AccountControllerTest, ASessionChangedDuringTheRestoreIsKept) {
  const struct {
    const char* name;
    bool kept;       // a remembered sign-in from the last run
    bool signOut;    // the member signs out again before the restore ends
  } cases[] = {{"nothing kept, sign-in", false, false}, {"kept, sign-in", true, false}, {"kept, sign-out", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    secure = std::make_shared<InMemorySecureStore>();
    if (c.kept) {
      keepSignIn();
      server.acceptToken(kKeptToken, kEmail);
    }
    // Just the token is held. The device id can still be read, which the sign-in needs for its
    // request.
    auto held = std::make_shared<HeldSecureStore>(secure, QStringLiteral("account_token"));
    // Built directly, since start() would hand over the plain store without the gate.
    AppRun run(held, preferences, server.endpoint(), AuthService::kDefaultTimeout);
    run.open();
    // Makes sure the restore has reached the read. Without this the sign-in could be over before
    // the restore began, and the two would not overlap.
    ASSERT_TRUE(waitUntil([&] { return held->gate.waiting() == 1; }));
    awaitTask(run.controller().login(kEmail, kPassword, false));
    if (c.signOut) awaitTask(run.controller().logout());
    held->gate.open();
    ASSERT_TRUE(run.restored());
    EXPECT_EQ(run.state().user(), c.signOut ? std::nullopt : std::optional<AccountUser>(kKim));
    if (!c.signOut) {
      // The new token is still the one in use.
      const qsizetype before = server.requests(QStringLiteral("me/delete")).size();
      // A deletion with a wrong password tests the session without ending it: the request has to
      // be sent and refused for its password, not for its token, and the member stays for the next
      // case.
      EXPECT_EQ(accountFailureOf(run.controller().deleteAccount(QStringLiteral("not-it"))),
                std::optional<AccountFailure>(AccountFailure{QStringLiteral("wrong_password"), QStringLiteral("The password is wrong."), 403}));
      EXPECT_EQ(server.requests(QStringLiteral("me/delete")).size(), before + 1);
      EXPECT_TRUE(run.state().user().has_value());
    }
  }
}

TEST_F(AccountControllerTest, SignInKeepsTheTokenOnlyWhenRemembered) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "remembered" : "this run only");
    // Both stores are replaced, so the second pass cannot find the token or the address that the
    // first one saved.
    secure = std::make_shared<InMemorySecureStore>();
    preferences = std::make_shared<InMemoryPreferenceStore>();
    // Leftovers of an earlier member, which a sign-in replaces or removes.
    awaitTask(secure->write(QStringLiteral("account_user"), recordText(AccountUser("u-old", "old@example.org"))));
    server.setNextToken(kToken);
    {
      // The inner scope ends this run before the next one starts, so the next one can know the
      // member from the stores alone.
      auto run = start();
      ASSERT_TRUE(run->restored());
      // The blanks and the tab around the address must not reach the service or the saved last
      // address, while the password has to be sent unchanged.
      awaitTask(run->controller().login(QStringLiteral("  ") + kEmail + QStringLiteral("\t"), kPassword, remember));

      EXPECT_EQ(run->state(), AccountState(true, kKim, remember));
      EXPECT_EQ(run->auth->token(), std::optional<QString>(kToken));
      EXPECT_EQ(stored(QStringLiteral("account_token")), remember ? std::optional<QString>(kToken) : std::nullopt);
      // Without remembering, the old record of u-old has to go as well. Left in place, it would
      // put another member's data beside the new session.
      EXPECT_EQ(stored(QStringLiteral("account_user")), remember ? std::optional<QString>(recordText(kKim)) : std::nullopt);
      // The address is saved in both passes, and in the preferences rather than the secure store:
      // it fills in the next sign-in and does not sign anyone in.
      EXPECT_EQ(preferences->getString(QStringLiteral("account_last_email")), std::optional<QString>(kEmail));
      EXPECT_EQ(run->controller().lastEmail(), std::optional<QString>(kEmail));

      const AccountRequest request = server.requests(QStringLiteral("auth/login")).last();
      const ordered_json body = request.json();
      EXPECT_EQ(body["email"], kEmail.toStdString());  // trimmed
      EXPECT_EQ(body["password"], kPassword.toStdString());  // as typed
      EXPECT_EQ(body["remember"], remember);
      EXPECT_EQ(QString::fromStdString(body["device_id"].get<std::string>()), stored(QStringLiteral("account_device_id")));

      // The token serves the rest of the run either way.
      EXPECT_NO_THROW(awaitTask(run->auth->me(QStringLiteral("l-x"))));
    }
    auto nextRun = start();
    ASSERT_TRUE(nextRun->restored());
    // Remembered, the next run restores kKim from the kept token. Not remembered, it starts signed
    // out but still offers the last address.
    EXPECT_EQ(nextRun->state().user(), remember ? std::optional<AccountUser>(kKim) : std::nullopt);
    EXPECT_EQ(nextRun->controller().lastEmail(), std::optional<QString>(kEmail));
  }
}

TEST_F(AccountControllerTest, AFailedSignInLeavesEverythingAsItWas) {
  // The text for a reply that came but cannot be used. Those failures carry status 0 rather than
  // the HTTP status, which sets them apart from a refusal by the service such as 401. The case
  // with status 200 shows that a refusal in the body counts even when HTTP reports success.
  const QString unreadable = QStringLiteral("The server returned an unexpected response. Please try again later.");
  const struct {
    const char* name;
    std::optional<ScriptedResponse> reply;
    QString password;
    AccountFailure failure;
  } cases[] = {
      {"wrong password", {}, QStringLiteral("nope"),
       AccountFailure{"invalid_credentials", "Wrong e-mail address or password.", 401}},
      {"no token", FakeAccountServer::success({{"user", kKim.toJson()}}), kPassword, AccountFailure{"bad_response", unreadable, 0}},
      {"token not text", FakeAccountServer::success({{"token", 5}, {"user", kKim.toJson()}}), kPassword,
       AccountFailure{"bad_response", unreadable, 0}},
      {"token that would end its header", FakeAccountServer::success({{"token", "tok\r\nX-Injected: 1"}, {"user", kKim.toJson()}}),
       kPassword, AccountFailure{"bad_response", unreadable, 0}},
      {"no user", FakeAccountServer::success({{"token", kToken.toStdString()}}), kPassword,
       AccountFailure{"bad_response", unreadable, 0}},
      {"user without uuid",
       FakeAccountServer::success({{"token", kToken.toStdString()}, {"user", {{"email", kEmail.toStdString()}}}}),
       kPassword, AccountFailure{"bad_response", unreadable, 0}},
      {"refused at status 200", FakeAccountServer::refusal(200, QStringLiteral("locked"), QStringLiteral("Locked.")),
       kPassword, AccountFailure{"locked", "Locked.", 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = start();
    ASSERT_TRUE(run->restored());
    // Taken after the restore has ended, since the restore itself may store a new device id and
    // would make the comparison below fail.
    const AccountState before = run->state();
    const auto secureBefore = secure->entries();
    if (c.reply) server.script(QStringLiteral("auth/login"), *c.reply);

    // The token is checked for being usable in a header before anything is saved, so a text with a
    // line break is a bad response like a missing one. Sign-in has to read the whole reply first
    // and store afterwards, or a token without a user would be left behind.
    EXPECT_EQ(accountFailureOf(run->controller().login(kEmail, c.password, true)), c.failure);
    EXPECT_EQ(run->state(), before);
    EXPECT_EQ(run->auth->token(), std::nullopt);
    EXPECT_EQ(secure->entries(), secureBefore);
    // The last address is saved by a successful sign-in only, so a mistyped one is not offered
    // next time.
    EXPECT_FALSE(preferences->contains(QStringLiteral("account_last_email")));
  }
}

TEST_F(AccountControllerTest, CompletingARegistrationSignsTheNewMemberIn) {
  server.setNextToken(QStringLiteral("tok-new-member"));
  auto run = start();
  ASSERT_TRUE(run->restored());
  const QString email = QStringLiteral("neo@example.org");
  awaitTask(run->auth->sendRegisterCode(email));
  // The code has to be requested before it can be verified. Verifying it gives the token that
  // completeRegister() passes on as proof that the address belongs to the new member.
  const QString verifyToken = awaitTask(run->auth->verifyRegisterCode(email, QStringLiteral("123456")));

  // Completing signs the member in like login() does: the address is trimmed, the token stays in
  // memory because remember is false, and the last address is saved.
  awaitTask(run->controller().completeRegister(std::nullopt, QStringLiteral(" ") + email, QStringLiteral("pw-neo"),
                                               QStringLiteral("pw-neo"), false, verifyToken));

  ASSERT_TRUE(run->state().user().has_value());
  EXPECT_EQ(run->state().user()->email(), email);
  EXPECT_EQ(run->state().user()->displayName(), std::nullopt);
  EXPECT_FALSE(run->state().remember());
  EXPECT_EQ(run->auth->token(), std::optional<QString>(QStringLiteral("tok-new-member")));
  EXPECT_EQ(stored(QStringLiteral("account_token")), std::nullopt);
  EXPECT_EQ(preferences->getString(QStringLiteral("account_last_email")), std::optional<QString>(email));
  const ordered_json body = server.requests(QStringLiteral("auth/register/complete")).last().json();
  EXPECT_EQ(body["email"], email.toStdString());
  // A missing name is sent as an explicit null, not left out or sent as an empty text.
  EXPECT_TRUE(body["display_name"].is_null());
}

TEST_F(AccountControllerTest, SignOutEndsSignedOutWhateverTheServiceSays) {
  // Here revoked tells whether the service has really dropped the token. It does so just in the
  // accepted case, yet the member ends signed out on this side in each of them.
  const struct {
    const char* name;
    std::optional<ScriptedResponse> reply;
    bool revoked;
  } cases[] = {
      {"accepted", {}, true},
      {"refused", FakeAccountServer::refusal(500, QStringLiteral("server_error"), {}), false},
      {"no answer", [] {
         ScriptedResponse silent;
         silent.noAnswer = true;
         return silent;
       }(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setNextToken(kToken);
    // The limit covers the sign-in before the sign-out too: at 300 ms a loaded machine (load 20) let the
    // sign-in to the loopback server time out. "no answer" waits for all of it.
    auto run = start(std::nullopt, std::chrono::seconds(2));
    ASSERT_TRUE(run->restored());
    awaitTask(run->controller().login(kEmail, kPassword, true));
    // Read after the sign-in, to compare with the id once the session has been removed.
    const QString deviceId = stored(QStringLiteral("account_device_id")).value_or(QString());
    // Scripted after the sign-in has succeeded, so that the sign-out is what fails.
    if (c.reply) server.script(QStringLiteral("auth/logout"), *c.reply);

    // A refusal or a timeout must not come out as an exception, as the caller would then take the
    // member for still signed in.
    EXPECT_NO_THROW(awaitTask(run->controller().logout()));

    EXPECT_EQ(run->state(), AccountState(true, std::nullopt, true));
    EXPECT_EQ(run->auth->token(), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("account_token")), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("account_user")), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("account_device_id")), deviceId);
    EXPECT_EQ(preferences->getString(QStringLiteral("account_last_email")), std::optional<QString>(kEmail));
    // The request still has to carry the token, so the client may forget it only once the request
    // is made.
    EXPECT_EQ(server.requests(QStringLiteral("auth/logout")).last().header("authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_EQ(server.acceptsToken(kToken), !c.revoked);
  }

  // Unreachable service: signed out here all the same.
  const QString dead = deadAccountEndpoint();
  ASSERT_FALSE(dead.isEmpty());
  // Written by hand since no sign-in is possible without the service. The restore fails to reach
  // it and keeps the stored member, who is then signed out.
  awaitTask(secure->write(QStringLiteral("account_token"), kKeptToken));
  awaitTask(secure->write(QStringLiteral("account_user"), recordText(kKim)));
  auto offline = start(dead, std::chrono::milliseconds(300));
  ASSERT_TRUE(offline->restored());
  ASSERT_EQ(offline->state().user(), kKim);
  EXPECT_NO_THROW(awaitTask(offline->controller().logout()));
  EXPECT_EQ(offline->state().user(), std::nullopt);
  EXPECT_EQ(stored(QStringLiteral("account_token")), std::nullopt);
}

TEST_F(AccountControllerTest, DeletingTheAccountSignsOutOnlyWhenTheServiceAgrees) {
  auto run = start();
  ASSERT_TRUE(run->restored());
  awaitTask(run->controller().login(kEmail, kPassword, true));

  // Unlike a sign-out, a deletion passes the refusal on and changes nothing: the member, the token
  // in memory and the stored one all stay, because the account still exists.
  EXPECT_EQ(accountFailureOf(run->controller().deleteAccount(QStringLiteral("wrong"))),
            (AccountFailure{"wrong_password", "The password is wrong.", 403}));
  EXPECT_EQ(run->state().user(), kKim);
  EXPECT_EQ(run->auth->token(), std::optional<QString>(kToken));
  EXPECT_EQ(stored(QStringLiteral("account_token")), std::optional<QString>(kToken));
  EXPECT_TRUE(server.member(kEmail).has_value());

  awaitTask(run->controller().deleteAccount(kPassword));
  EXPECT_EQ(run->state(), AccountState(true, std::nullopt, true));
  EXPECT_EQ(run->auth->token(), std::nullopt);
  EXPECT_EQ(stored(QStringLiteral("account_token")), std::nullopt);
  EXPECT_EQ(stored(QStringLiteral("account_user")), std::nullopt);
  EXPECT_FALSE(server.member(kEmail).has_value());
  const ordered_json body = server.requests(QStringLiteral("me/delete")).last().json();
  // The whole body is compared, so an extra field would fail, and a reason that was not given is
  // sent as null. The password is pasted into the JSON text as it is, which works as long as
  // kPassword holds no quote or backslash.
  EXPECT_EQ(body, ordered_json::parse(R"({"password":")" + kPassword.toStdString() + R"(","reason":null})"));
}

// No keyring: the member is signed in for the run, and the token goes nowhere else, not even the
// preference file.
TEST_F(AccountControllerTest, WithAFailingSecureStoreSignInLastsTheRunAndNothingSecretIsWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("preferences.json"));
  // A store on a real file, so the test can search what was actually written to disk.
  auto filePreferences = std::make_shared<JsonPreferenceStore>(file);
  auto broken = std::make_shared<InMemorySecureStore>();
  // From here on the store's operations fail, as they would on a desktop without a keyring
  // service.
  broken->failWith(QStringLiteral("org.freedesktop.secrets was not provided"));
  LogCapture capture;

  AppRun run(broken, filePreferences, server.endpoint(), AuthService::kDefaultTimeout);
  run.open();
  // Failing reads must not hold up the restore; it ends signed out and the application can be
  // used.
  ASSERT_TRUE(run.restored());
  awaitTask(run.controller().login(kEmail, kPassword, true));
  // remember() still shows the member's choice, although nothing could be stored.
  EXPECT_EQ(run.state(), AccountState(true, kKim, true));
  EXPECT_NO_THROW(awaitTask(run.auth->me(QStringLiteral("l-x"))));

  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray content = saved.readAll();
  // Shows that the file was really written. Without it the three searches below would also pass on
  // an empty file.
  EXPECT_TRUE(content.contains("account_last_email"));
  EXPECT_FALSE(content.contains(kToken.toUtf8()));
  EXPECT_FALSE(content.contains(kPassword.toUtf8()));
  EXPECT_FALSE(content.contains("u-kim"));
  // Rules out a second file beside the preferences, such as a fallback for the token.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
  // The failure is logged with the name of the key, which may be shown, and not with its value.
  EXPECT_FALSE(LogCapture::lines().filter(QStringLiteral("account_token")).isEmpty());

  AppRun nextRun(broken, filePreferences, server.endpoint(), AuthService::kDefaultTimeout);
  nextRun.open();
  ASSERT_TRUE(nextRun.restored());
  EXPECT_EQ(nextRun.state().user(), std::nullopt);
}

// Every flow that logs something: none of them logs a token, a password, an e-mail address or a body.
TEST_F(AccountControllerTest, NoTokenPasswordOrAddressReachesTheLog) {
  // Created before the first run, so that the messages of both restores are captured.
  LogCapture capture;
  keepSignIn();
  // The reply has no uuid and so is not a valid record. It serves the first run alone; the second
  // gets the fake's own refusal, since kKeptToken was never accepted.
  server.script(QStringLiteral("me"), FakeAccountServer::success({{"user", {{"email", kEmail.toStdString()}}}}));
  {
    auto run = start();  // restore with an invalid record in the reply
    ASSERT_TRUE(run->restored());
  }
  {
    auto run = start();  // restore refused with 401
    ASSERT_TRUE(run->restored());
    // The wrong password contains the right one, so logging what was typed would be caught by the
    // search for kPassword below.
    EXPECT_FALSE(accountFailureOf(run->controller().login(kEmail, QStringLiteral("wrong ") + kPassword, true)) == std::nullopt);
    // Makes the next sign-in fail to store its token and record, which adds the store's own error
    // messages to the log.
    secure->failWith(QStringLiteral("keyring locked"));
    awaitTask(run->controller().login(kEmail, kPassword, true));
    // The refusal's message holds the token, so logging the text the service sends would give it
    // away.
    server.script(QStringLiteral("auth/logout"),
                  FakeAccountServer::refusal(500, QStringLiteral("server_error"), QStringLiteral("Token ") + kToken));
    awaitTask(run->controller().logout());
  }
  // Checks that the restore did log its failure. If the capture had recorded nothing, the searches
  // below would pass without meaning.
  EXPECT_FALSE(LogCapture::lines().filter(QStringLiteral("自動登入失敗：")).isEmpty());
  const QString log = LogCapture::lines().join(QLatin1Char('\n'));
  for (const QString& secret : {kToken, kKeptToken, kPassword, kEmail}) {
    EXPECT_FALSE(log.contains(secret)) << "a logged secret";
  }
}

// Against the real Secret Service (./test.sh runs a private, unlocked gnome-keyring), under a service
// name of its own: a remembered sign-in comes back in the next run and a sign-out removes it.
TEST_F(AccountControllerTest, ARememberedSignInLivesInTheSystemKeyring) {
  // Where the variable is set the bus is expected, so a missing one is a failure. Elsewhere the
  // test is skipped, since a machine may well have no session bus.
  const bool testEnvironment = qEnvironmentVariableIsSet("TALLOWIN_TEST_ENV_ROOT");
  if (!QDBusConnection::sessionBus().isConnected()) {
    if (testEnvironment) FAIL() << "the test environment has no D-Bus session bus";
    GTEST_SKIP() << "no D-Bus session bus";
  }
  // A random name keeps the entries apart from those of the application and of other test runs
  // using the same keyring.
  const QString service = QStringLiteral("Tallowin-test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
  auto keyring = std::make_shared<KeychainSecureStore>(service);
  QString deviceId;
  {
    AppRun run(keyring, preferences, server.endpoint(), AuthService::kDefaultTimeout);
    run.open();
    ASSERT_TRUE(run.restored());
    awaitTask(run.controller().login(kEmail, kPassword, true));
    // Read through the keyring itself, not through the controller, which would also hold the token
    // in memory.
    EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_token"))), std::optional<QString>(kToken));
    deviceId = awaitTask(keyring->read(QStringLiteral("account_device_id"))).value_or(QString());
    EXPECT_TRUE(deviceId.startsWith(QStringLiteral("l-")));
  }
  AppRun nextRun(keyring, preferences, server.endpoint(), AuthService::kDefaultTimeout);
  nextRun.open();
  ASSERT_TRUE(nextRun.restored());
  // The second run has no state from the first. It finds the token in the keyring and asks the
  // service, which still accepts it, for the member.
  EXPECT_EQ(nextRun.state(), AccountState(true, kKim, true));
  // The same device id has to come back, or the service would see the second run as another
  // device.
  EXPECT_EQ(server.requests(QStringLiteral("me")).last().query.value(QStringLiteral("device_id")), deviceId);

  awaitTask(nextRun.controller().logout());
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_token"))), std::nullopt);
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_user"))), std::nullopt);
  // The sign-out removes the token and the record but leaves the device id, so the last step
  // removes it and nothing stays under this service name.
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_device_id"))), std::optional<QString>(deviceId));
  awaitTask(keyring->remove(QStringLiteral("account_device_id")));
}

}  // namespace
