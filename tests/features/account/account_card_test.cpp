// The account card of the Me tab: its rules (avatar letter, lines), its view model over the real account
// controller (the loopback fake of the account service, the system keyring of the test environment,
// recording navigation), and the card itself signed out and signed in, clicked with the mouse, in English,
// Arabic (mirrored) and Traditional Chinese.

#include "features/account/widgets/account_card_rules.h"
#include "features/account/widgets/account_card_view_model.h"

#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "shared/ports/screen_ports.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/in_memory_preference_store.h"
#include "support/quick_find.h"
#include "support/recording_ports.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/scripted_dialog_port.h"
#include "support/test_keyring.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using test_support::awaitTask;
using test_support::click;
using test_support::FakeAccountServer;
using test_support::findInScene;
using test_support::InMemoryPreferenceStore;
using test_support::RecordingNavPort;
using test_support::RecordingSnackPort;
using test_support::ScreenHarness;
using test_support::ScriptedDialogPort;
using test_support::waitUntil;

namespace {

// Pins the interface language to English before a test and clears it afterwards. The locale set
// here outlives the fixture object, so without the reset one test's language would carry over into
// the next.
class AccountCardRules : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentAppLocale(AppLocale("en")); }
  void TearDown() override { setCurrentAppLocale(std::nullopt); }
};

// A name of std::nullopt means the member has no name, which is not the same as a blank one:
// title() falls back to the address for the first but shows the second as it is.
AccountUser member(const QString& email, std::optional<QString> name) {
  return AccountUser(QStringLiteral("u-1"), email, std::move(name));
}

// The letter comes from the name once outer blanks are dropped, else from the address treated the
// same way, else it is "?". It is put in upper case, so "éva" gives "É". The 𝒜 cases guard against
// taking a single QChar: that letter is a surrogate pair in UTF-16, and its first half alone would
// be an unprintable character.
TEST_F(AccountCardRules, TheLetterIsTheFirstWholeCharacterOfTheNameElseTheAddress) {
  const struct {
    std::optional<AccountUser> member;
    QString letter;
  } cases[] = {
      {std::nullopt, QStringLiteral("?")},
      {member(QStringLiteral("kim@x.io"), QStringLiteral("kim Lo")), QStringLiteral("K")},
      {member(QStringLiteral("kim@x.io"), QStringLiteral("éva")), QStringLiteral("É")},
      {member(QStringLiteral("kim@x.io"), QStringLiteral("𝒜lice")), QStringLiteral("𝒜")},
      {member(QStringLiteral("𝒜@x.io"), std::nullopt), QStringLiteral("𝒜")},
      {member(QStringLiteral("bob@x.io"), QStringLiteral("   ")), QStringLiteral("B")},
      {member(QStringLiteral("  bob@x.io"), std::nullopt), QStringLiteral("B")},
      {member(QStringLiteral("  "), QStringLiteral(" ")), QStringLiteral("?")},
      {member(QString(), std::nullopt), QStringLiteral("?")},
  };
  for (const auto& c : cases) {
    // The cases carry no names, so the member's JSON in the message is what tells which one
    // failed.
    EXPECT_EQ(account_card::initial(c.member), c.letter) << (c.member ? c.member->toJson().dump() : "signed out");
  }
}

TEST_F(AccountCardRules, TheLinesShowTheNameAsItIsAndTheAddress) {
  EXPECT_EQ(account_card::title(std::nullopt), l10n::tr().notSignedIn());
  EXPECT_EQ(account_card::subtitle(std::nullopt), QString());
  EXPECT_EQ(account_card::title(member(QStringLiteral("bob@x.io"), std::nullopt)), QStringLiteral("bob@x.io"));
  // A blank name is shown as it is (the letter comes from the address).
  EXPECT_EQ(account_card::title(member(QStringLiteral("bob@x.io"), QStringLiteral("  "))), QStringLiteral("  "));
  EXPECT_EQ(account_card::title(member(QStringLiteral("bob@x.io"), QStringLiteral("Bob"))), QStringLiteral("Bob"));
  EXPECT_EQ(account_card::subtitle(member(QStringLiteral("bob@x.io"), QStringLiteral("Bob"))), QStringLiteral("bob@x.io"));
}

