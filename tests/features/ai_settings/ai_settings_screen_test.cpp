// The AI settings page opened through the router in the application's root view, in English, Arabic
// (mirrored) and Traditional Chinese: an OpenAI key stored, the OpenAI-compatible server with its base URL
// and a custom model, and the ChatGPT plan signed in; and the device-code dialog through the real dialog
// host. Screenshots go to build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "features/ai_settings/presentation/ai_settings_view_model.h"
#include "features/ai_settings/providers/device_code_polling.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_settings_store.h"
#include "shared/ports/screen_ports.h"

#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/quick_find.h"
#include "support/recording_clipboard.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/test_keyring.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QQuickItem>
#include <QTest>

using test_support::awaitTask;
using test_support::click;
using test_support::FakeHttpServer;
using test_support::find;
using test_support::inTestEnvironment;
using test_support::RecordedRequest;
using test_support::RecordingClipboard;
using test_support::ScreenHarness;
using test_support::ScriptedResponse;
using test_support::scrollToEnd;
using test_support::settle;
using test_support::shown;
using test_support::testKeyring;
using test_support::waitFor;
using test_support::waitForFrame;
using test_support::waitUntil;

namespace {

// The scene rectangle of an item.
QRectF sceneRect(QQuickItem* item) {
  return item != nullptr ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

class AiSettingsScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // Types `text` into the focused item, key by key.
  static void type(ScreenHarness& screen, const char* text) {
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(&screen.window(), *c);
  }
  // The page pushed in the real root view above the Me tab, as its row pushes it.
  static QQuickItem* openPage(ScreenHarness& screen) {
    if (screen.showRootView() == nullptr) return nullptr;
    const auto router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/me"));
    router->push(QStringLiteral("/me/ai-settings"));
    QQuickItem* page = waitFor(screen, QStringLiteral("page_AiSettingsPage"));
    if (page == nullptr) return nullptr;
    // The push slides the page in; input goes to it once it is in place.
    waitUntil([&] { return page->x() == 0 && shown(find(screen, QStringLiteral("vendor_openai"))); });
    settle(std::chrono::milliseconds(250));
    return page;
  }
  // The secure store of the settings: the test environment's keyring under a service name of this test's
  // own (so a developer's stored keys are never touched), else the harness's in-memory store.
  std::vector<rx::Override> keyring() {
    keyring_ = testKeyring();
    if (!keyring_) {
      EXPECT_FALSE(inTestEnvironment()) << "the test environment has no D-Bus session bus";
      return {};
    }
    return {secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(keyring_))};
  }
  void TearDown() override {
    if (!keyring_) return;
    // Leaves nothing behind in the keyring.
    for (const AiVendor vendor : kAllAiVendors) awaitTask(keyring_->remove(AiSettingsStore::apiKeyKey(vendor)));
    awaitTask(keyring_->remove(AiSettingsStore::chatGptSessionKey()));
  }

  std::shared_ptr<KeychainSecureStore> keyring_;
  // Scrolls the page to its end, where the key or sign-in section and the note are (or back to the top).
  static void scrollToEnd(ScreenHarness& screen, bool toEnd = true) {
    test_support::scrollToEnd(screen.window(), find(screen, QStringLiteral("aiSettingsScroll")), toEnd);
  }
  static std::shared_ptr<AiSettingsStore> store(ScreenHarness& screen) {
    return screen.container().read(aiSettingsStoreProvider);
  }
};

