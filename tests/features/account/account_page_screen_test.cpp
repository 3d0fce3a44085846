// The account page opened through the router in the application's root view, in English, Arabic
// (mirrored) and Traditional Chinese: signed in, with a ChatGPT sign-in and one consent given. Which
// rows end in a chevron, real mouse and key input on the rows and the delete button, the sign-out that
// turns the member rows into the sign-in row, and the deactivation dialog of the application's own
// dialog host typed into with the keyboard.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_settings_store.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include "account_screen_steps.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

using namespace test_support;
using namespace account_screen;

namespace {

const QString kEmail = QStringLiteral("kim.lo@example.org");
const QString kPassword = QStringLiteral("kim-pass-77");

class AccountPageScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, QStringLiteral("Kim Lo <i>x</i>")});
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // Signed in, a ChatGPT sign-in stored and the language-model consent given; the root view over the
  // harness's router with "/me/account" pushed above the Me tab.
  QQuickItem* open(ScreenHarness& screen) {
    rx::ProviderContainer& container = screen.container();
    container.read(preferenceStoreProvider)->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl),
                                                       server.endpoint());
    container.read(preferenceStoreProvider)->setBool(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
    const auto aiSettings = container.read(aiSettingsStoreProvider);
    awaitTask(aiSettings->saveChatGptSession(ChatGptSession(QStringLiteral("at-1"), QStringLiteral("rt-1"),
                                                            4'000'000'000'000, QStringLiteral("acc-1"),
                                                            QStringLiteral("kim@example.org"), QStringLiteral("plus"))));
    const auto controller = container.read(accountControllerProvider.notifier);
    awaitTask(controller->login(kEmail, kPassword, false));
    if (screen.showRootView() == nullptr) return nullptr;
    const auto router = container.read(appRouterProvider);
    router->go(QStringLiteral("/me"));
    router->push(QStringLiteral("/me/account"));
    QQuickItem* page = waitFor(screen, QStringLiteral("page_AccountPage"));
    if (page != nullptr) waitUntil([&] { return page->x() == 0; });
    settle(std::chrono::milliseconds(250));
    return page;
  }

  FakeAccountServer server;
};

TEST_P(AccountPageScreenTest, SignedInWithChatGptAndOneConsent) {
  ScreenHarness screen(language());
  ASSERT_NE(open(screen), nullptr);
  QQuickItem* chatgpt = waitFor(screen, QStringLiteral("chatgptTile"));
  ASSERT_NE(chatgpt, nullptr);
  ASSERT_TRUE(waitUntil([&] { return findItem(chatgpt, QStringLiteral("tileTrailing"))->isVisible(); }));

  // A chevron only on a row with an action and no trailing text.
  const struct {
    const char* row;
    bool chevron;
    QString trailing;
  } rows[] = {
      {"accountMember", false, QString()},
      {"accountSignOut", true, QString()},
      {"accountDeactivate", true, QString()},
      {"chatgptTile", false, l10n::tr().signOut()},
      {"dataLocationTile", false, QString()},
      {"consentTile", false, l10n::tr().revoke()},
      {"privacyTile", true, QString()},
      {"termsTile", true, QString()},
  };
  for (const auto& r : rows) {
    QQuickItem* row = waitFor(screen, QString::fromLatin1(r.row));
    ASSERT_NE(row, nullptr) << r.row;
    EXPECT_EQ(findItem(row, QStringLiteral("tileChevron"))->isVisible(), r.chevron) << r.row;
    QQuickItem* trailing = findItem(row, QStringLiteral("tileTrailing"));
    EXPECT_EQ(trailing->isVisible() ? trailing->property("text").toString() : QString(), r.trailing) << r.row;
  }
  QQuickItem* member = waitFor(screen, QStringLiteral("accountMember"));
  EXPECT_EQ(findItem(member, QStringLiteral("tileTitle"))->property("text").toString(), QStringLiteral("Kim Lo <i>x</i>"));
  EXPECT_EQ(findItem(member, QStringLiteral("tileTitle"))->property("textFormat").toInt(), int(Qt::PlainText));
  EXPECT_EQ(findItem(chatgpt, QStringLiteral("tileSubtitle"))->property("text").toString(),
            QStringLiteral("kim@example.org（Plus）"));
  EXPECT_FALSE(find(screen, QStringLiteral("accountSignInTile"))->isVisible());
  screen.screenshot(QStringLiteral("account-page"));
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("account-page-800x600"));
  // The end of the list: the red delete button and its note.
  QQuickItem* scroller = find(screen, QStringLiteral("accountScroller"));
  scrollToEnd(screen.window(), scroller);
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("account-page-end-800x600"));
  scrollToEnd(screen.window(), scroller, false);
  settle(std::chrono::milliseconds(250));

  // The delete button with the keyboard: Tab reaches it, Enter asks first (cancelled here).
  QQuickItem* deleteAll = waitFor(screen, QStringLiteral("deleteAllData"));
  ASSERT_NE(deleteAll, nullptr);
  deleteAll->forceActiveFocus(Qt::TabFocusReason);
  screen.dialogs().answerNext(false);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return screen.dialogs().shown().size() == 1; }));
  EXPECT_EQ(screen.dialogs().shown().first().title, l10n::tr().deleteAllDataTitle());

  // A row without an action does nothing when clicked; the sign-out row asks and signs out.
  click(screen, waitFor(screen, QStringLiteral("accountMember")));
  settle(std::chrono::milliseconds(250));
  EXPECT_EQ(screen.dialogs().shown().size(), 1);
  screen.dialogs().answerNext(true);
  click(screen, waitFor(screen, QStringLiteral("accountSignOut")));
  QQuickItem* signIn = waitFor(screen, QStringLiteral("accountSignInTile"));
  ASSERT_NE(signIn, nullptr);
  EXPECT_FALSE(find(screen, QStringLiteral("accountSignOut"))->isVisible());
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().signedOut()});
  click(screen, signIn);
  EXPECT_EQ(screen.nav().calls(), QStringList{QStringLiteral("push /me/login")});
}