const QString kEmail = QStringLiteral("kim.lo@example.org");
const QString kPassword = QStringLiteral("kim-pass-77");

// Adds the account service, the stores and the navigation recorder to the pinned locale. They
// belong to the fixture rather than to a container, so two containers made by run() see the same
// saved data, as two starts of the application would.
class AccountCardTest : public AccountCardRules {
 protected:
  void SetUp() override {
    AccountCardRules::SetUp();
    TALLOWIN_TEST_KEYRING(keyring);
    // The server has to listen before its endpoint is put in the preferences below.
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, QStringLiteral("Kim Lo")});
    // The account client is not overridden in run(). It reaches the loopback server through this
    // preference, so the real controller and client are what is tested.
    preferences->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
  }

  FakeAccountServer server;
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<KeychainSecureStore> keyring;
  std::shared_ptr<RecordingNavPort> nav = std::make_shared<RecordingNavPort>();

  // One run of the application over the test's stores.
  std::unique_ptr<rx::ProviderContainer> run() {
    // Each call gives a container with provider state of its own over the same preferences,
    // keyring and navigation recorder. What a second container knows of the member therefore has
    // to come from the stores or the service.
    return std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
        secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(keyring)),
        screenPortsProvider.overrideWithValue(
            ScreenPorts{nav, std::make_shared<RecordingSnackPort>(), std::make_shared<ScriptedDialogPort>()}),
    });
  }
};

TEST_F(AccountCardTest, FollowsTheAccountStateAndOpensTheAccountScreens) {
  const auto container = run();
  // Declared after the container it reads from, so that it is destroyed first. The restored card
  // further down follows the same order.
  AccountCardViewModel card(*container);
  int changes = 0;
  QObject::connect(&card, &AccountCardViewModel::changed, [&] { ++changes; });
  EXPECT_FALSE(card.signedIn());
  EXPECT_EQ(card.initial(), QStringLiteral("?"));
  EXPECT_EQ(card.title(), l10n::tr().notSignedIn());
  // Its texts are read again when the interface language changes.
  const int beforeLanguage = changes;
  awaitTask(container->read(localePrefsProvider.notifier)->setApp(QStringLiteral("ar")));
  EXPECT_GT(changes, beforeLanguage);
  awaitTask(container->read(localePrefsProvider.notifier)->setApp(std::nullopt));
  card.signIn();
  card.registerAccount();
  // The whole list is compared, which also shows that creating the card and switching the language
  // opened no screen.
  EXPECT_EQ(nav->calls(), (QStringList{QStringLiteral("push /me/login"), QStringLiteral("push /me/register")}));

  const auto controller = container->read(accountControllerProvider.notifier);
  // Remembered (true), so that the sign-in reaches the keyring and the second container below can
  // restore it.
  awaitTask(controller->login(kEmail, kPassword, true));
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(card.signedIn());
  EXPECT_EQ(card.initial(), QStringLiteral("K"));
  EXPECT_EQ(card.title(), QStringLiteral("Kim Lo"));
  EXPECT_EQ(card.subtitle(), kEmail);
  card.openAccount();
  EXPECT_EQ(nav->calls().last(), QStringLiteral("push /me/account"));

  // The next run: the card's first read of the account state starts the restore from the keyring, and
  // the card follows it to the member.
  {
    const auto nextRun = run();
    AccountCardViewModel restored(*nextRun);
    // The restore is asynchronous, so the card may start signed out and has to be waited for.
    // After login() and logout() no wait is needed: the card already shows the new state when the
    // awaited task ends.
    EXPECT_TRUE(waitUntil([&] { return restored.signedIn(); }));
    EXPECT_EQ(restored.title(), QStringLiteral("Kim Lo"));
  }

  awaitTask(controller->logout());
  EXPECT_FALSE(card.signedIn());
  EXPECT_EQ(card.initial(), QStringLiteral("?"));
  EXPECT_EQ(card.title(), l10n::tr().notSignedIn());
  EXPECT_EQ(card.subtitle(), QString());
  // Signing out leaves the device id in the keyring, so the test removes it by hand rather than
  // leave an entry behind.
  awaitTask(keyring->remove(QStringLiteral("account_device_id")));
}