TEST_P(AiSettingsScreenTest, OpenAiWithAStoredKey) {
  ScreenHarness screen(language(), keyring());
  const auto settings = store(screen);
  awaitTask(settings->saveVendorModel(AiVendor::openai, QStringLiteral("gpt-4o")));
  awaitTask(settings->saveApiKey(AiVendor::openai, QStringLiteral("sk-secret-1")));
  ASSERT_NE(openPage(screen), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("clearKey")), nullptr);
  for (const char* name : {"vendor_openai", "vendor_chatgptSubscription", "vendor_gemini", "vendor_anthropic",
                           "vendor_openaiCompatible", "model_gpt-5.6-luna", "model_gpt-4o", "customModelField",
                           "customModelApply", "apiKeyField", "apiKeyToggle", "saveKey", "testConnection"}) {
    EXPECT_TRUE(shown(find(screen, QString::fromLatin1(name)))) << name;
  }
  for (const char* name : {"baseUrlField", "saveUrl", "chatgptSignIn", "noPresetModels"}) {
    EXPECT_FALSE(shown(find(screen, QString::fromLatin1(name)))) << name;
  }
  // A preset model: the custom model's line is empty (its room is kept).
  EXPECT_EQ(find(screen, QStringLiteral("usingCustomModel"))->property("text").toString(), QString());
  // The stored key is never put into the field, which hides what is typed until the eye is pressed.
  QQuickItem* keyField = find(screen, QStringLiteral("apiKeyField"));
  EXPECT_EQ(keyField->property("text").toString(), QString());
  EXPECT_EQ(keyField->property("echoMode").toInt(), 2 /* TextInput.Password */);
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("ai-settings-openai"));
  scrollToEnd(screen);
  screen.screenshot(QStringLiteral("ai-settings-openai-end"));
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  scrollToEnd(screen);
  screen.screenshot(QStringLiteral("ai-settings-openai-800x600"));

  // Typed with the keyboard; Tab goes on to the eye, then to the save button, which Space presses.
  keyField->forceActiveFocus(Qt::TabFocusReason);
  type(screen, "sk-new-2");
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(find(screen, QStringLiteral("apiKeyToggle"))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  EXPECT_EQ(keyField->property("echoMode").toInt(), 0 /* TextInput.Normal */);
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(find(screen, QStringLiteral("saveKey"))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !screen.snacks().shown().isEmpty(); }));
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().apiKeySaved(QStringLiteral("OpenAI"))});
  EXPECT_EQ(awaitTask(settings->readApiKey(AiVendor::openai)), QStringLiteral("sk-new-2"));
  EXPECT_TRUE(waitUntil([&] { return keyField->property("text").toString().isEmpty(); }));

  // A tap on a vendor row chooses it.
  scrollToEnd(screen, false);
  click(screen, find(screen, QStringLiteral("vendor_openaiCompatible")));
  ASSERT_NE(waitFor(screen, QStringLiteral("baseUrlField")), nullptr);
  EXPECT_TRUE(shown(find(screen, QStringLiteral("noPresetModels"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("model_gpt-4o"))));

  click(screen, find(screen, QStringLiteral("appBarBack")));
  ASSERT_TRUE(waitUntil([&] { return screen.nav().calls() == QStringList{QStringLiteral("pop")}; }));
}

TEST_P(AiSettingsScreenTest, AnOpenAiCompatibleServer) {
  ScreenHarness screen(language());
  const auto settings = store(screen);
  awaitTask(settings->saveVendorModel(AiVendor::openaiCompatible, QStringLiteral("llama3.1:8b-instruct")));
  awaitTask(settings->saveBaseUrl(QStringLiteral("http://127.0.0.1:11434/v1")));
  ASSERT_NE(openPage(screen), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("baseUrlField")), nullptr);
  for (const char* name : {"noPresetModels", "usingCustomModel", "baseUrlStatus", "saveUrl", "apiKeyField", "saveKey",
                           "testConnection"}) {
    EXPECT_TRUE(shown(find(screen, QString::fromLatin1(name)))) << name;
  }
  EXPECT_FALSE(shown(find(screen, QStringLiteral("clearKey"))));
  EXPECT_EQ(find(screen, QStringLiteral("customModelField"))->property("placeholderText").toString(),
            QStringLiteral("llama3.1:8b-instruct"));
  EXPECT_EQ(find(screen, QStringLiteral("baseUrlField"))->property("text").toString(), QString());
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("ai-settings-compatible"));
  scrollToEnd(screen);
  screen.screenshot(QStringLiteral("ai-settings-compatible-end"));

  // An address of another scheme is refused where it is typed; Enter in the field saves.
  QQuickItem* urlField = find(screen, QStringLiteral("baseUrlField"));
  urlField->forceActiveFocus(Qt::TabFocusReason);
  type(screen, "ftp://10.0.0.2/v1");
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !screen.snacks().shown().isEmpty(); }));
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().enterValidUrl()});
  EXPECT_EQ(awaitTask(settings->load()).baseUrl(), QStringLiteral("http://127.0.0.1:11434/v1"));
}

