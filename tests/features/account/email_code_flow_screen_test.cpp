// The registration and password-reset pages opened through the router in the application's root view,
// in English, Arabic (mirrored) and Traditional Chinese, with real key and mouse input against the
// loopback fake of the account service: every step of the registration, the reset's password step with
// a refused request (markup in the service's message shown as text), Tab order and Escape. Screenshots go
// to build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

using test_support::clickItem;
using test_support::FakeAccountServer;
using test_support::find;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

class EmailCodeFlowScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-ann"), QStringLiteral("ann@example.org"), QStringLiteral("old-pass1"),
                      std::nullopt});
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  static void type(ScreenHarness& screen, const QString& field, const QString& text) {
    QQuickItem* item = waitFor(screen, field);
    ASSERT_NE(item, nullptr) << field.toStdString();
    item->forceActiveFocus(Qt::TabFocusReason);
    keys(screen, text);
  }
  // Types ASCII text into the window's focused item, one key at a time.
  static void keys(ScreenHarness& screen, const QString& text) {
    for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
  }

  // The root view over the harness's router with `location` pushed above the Me tab.
  QQuickItem* open(ScreenHarness& screen, const QString& location, const QVariant& extra = {}) {
    screen.container().read(preferenceStoreProvider)->setString(
        QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
    if (screen.showRootView() == nullptr) return nullptr;
    const auto router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/me"));
    router->push(location, extra);
    QQuickItem* page = waitFor(screen, QStringLiteral("page_") + router->pages().last().pageName);
    // The push slides the page in; input goes to it once it is in place.
    if (page != nullptr) waitUntil([&] { return page->x() == 0; });
    settle(std::chrono::milliseconds(250));
    return page;
  }

  FakeAccountServer server;
};

TEST_P(EmailCodeFlowScreenTest, RegistrationStepByStep) {
  ScreenHarness screen(language());
  ASSERT_NE(open(screen, QStringLiteral("/me/register")), nullptr);
  QQuickItem* email = waitFor(screen, QStringLiteral("emailField"));
  ASSERT_NE(email, nullptr);
  ASSERT_TRUE(waitUntil([&] { return email->hasActiveFocus(); }));  // the step's first field takes the keyboard
  // Tab walks from the field to the button and the sign-in link.
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(waitFor(screen, QStringLiteral("primaryButton"))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(waitFor(screen, QStringLiteral("haveAccountSignIn"))->hasActiveFocus());
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("register-step0"));

  // The address typed with capitals and spaces, Enter sends it.
  type(screen, QStringLiteral("emailField"), QStringLiteral("  Bob@Example.COM "));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  QQuickItem* address = waitFor(screen, QStringLiteral("codeAddress"));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(textOf(address), QStringLiteral("bob@example.com"));
  QQuickItem* resend = waitFor(screen, QStringLiteral("resendButton"));
  ASSERT_NE(resend, nullptr);
  EXPECT_FALSE(resend->isEnabled());
  EXPECT_EQ(textOf(resend), l10n::tr().resendIn(60));
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("register-step1"));

  // Escape goes back a step and keeps the page; the address is still there.
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_NE(waitFor(screen, QStringLiteral("emailField")), nullptr);
  EXPECT_TRUE(screen.nav().calls().isEmpty());
  clickItem(screen.window(), waitFor(screen, QStringLiteral("primaryButton")));
  ASSERT_NE(waitFor(screen, QStringLiteral("codeField")), nullptr);

  // Letters vanish; the sixth digit sends the code.
  type(screen, QStringLiteral("codeField"), QStringLiteral("12a34"));
  EXPECT_EQ(textOf(find(screen, QStringLiteral("codeField"))), QStringLiteral("1234"));
  keys(screen, QStringLiteral("56"));
  QQuickItem* nickname = waitFor(screen, QStringLiteral("nicknameField"));
  ASSERT_NE(nickname, nullptr);
  EXPECT_EQ(server.requests(QStringLiteral("auth/register/verify-code")).size(), 1);

  type(screen, QStringLiteral("nicknameField"), QStringLiteral("Bob"));
  type(screen, QStringLiteral("passwordField"), QStringLiteral("abcdefg1"));
  type(screen, QStringLiteral("confirmPasswordField"), QStringLiteral("abcdefg2"));
  // Tab order on the password step: the confirmation, the remember box, the button.
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(waitFor(screen, QStringLiteral("rememberCheck"))->hasActiveFocus());
  clickItem(screen.window(), waitFor(screen, QStringLiteral("primaryButton")));
  QQuickItem* mismatch = waitFor(screen, QStringLiteral("confirmPasswordFieldError"));
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(textOf(mismatch), l10n::tr().passwordMismatch());
  // The eye shows the password as text.
  QQuickItem* password = waitFor(screen, QStringLiteral("passwordField"));
  EXPECT_EQ(password->property("echoMode").toInt(), 2);  // TextInput.Password
  clickItem(screen.window(), waitFor(screen, QStringLiteral("passwordToggle")));
  EXPECT_EQ(password->property("echoMode").toInt(), 0);  // TextInput.Normal
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("register-step2"));

  QQuickItem* confirm = waitFor(screen, QStringLiteral("confirmPasswordField"));
  confirm->setProperty("text", QString());
  type(screen, QStringLiteral("confirmPasswordField"), QStringLiteral("abcdefg1"));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !server.requests(QStringLiteral("auth/register/complete")).isEmpty(); }));
  QQuickItem* finish = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    finish = find(screen, QStringLiteral("primaryButton"));
    return finish && finish->isVisible() && finish->property("text").toString() == l10n::tr().finish();
  }));
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("register-step3"));
  clickItem(screen.window(), finish);
  EXPECT_EQ(screen.nav().calls(), QStringList{QStringLiteral("pop")});
  EXPECT_EQ(screen.nav().popResults(), QList<QVariant>{QVariant(true)});
}