// The parameter is the language tag handed to the screen harness, so this fixture does not pin a
// locale itself.
class AccountCardScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Comes first because a skip in SetUp leaves at once and keeps the test body from running, so
    // no server is started where nothing can be drawn.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(server.listen());
    // The name holds markup on purpose: the card has to show the tags as plain characters, not
    // turn "ok" bold.
    server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, QStringLiteral("Kim Lo <b>ok</b>")});
  }
  FakeAccountServer server;
};

TEST_P(AccountCardScreenTest, SignedOutAndSignedIn) {
  ScreenHarness screen(QString::fromLatin1(GetParam()));
  // Set before the QML is loaded, since creating the card reads the account state and that already
  // needs the address of the service.
  screen.container().read(preferenceStoreProvider)->setString(
      QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
  QQuickItem* root = screen.showQml(R"(
import QtQuick
import Tallowin
Item {
    AccountCard { x: 24; y: 24; width: 420 }
}
)");
  ASSERT_NE(root, nullptr) << screen.errors().toStdString();
  QQuickItem* signIn = findInScene(screen.window(), QStringLiteral("cardSignIn"));
  QQuickItem* registerButton = findInScene(screen.window(), QStringLiteral("cardRegister"));
  ASSERT_TRUE(signIn && registerButton);
  // Items can be found before they are laid out. Without this wait both buttons could still have
  // width 0, and the comparison of widths below would pass without proving anything.
  ASSERT_TRUE(waitUntil([&] { return signIn->isVisible() && signIn->width() > 0; }));
  EXPECT_NEAR(signIn->width(), registerButton->width(), 1.0);  // side by side, equal widths
  // The condition is never true, so this is simply a pause of 200 ms that lets the picture settle
  // before the screenshot. The result is of no interest.
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
  screen.screenshot(QStringLiteral("account-card-signed-out"));
  click(screen, signIn);
  click(screen, registerButton);
  EXPECT_EQ(screen.nav().calls(), (QStringList{QStringLiteral("push /me/login"), QStringLiteral("push /me/register")}));

  const auto controller = screen.container().read(accountControllerProvider.notifier);
  awaitTask(controller->login(kEmail, kPassword, false));
  QQuickItem* title = findInScene(screen.window(), QStringLiteral("accountTitle"));
  ASSERT_TRUE(waitUntil([&] { return title->property("text").toString() == QStringLiteral("Kim Lo <b>ok</b>"); }));
  // The text property returns the raw string whatever the format is, so the check of the text
  // above cannot tell whether the tags are interpreted. The format has to be checked as well.
  EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
  // The name in Latin letters still sits by the avatar in a right-to-left layout.
  const bool rightToLeft = screen.language() == QStringLiteral("ar");
  // A QML Text without an alignment of its own follows the direction of its content, which would
  // put "Kim Lo" on the left even in Arabic. The effective value is the one after mirroring, hence
  // right for "ar" and left for the other two.
  EXPECT_EQ(title->property("effectiveHorizontalAlignment").toInt(), int(rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  EXPECT_EQ(findInScene(screen.window(), QStringLiteral("accountInitial"))->property("text").toString(), QStringLiteral("K"));
  // The pointer found while signed out is still used here: the button stays in the scene after the
  // sign-in and is merely hidden.
  EXPECT_FALSE(signIn->isVisible());
  QQuickItem* settings = findInScene(screen.window(), QStringLiteral("cardSettings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
  screen.screenshot(QStringLiteral("account-card-signed-in"));
  click(screen, settings);
  EXPECT_EQ(screen.nav().calls().last(), QStringLiteral("push /me/account"));
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountCardScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest takes only letters, digits and underscores in a parameter
                           // name, so "zh-Hant" becomes "zhHant".
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