// Saving the key, applying a model and testing the connection move no control: "Test connection" stays
// where it was ("Clear" comes after it, the test keeps the button's width while its spinner turns), the
// base-URL field and "Save URL" keep their places; and the snack of the save keeps clear of the buttons
// just pressed. In the real root view at 800 x 600, against a loopback server that answers slowly.
TEST_P(AiSettingsScreenTest, SavingAndTestingMoveNoControl) {
  FakeHttpServer vendor;
  ASSERT_TRUE(vendor.listen());
  vendor.setHandler([](const RecordedRequest&) {
    ScriptedResponse answer = ScriptedResponse::ok(R"({"choices":[{"message":{"content":"OK"}}]})");
    answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    answer.delay = std::chrono::milliseconds(1500);
    return answer;
  });
  ScreenHarness screen(language(), {}, ScreenHarness::Ports::real);
  const auto settings = store(screen);
  awaitTask(settings->saveVendorModel(AiVendor::openaiCompatible, QString()));
  awaitTask(settings->saveBaseUrl(vendor.url(QStringLiteral("/v1")).toString()));
  ASSERT_NE(openPage(screen), nullptr);
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  scrollToEnd(screen);
  const QStringList watched{QStringLiteral("testConnection"), QStringLiteral("saveUrl"), QStringLiteral("baseUrlField"),
                            QStringLiteral("saveKey")};
  auto places = [&] {
    waitForFrame(screen.window());
    QList<QRectF> rects;
    for (const QString& name : watched) rects.append(sceneRect(find(screen, name)));
    return rects;
  };
  const QList<QRectF> before = places();

  // The key, typed and saved with a click.
  find(screen, QStringLiteral("apiKeyField"))->forceActiveFocus(Qt::TabFocusReason);
  type(screen, "sk-local-1");
  click(screen, find(screen, QStringLiteral("saveKey")));
  ASSERT_NE(waitFor(screen, QStringLiteral("clearKey")), nullptr);
  QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
  ASSERT_TRUE(waitUntil([&] { return bar != nullptr && bar->isVisible(); }));
  EXPECT_EQ(places(), before) << "after saving the key";
  EXPECT_EQ(find(screen, QStringLiteral("snackText"))->property("text").toString(),
            l10n::tr().apiKeySaved(aiVendorLabel(AiVendor::openaiCompatible)));
  for (const char* name : {"saveKey", "testConnection", "clearKey"}) {
    EXPECT_FALSE(sceneRect(bar).intersects(sceneRect(find(screen, QString::fromLatin1(name))))) << name;
  }

  // A custom model, applied with Enter.
  find(screen, QStringLiteral("customModelField"))->forceActiveFocus(Qt::TabFocusReason);
  type(screen, "llama3.1");
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !find(screen, QStringLiteral("usingCustomModel"))->property("text").toString().isEmpty(); }));
  EXPECT_EQ(places(), before) << "after applying a model";

  // The connection test: its spinner takes the label's room, "Clear" stays beside it.
  const QRectF clear = sceneRect(find(screen, QStringLiteral("clearKey")));
  click(screen, find(screen, QStringLiteral("testConnection")));
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("filledButtonSpinner")) != nullptr; }));
  EXPECT_EQ(places(), before) << "while testing";
  EXPECT_EQ(sceneRect(find(screen, QStringLiteral("clearKey"))), clear);
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("filledButtonSpinner")) == nullptr; },
                        std::chrono::seconds(5)));
  EXPECT_EQ(find(screen, QStringLiteral("snackText"))->property("text").toString(),
            l10n::tr().connectionOk(aiVendorLabel(AiVendor::openaiCompatible), QStringLiteral("llama3.1")));
  EXPECT_FALSE(sceneRect(bar).intersects(sceneRect(find(screen, QStringLiteral("testConnection")))));
  screen.screenshot(QStringLiteral("ai-settings-compatible-tested-800x600"));
}

