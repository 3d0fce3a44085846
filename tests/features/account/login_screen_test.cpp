// The sign-in page opened through the router in the application's root view, in English, Arabic
// (mirrored) and Traditional Chinese, with real key and mouse input against the loopback fake of the
// account service: the route's address in the field, Tab order, a refusal whose message carries markup
// shown in red as text (and nothing fetched for it), the sign-in itself, and Escape.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/fake_http_server.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"

#include "account_screen_steps.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QTest>

using account_screen::keys;
using test_support::click;
using test_support::FakeAccountServer;
using test_support::FakeHttpServer;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

class LoginScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-ann"), QStringLiteral("ann@example.org"), QStringLiteral("ann-pass-1"),
                      QStringLiteral("Ann")});
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // The root view over the harness's router with "/me/login" pushed above the Me tab.
  QQuickItem* open(ScreenHarness& screen, const QVariant& extra = {}) {
    screen.container().read(preferenceStoreProvider)->setString(
        QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
    if (screen.showRootView() == nullptr) return nullptr;
    const auto router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/me"));
    router->push(QStringLiteral("/me/login"), extra);
    QQuickItem* page = waitFor(screen, QStringLiteral("page_LoginPage"));
    // The push slides the page in; input goes to it once it is in place.
    if (page != nullptr) waitUntil([&] { return page->x() == 0; });
    settle(std::chrono::milliseconds(250));
    return page;
  }

  FakeAccountServer server;
};

TEST_P(LoginScreenTest, ARefusalShowsTheServicesMessageAsRedTextAndTheFieldsStay) {
  // A message with markup that would fetch a picture from this listener if it were read as rich text.
  FakeHttpServer listener;
  ASSERT_TRUE(listener.listen());
  const QString message = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(listener.port());
  server.script(QStringLiteral("auth/login"), FakeAccountServer::refusal(401, QStringLiteral("invalid_credentials"), message));

  ScreenHarness screen(language());
  ASSERT_NE(open(screen, QStringLiteral("ann@example.org")), nullptr);
  QQuickItem* email = waitFor(screen, QStringLiteral("loginEmail"));
  QQuickItem* password = waitFor(screen, QStringLiteral("loginPassword"));
  ASSERT_TRUE(email && password);
  EXPECT_EQ(textOf(email), QStringLiteral("ann@example.org"));
  // With the address given, the keyboard waits in the password field.
  ASSERT_TRUE(waitUntil([&] { return password->hasActiveFocus(); }));
  keys(screen, QStringLiteral("wrong-pass"));

  // Tab order after the password: remember-me, forgot password, the button, create account.
  const QStringList order = {QStringLiteral("loginRemember"), QStringLiteral("loginForgot"),
                             QStringLiteral("loginSubmit"), QStringLiteral("loginRegister")};
  for (const QString& name : order) {
    QTest::keyClick(&screen.window(), Qt::Key_Tab);
    EXPECT_TRUE(waitFor(screen, name)->hasActiveFocus()) << name.toStdString();
  }
  // Space on the box turns remember-me off and on again.
  QQuickItem* remember = waitFor(screen, QStringLiteral("loginRemember"));
  remember->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  EXPECT_FALSE(remember->property("checked").toBool());
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  EXPECT_TRUE(remember->property("checked").toBool());

  click(screen, waitFor(screen, QStringLiteral("loginSubmit")));
  QQuickItem* error = waitFor(screen, QStringLiteral("loginError"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(textOf(error), message);
  EXPECT_EQ(error->property("textFormat").toInt(), int(Qt::PlainText));
  const QColor red = error->property("color").value<QColor>();
  EXPECT_TRUE(red.red() > 150 && red.green() < 100 && red.blue() < 100) << red.name().toStdString();
  EXPECT_EQ(textOf(email), QStringLiteral("ann@example.org"));
  EXPECT_EQ(textOf(password), QStringLiteral("wrong-pass"));
  EXPECT_FALSE(screen.container().read(accountControllerProvider).user().has_value());
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("login-error"));
  EXPECT_TRUE(listener.requests().isEmpty());
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("login-error-800x600"));

  // The right password, Enter in the field: signed in, the page pops with true.
  password->forceActiveFocus(Qt::TabFocusReason);
  password->setProperty("text", QString());
  keys(screen, QStringLiteral("ann-pass-1"));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !screen.nav().calls().isEmpty(); }));
  EXPECT_EQ(screen.nav().calls(), QStringList{QStringLiteral("pop")});
  EXPECT_EQ(screen.nav().popResults(), QList<QVariant>{QVariant(true)});
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().signInSuccess()});
  EXPECT_TRUE(screen.container().read(accountControllerProvider).user().has_value());
}

TEST_P(LoginScreenTest, TheLinksLeadToTheResetAndTheRegistrationAndEscapeLeaves) {
  ScreenHarness screen(language());
  ASSERT_NE(open(screen), nullptr);
  QQuickItem* email = waitFor(screen, QStringLiteral("loginEmail"));
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(textOf(email), QString());
  ASSERT_TRUE(waitUntil([&] { return email->hasActiveFocus(); }));
  keys(screen, QStringLiteral(" Ann@Example.org "));
  // Submitting with no password sends nothing and names the field.
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  QQuickItem* fieldError = waitFor(screen, QStringLiteral("loginPasswordError"));
  ASSERT_NE(fieldError, nullptr);
  EXPECT_EQ(textOf(fieldError), l10n::tr().enterPassword());
  EXPECT_TRUE(server.requests().isEmpty());
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("login-empty-password"));

  click(screen, waitFor(screen, QStringLiteral("loginForgot")));
  click(screen, waitFor(screen, QStringLiteral("loginRegister")));
  EXPECT_EQ(screen.nav().calls(),
            (QStringList{QStringLiteral("push /me/forgot-password"), QStringLiteral("push /me/register")}));
  EXPECT_EQ(screen.nav().extras().first(), QVariant(QStringLiteral("Ann@Example.org")));
  // Both pages were only recorded, not shown: their flows end without a result.
  screen.nav().finishPushed(std::nullopt);
  // Escape closes the page as its back arrow does, through the navigation port.
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return screen.nav().calls().endsWith(QStringLiteral("pop")); }))
      << screen.nav().calls().join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
