// The sign-in screen's rule (what fills the e-mail field) and its flows through LoginViewModel, against
// the loopback fake of the account service, the system keyring of the test environment, the real account
// controller and recording navigation and snack ports.

#include "features/account/presentation/login_rules.h"
#include "features/account/presentation/login_view_model.h"

#include "core/language/current_locales.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "shared/ports/screen_ports.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/in_memory_preference_store.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/test_keyring.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace test_support;
using namespace std::chrono_literals;

namespace {

TEST(LoginPrefill, TheRoutesAddressWinsAndTheLastOneFillsOnlyAnEmptyField) {
  const QString route = QStringLiteral("route@x.io");
  const QString last = QStringLiteral("last@x.io");
  const struct {
    QString route;
    QString typed;
    std::optional<QString> last;
    // nullopt means the rule offers nothing to fill in. A last address that is present but empty
    // gives the same result as none, as the final row shows.
    std::optional<QString> expected;
  } cases[] = {
      {route, QString(), last, route},
      {route, QStringLiteral("typed"), last, route},
      {QString(), QString(), last, last},
      {QString(), QStringLiteral("typed"), last, std::nullopt},
      {QString(), QString(), std::nullopt, std::nullopt},
      {QString(), QString(), QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(login_form::prefill(c.route, c.typed, c.last), c.expected) << c.route.toStdString() << '|' << c.typed.toStdString();
  }
}

const QString kEmail = QStringLiteral("kim.lo@example.org");
const QString kPassword = QStringLiteral("kim-pass-77");

// One fixture stands for one machine: the server, preferences and keyring stay for the whole test,
// while the container can be rebuilt over them to act as a fresh run of the app. The container is
// declared last, so it is destroyed before the stores and ports it was given.
class LoginTest : public ::testing::Test {
 protected:
  // The locale is pinned so that texts compared with l10n::tr() match. The server's address goes
  // into the preferences before the container is built, so nothing read through the container can
  // miss it.
  void SetUp() override {
    setCurrentAppLocale(AppLocale("en"));
    std::shared_ptr<KeychainSecureStore> keyring;
    TALLOWIN_TEST_KEYRING(keyring);
    secure = keyring;
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, QStringLiteral("Kim Lo")});
    preferences->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
    makeContainer();
  }
  // The overrides take the pointers as they are at this moment. A test that swaps `nav` must call
  // this again, or the view model keeps reporting to the old port.
  void makeContainer() {
    container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
        secureStoreProvider.overrideWithValue(secure),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, std::make_shared<ScriptedDialogPort>()}),
    });
  }
  // The current locale is global state, so it is cleared here to keep it from leaking into later
  // tests.
  void TearDown() override { setCurrentAppLocale(std::nullopt); }

  // The route's address is set before start(). The view model is built on the current container,
  // so it has to be gone before makeContainer() replaces that container.
  std::unique_ptr<LoginViewModel> open(const QString& routeEmail = {}) {
    auto viewModel = std::make_unique<LoginViewModel>(*container);
    viewModel->setInitialEmail(routeEmail);
    viewModel->start();
    return viewModel;
  }
  // Reads whichever container is current, so after makeContainer() the answer is about the new
  // run.
  bool signedIn() { return container->read(accountControllerProvider).user().has_value(); }

  FakeAccountServer server;
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<SecureStore> secure;
  std::shared_ptr<RecordingNavPort> nav = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks = std::make_shared<RecordingSnackPort>();
  std::unique_ptr<rx::ProviderContainer> container;
};

