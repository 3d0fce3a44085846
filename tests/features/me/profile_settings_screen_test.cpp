// The profile settings page opened through the router in the application's root view, in English,
// Arabic (mirrored) and Traditional Chinese, with the real dialog host and real mouse and key input: the
// rows, the address dialog with a test against a loopback Whisper server and its save, the test row, the
// quick-record row that ends on the router's fallback, and the way back. Screenshots go to
// build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/transcription_settings.h"

#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QTest>

using test_support::click;
using test_support::FakeHttpServer;
using test_support::find;
using test_support::RecordedRequest;
using test_support::ScreenHarness;
using test_support::ScriptedResponse;
using test_support::settle;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

class ProfileSettingsScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(whisper.listen());
    whisper.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(404); });
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  static QString valueOf(QQuickItem* tile) { return tile ? tile->property("value").toString() : QString(); }

  // The root view with the page pushed above the Me tab, as its row pushes it.
  static QQuickItem* open(ScreenHarness& screen) {
    if (screen.showRootView() == nullptr) return nullptr;
    const auto router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/me"));
    router->push(QStringLiteral("/me/settings"));
    QQuickItem* page = waitFor(screen, QStringLiteral("page_ProfileSettingsPage"));
    // The push slides the page in; input goes to it once it is in place.
    if (page != nullptr) waitUntil([&] { return page->x() == 0; });
    settle(std::chrono::milliseconds(250));
    return page;
  }
  static std::shared_ptr<PreferenceStore> preferences(ScreenHarness& screen) {
    return screen.container().read(preferenceStoreProvider);
  }

  FakeHttpServer whisper;
};

TEST_P(ProfileSettingsScreenTest, RowsDialogAndTest) {
  ScreenHarness screen(language(), {}, ScreenHarness::Ports::real);
  TranscriptionSettings::saveWhisperModel(*preferences(screen), WhisperModel::small);
  ASSERT_NE(open(screen), nullptr);
  QQuickItem* modelRow = waitFor(screen, QStringLiteral("profileWhisperModel"));
  QQuickItem* addressRow = waitFor(screen, QStringLiteral("profileWhisperUrl"));
  ASSERT_NE(modelRow, nullptr);
  ASSERT_NE(addressRow, nullptr);
  EXPECT_EQ(valueOf(modelRow), QStringLiteral("Small"));
  EXPECT_EQ(valueOf(addressRow), QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(textOf(waitFor(screen, QStringLiteral("profileWhisperTestStatus"))), QStringLiteral("測試"));
  for (int index = 0; index < 6; ++index) {
    EXPECT_NE(waitFor(screen, QStringLiteral("settingsRow_%1").arg(index)), nullptr) << index;
  }
  EXPECT_EQ(valueOf(find(screen, QStringLiteral("settingsRow_1"))), QStringLiteral("中文 (台灣)"));
  screen.screenshot(QStringLiteral("profile-settings"));
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("profile-settings-800x600"));
  screen.window().resize(1280, 720);
  settle(std::chrono::milliseconds(250));

  // The address dialog: prefilled and focused; the typed address (the loopback server) is tested before
  // it is saved.
  click(screen, addressRow);
  QQuickItem* field = waitFor(screen, QStringLiteral("whisperUrlField"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  EXPECT_EQ(textOf(field), QStringLiteral("http://127.0.0.1:8080"));
  QTest::keyClick(&screen.window(), Qt::Key_A, Qt::ControlModifier);
  for (const QChar c : whisper.url(QString()).toString()) QTest::keyClick(&screen.window(), c.toLatin1());
  click(screen, waitFor(screen, QStringLiteral("whisperProbe")));
  // The click leaves the keyboard in the field, whatever the test's speed.
  EXPECT_TRUE(field->hasActiveFocus());
  QQuickItem* message = waitFor(screen, QStringLiteral("whisperProbeMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(textOf(message).contains(QStringLiteral("Whisper Large-v3"))) << textOf(message).toStdString();
  EXPECT_EQ(message->property("color").value<QColor>(), QColor(QStringLiteral("#16A34A")));
  ASSERT_EQ(whisper.requests().size(), 1);
  EXPECT_FALSE(preferences(screen)->contains(QLatin1String(preference_keys::kWhisperHttpBaseUrl)));
  settle(std::chrono::milliseconds(250));
  screen.screenshot(QStringLiteral("whisper-server-dialog"));

  // Enter saves: the row shows the new address, the test row tests it.
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("whisperUrlField")) == nullptr; }));
  EXPECT_EQ(TranscriptionSettings::loadWhisperHttpBaseUrl(*preferences(screen)), whisper.url(QString()).toString());
  EXPECT_EQ(valueOf(addressRow), QStringLiteral("127.0.0.1:%1").arg(whisper.url(QString()).port()));
  click(screen, waitFor(screen, QStringLiteral("profileWhisperTest")));
  EXPECT_TRUE(waitUntil([&] { return textOf(find(screen, QStringLiteral("profileWhisperTestStatus"))) == QStringLiteral("成功"); }));
  EXPECT_EQ(whisper.requests().size(), 2);

  // "還原預設" stores the default address; Escape closes the dialog without an answer.
  click(screen, addressRow);
  click(screen, waitFor(screen, QStringLiteral("whisperRestoreDefault")));
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("whisperUrlField")) == nullptr; }));
  EXPECT_EQ(preferences(screen)->getString(QLatin1String(preference_keys::kWhisperHttpBaseUrl)),
            QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl));
  click(screen, addressRow);
  ASSERT_NE(waitFor(screen, QStringLiteral("whisperUrlField")), nullptr);
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("whisperUrlField")) == nullptr; }));
  EXPECT_EQ(valueOf(addressRow), QStringLiteral("127.0.0.1:8080"));

  // The back arrow pops to the Me tab.
  const auto router = screen.container().read(appRouterProvider);
  click(screen, waitFor(screen, QStringLiteral("appBarBack")));
  EXPECT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/me"); }));
}

// "快速錄音" pushes a location that no route defines: the router shows the course list instead.
TEST_P(ProfileSettingsScreenTest, TheQuickRecordRowEndsOnTheCourseList) {
  ScreenHarness screen(language(), {}, ScreenHarness::Ports::real);
  ASSERT_NE(open(screen), nullptr);
  const auto router = screen.container().read(appRouterProvider);
  click(screen, waitFor(screen, QStringLiteral("settingsRow_3")));  // a placeholder: nothing happens
  settle(std::chrono::milliseconds(250));
  EXPECT_EQ(router->location(), QStringLiteral("/me/settings"));
  click(screen, waitFor(screen, QStringLiteral("settingsRow_0")));
  EXPECT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/lectures"); }))
      << router->location().toStdString();
}

const auto kLanguageName = [](const auto& info) {
  return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
};

INSTANTIATE_TEST_SUITE_P(Languages, ProfileSettingsScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);

}  // namespace