TEST_P(EmailCodeFlowScreenTest, TheResetShowsARefusalAsTextUnderThePasswordStep) {
  ScreenHarness screen(language());
  ASSERT_NE(open(screen, QStringLiteral("/me/forgot-password"), QStringLiteral("Ann@Example.org")), nullptr);
  QQuickItem* email = waitFor(screen, QStringLiteral("emailField"));
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(textOf(email), QStringLiteral("Ann@Example.org"));
  EXPECT_EQ(find(screen, QStringLiteral("haveAccountSignIn"))->isVisible(), false);
  clickItem(screen.window(), waitFor(screen, QStringLiteral("primaryButton")));
  type(screen, QStringLiteral("codeField"), QStringLiteral("123456"));
  ASSERT_NE(waitFor(screen, QStringLiteral("passwordField")), nullptr);
  EXPECT_FALSE(find(screen, QStringLiteral("nicknameField"))->isVisible());
  EXPECT_FALSE(find(screen, QStringLiteral("rememberCheck"))->isVisible());

  server.script(QStringLiteral("auth/password/reset"),
                FakeAccountServer::refusal(422, QStringLiteral("weak"), QStringLiteral("<b>x</b> too weak")));
  type(screen, QStringLiteral("passwordField"), QStringLiteral("newpass12"));
  type(screen, QStringLiteral("confirmPasswordField"), QStringLiteral("newpass12"));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  QQuickItem* error = waitFor(screen, QStringLiteral("formError"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(textOf(error), QStringLiteral("<b>x</b> too weak"));
  EXPECT_EQ(error->property("textFormat").toInt(), int(Qt::PlainText));
  EXPECT_TRUE(waitFor(screen, QStringLiteral("passwordField"))->isVisible());  // still the password step
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("reset-step2"));
  // A narrow window: the step still fits.
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("reset-step2-800x600"));
}

INSTANTIATE_TEST_SUITE_P(Languages, EmailCodeFlowScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