TEST_F(LoginTest, ASignInLeavesWithTrueOrGoesToTheMeTab) {
  const struct {
    const char* name;
    bool canPop;
    QStringList calls;
  } cases[] = {{"pops", true, {QStringLiteral("pop")}}, {"first route", false, {QStringLiteral("go /me")}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new port for each case keeps the recorded calls separate. The snack port is shared between
    // cases, which is why only its last text is checked.
    nav = std::make_shared<RecordingNavPort>();
    nav->setCanPop(c.canPop);
    makeContainer();
    auto viewModel = open();
    // The two leading spaces must not stop the sign-in.
    viewModel->setEmail(QStringLiteral("  ") + kEmail);
    viewModel->setPassword(kPassword);
    awaitTask(viewModel->submitFlow());
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(snacks->texts().last(), l10n::tr().signInSuccess());
    EXPECT_EQ(nav->calls(), c.calls);
    // The "go /me" case pops nothing, so there is no first result to look at.
    if (c.canPop) {
      EXPECT_EQ(nav->popResults().first(), QVariant(true));
    }
  }
}

TEST_F(LoginTest, TheBackArrowClosesThePageOnlyWithAPageBeneath) {
  for (const bool beneath : {true, false}) {
    SCOPED_TRACE(beneath);
    nav = std::make_shared<RecordingNavPort>();
    nav->setCanPop(beneath);
    makeContainer();
    auto viewModel = open();
    EXPECT_EQ(viewModel->canGoBack(), beneath);
    viewModel->back();
    // With no page beneath, back() records no navigation call at all, not even a "go".
    EXPECT_EQ(nav->calls(), beneath ? QStringList{QStringLiteral("pop")} : QStringList());
    // Leaving without signing in returns nothing to whoever opened the page.
    if (beneath) {
      EXPECT_FALSE(nav->popResults().first().isValid());
    }
  }
}

TEST_F(LoginTest, ARefusalShowsTheServicesMessageWithTheFieldsKept) {
  auto viewModel = open();
  // Field errors first: nothing is sent.
  awaitTask(viewModel->submitFlow());
  EXPECT_EQ(viewModel->emailError(), l10n::tr().enterEmail());
  EXPECT_EQ(viewModel->passwordError(), l10n::tr().enterPassword());
  EXPECT_TRUE(server.requests().isEmpty());

  viewModel->setEmail(kEmail);
  viewModel->setPassword(QStringLiteral("wrong-one"));
  awaitTask(viewModel->submitFlow());
  // Nothing is scripted here, so the refusal comes from the fake's own check against the member
  // added in SetUp(). Its text is shown as sent, not taken from the app's translations.
  EXPECT_EQ(viewModel->error(), QStringLiteral("Wrong e-mail address or password."));
  EXPECT_FALSE(viewModel->busy());
  EXPECT_EQ(viewModel->email(), kEmail);
  EXPECT_EQ(viewModel->password(), QStringLiteral("wrong-one"));
  EXPECT_FALSE(signedIn());
  EXPECT_TRUE(nav->calls().isEmpty());
  EXPECT_TRUE(snacks->texts().isEmpty());
}

TEST_F(LoginTest, ASecondSubmitWhileBusyDoesNothing) {
  ScriptedResponse slow = FakeAccountServer::refusal(401, QStringLiteral("x"), QStringLiteral("No."));
  // The delay holds the first request open long enough for the second submit() to arrive while the
  // view model is still busy.
  slow.delay = 300ms;
  server.script(QStringLiteral("auth/login"), slow);
  auto viewModel = open();
  viewModel->setEmail(kEmail);
  viewModel->setPassword(kPassword);
  // submit() returns without waiting for the answer, unlike awaiting submitFlow(), and busy() must
  // already be true on return.
  viewModel->submit();
  EXPECT_TRUE(viewModel->busy());
  viewModel->submit();
  ASSERT_TRUE(waitUntil([&] { return !viewModel->busy(); }));
  // One request proves that the second call was dropped, not queued until the first had finished.
  EXPECT_EQ(server.requests(QStringLiteral("auth/login")).size(), 1);
  EXPECT_EQ(viewModel->error(), QStringLiteral("No."));
}

TEST_F(LoginTest, WithoutRememberMeTheNextRunIsSignedOutWithTheAddressPrefilled) {
  auto viewModel = open();
  viewModel->setRemember(false);
  viewModel->setEmail(kEmail);
  viewModel->setPassword(kPassword);
  awaitTask(viewModel->submitFlow());
  EXPECT_TRUE(signedIn());  // for this run
  // The view model goes before the container it was built on.
  viewModel.reset();

  // The next run over the same keyring and preferences.
  makeContainer();
  const auto controller = container->read(accountControllerProvider.notifier);
  // The controller settles its state asynchronously. Checking signedIn() earlier could pass merely
  // because nothing had been restored yet.
  ASSERT_TRUE(waitUntil([&] { return container->read(accountControllerProvider).initialized(); }));
  EXPECT_FALSE(signedIn());
  EXPECT_EQ(open()->email(), kEmail);
  // The route's address wins over the last one.
  EXPECT_EQ(open(QStringLiteral("other@x.io"))->email(), QStringLiteral("other@x.io"));
}

TEST_F(LoginTest, TheResetsAddressFillsTheFieldAndARegistrationLeaves) {
  auto viewModel = open();
  viewModel->setEmail(QStringLiteral(" Kim.Lo@Example.org "));
  viewModel->setPassword(QStringLiteral("old"));
  // The flow now waits for the pushed page's result, which finishPushed() supplies in place of a
  // real page.
  viewModel->forgotPassword();
  ASSERT_EQ(nav->calls(), QStringList{QStringLiteral("push /me/forgot-password")});
  // The address is passed on trimmed but with its capitals kept.
  EXPECT_EQ(nav->extras().first(), QVariant(QStringLiteral("Kim.Lo@Example.org")));
  nav->finishPushed(QVariant(kEmail));
  // The flow resumes on its own after the result arrives, so the test waits for the old password
  // to be cleared before checking the rest.
  ASSERT_TRUE(waitUntil([&] { return viewModel->password().isEmpty(); }));
  EXPECT_EQ(viewModel->email(), kEmail);
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().passwordUpdatedSignIn()});

  // Back from the reset without a result: nothing changes.
  viewModel->setPassword(QStringLiteral("typed"));
  viewModel->forgotPassword();
  nav->finishPushed(std::nullopt);
  // Waiting for a condition can't show that nothing changes, so pending events are run once to let
  // the flow continue before the check.
  QCoreApplication::processEvents();
  EXPECT_EQ(viewModel->password(), QStringLiteral("typed"));

  viewModel->createAccount();
  EXPECT_EQ(nav->calls().last(), QStringLiteral("push /me/register"));
  // A result of true from the registration makes the sign-in page pop with true as well, so its
  // opener sees the same result as after a sign-in.
  nav->finishPushed(QVariant(true));
  ASSERT_TRUE(waitUntil([&] { return nav->calls().last() == QStringLiteral("pop"); }));
  EXPECT_EQ(nav->popResults().last(), QVariant(true));
}

}  // namespace