TEST_P(AiSettingsScreenTest, TheChatgptPlanSignedIn) {
  ScreenHarness screen(language(), keyring());
  const auto settings = store(screen);
  awaitTask(settings->saveVendorModel(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5")));
  awaitTask(settings->saveChatGptSession(ChatGptSession(QStringLiteral("at-1"), QStringLiteral("rt-1"),
                                                        4'000'000'000'000, QStringLiteral("acc-1"),
                                                        QStringLiteral("student@uni.example"), QStringLiteral("plus"))));
  ASSERT_NE(openPage(screen), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("chatgptSignOut")), nullptr);
  for (const char* name : {"chatgptSignIn", "chatgptDeviceCode", "chatgptTest", "chatgptStatus", "model_gpt-5.5"}) {
    EXPECT_TRUE(shown(find(screen, QString::fromLatin1(name)))) << name;
  }
  for (const char* name : {"apiKeyField", "saveKey", "baseUrlField"}) {
    EXPECT_FALSE(shown(find(screen, QString::fromLatin1(name)))) << name;
  }
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("ai-settings-chatgpt"));
  scrollToEnd(screen);
  screen.screenshot(QStringLiteral("ai-settings-chatgpt-end"));
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(250));
  scrollToEnd(screen);
  screen.screenshot(QStringLiteral("ai-settings-chatgpt-800x600"));
}

// The dialog through the real dialog host: the code, the page's address, "Copy code" (the dialog stays),
// and its own end once the loop stops polling.
TEST_P(AiSettingsScreenTest, TheDeviceCodeDialog) {
  const auto clipboard = std::make_shared<RecordingClipboard>();
  ScreenHarness screen(language(), {clipboardProvider.overrideWithValue(std::static_pointer_cast<ClipboardPort>(clipboard))},
                       ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  screen.container().read(deviceCodePollingProvider.notifier)->set(true);
  NamedViewRequest request{.name = AiSettingsViewModel::deviceCodeDialogFile(),
                           .arguments = {{QStringLiteral("userCode"), QStringLiteral("WXYZ-7788")},
                                         {QStringLiteral("verificationUrl"),
                                          QStringLiteral("https://auth.example/codex/device")}},
                           .dismissible = false};
  const std::shared_ptr<DialogPort> dialogs = screen.container().read(screenPortsProvider).dialogs;
  auto shownDialog = dialogs->dialog(std::move(request));
  ASSERT_NE(waitFor(screen, QStringLiteral("deviceCodeCopy")), nullptr);
  EXPECT_EQ(find(screen, QStringLiteral("deviceCodeText"))->property("text").toString(), QStringLiteral("WXYZ-7788"));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("deviceCodeCancel"))));
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("device-code-dialog"));

  click(screen, find(screen, QStringLiteral("deviceCodeCopy")));
  ASSERT_TRUE(waitUntil([&] { return clipboard->text_ == QStringLiteral("WXYZ-7788"); }));
  settle(std::chrono::milliseconds(100));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("deviceCodeCopy"))));

  screen.container().read(deviceCodePollingProvider.notifier)->set(false);
  EXPECT_EQ(awaitTask(std::move(shownDialog), std::chrono::seconds(5)), std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("deviceCodeCopy"))); }));

  // Escape is its cancel.
  screen.container().read(deviceCodePollingProvider.notifier)->set(true);
  NamedViewRequest again{.name = AiSettingsViewModel::deviceCodeDialogFile(),
                         .arguments = {{QStringLiteral("userCode"), QStringLiteral("WXYZ-7788")}},
                         .dismissible = false};
  auto second = dialogs->dialog(std::move(again));
  ASSERT_NE(waitFor(screen, QStringLiteral("deviceCodeCopy")), nullptr);
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("deviceCodeCopy"))->hasActiveFocus(); }));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  EXPECT_EQ(awaitTask(std::move(second), std::chrono::seconds(5)), std::nullopt);
}

const auto kLanguageName = [](const auto& info) {
  return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
};

INSTANTIATE_TEST_SUITE_P(Languages, AiSettingsScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);

}  // namespace