INSTANTIATE_TEST_SUITE_P(Languages, AccountPageScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

// The deactivation dialog in the application's own dialog host: the password typed with the keyboard,
// the red button, the service's refusal in a snack, and then the right password.
TEST(AccountPageDialogTest, TheDeactivationDialogTakesThePasswordAndEmptiesItsField) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  FakeAccountServer server;
  ASSERT_TRUE(server.listen());
  server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, std::nullopt});
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  rx::ProviderContainer& container = screen.container();
  container.read(preferenceStoreProvider)->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl),
                                                     server.endpoint());
  const auto controller = container.read(accountControllerProvider.notifier);
  awaitTask(controller->login(kEmail, kPassword, false));
  ASSERT_NE(screen.showRootView(), nullptr);
  const auto router = container.read(appRouterProvider);
  router->go(QStringLiteral("/me"));
  router->push(QStringLiteral("/me/account"));
  QQuickItem* deactivate = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    deactivate = findInScene(screen.window(), QStringLiteral("accountDeactivate"));
    return deactivate && deactivate->isVisible() && deactivate->mapToScene(QPointF(0, 0)).x() >= 0 &&
           findInScene(screen.window(), QStringLiteral("page_AccountPage"))->x() == 0;
  }));
  settle(std::chrono::milliseconds(250));

  const auto openDialog = [&]() -> QQuickItem* {
    // The dialog before has gone, with its closing animation, before the row is clicked.
    waitUntil([&] {
      QQuickItem* open = find(screen, QStringLiteral("deactivatePassword"));
      return open == nullptr || !open->isVisible();
    });
    settle(std::chrono::milliseconds(250));
    click(screen, deactivate);
    QQuickItem* field = nullptr;
    waitUntil([&] {
      field = findInScene(screen.window(), QStringLiteral("deactivatePassword"));
      return field && field->isVisible() && field->hasActiveFocus();
    });
    return field;
  };

  QQuickItem* field = openDialog();
  ASSERT_NE(field, nullptr);
  keys(screen, QStringLiteral("wrong"));
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("account-deactivate-dialog"));
  QQuickItem* confirm = waitFor(screen, QStringLiteral("deactivateConfirm"));
  ASSERT_NE(confirm, nullptr);
  click(screen, confirm);
  ASSERT_TRUE(waitUntil([&] { return server.requests(QStringLiteral("me/delete")).size() == 1; }));
  EXPECT_EQ(server.requests(QStringLiteral("me/delete")).first().json().value("password", ""), "wrong");
  settle(std::chrono::milliseconds(250));
  EXPECT_TRUE(container.read(accountControllerProvider).user().has_value());

  // Escape closes the dialog with nothing: nothing is sent.
  field = openDialog();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->property("text").toString(), QString());  // a new, empty field
  QTest::keyClick(&screen.window(), 'x');
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  settle(std::chrono::milliseconds(400));
  EXPECT_EQ(server.requests(QStringLiteral("me/delete")).size(), 1);

  // The right password, Enter in the field.
  field = openDialog();
  ASSERT_NE(field, nullptr);
  keys(screen, kPassword);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !container.read(accountControllerProvider).user().has_value(); }));
  EXPECT_EQ(server.requests(QStringLiteral("me/delete")).size(), 2);
  EXPECT_NE(findInScene(screen.window(), QStringLiteral("accountSignInTile")), nullptr);

  // The back arrow closes the page through the real navigation port: the router shows the Me tab again.
  settle(std::chrono::milliseconds(400));
  QQuickItem* page = find(screen, QStringLiteral("page_AccountPage"));
  ASSERT_NE(page, nullptr);
  QQuickItem* back = nullptr;
  for (QQuickItem* item : page->findChildren<QQuickItem*>(QStringLiteral("appBarBack"))) {
    if (shown(item)) back = item;
  }
  ASSERT_NE(back, nullptr);
  click(screen, back);
  EXPECT_TRUE(waitUntil([&] { return router->pages().last().pageName != QStringLiteral("AccountPage"); }));
}

}  // namespace
