#pragma once

// The ground of the AI settings tests: the real AiSettingsStore over the test environment's keyring and
// an in-memory preference store (an in-memory secure store where a test makes the store fail), a loopback fake
// of the ChatGPT sign-in server (device codes, polls, token redemption) and of a language-model vendor,
// the sign-in's callback server on a free loopback port, a fake clock and a manual sleeper for the
// device-code loop, a scripted browser and clipboard, recording navigation and snack ports, scripted
// confirmations and a device-code dialog that stays open until the test cancels it or the loop ends.

#include "features/ai_settings/presentation/ai_settings_view_model.h"
#include "features/ai_settings/providers/ai_settings_notifier.h"
#include "features/ai_settings/providers/device_code_polling.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "shared/ports/screen_ports.h"
#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/loopback_ports.h"
#include "support/manual_sleeper.h"
#include "support/recording_clipboard.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/scripted_url_launcher.h"
#include "support/test_keyring.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace ai_settings_test {

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;
using test_support::waitUntil;

// Dialogs for the settings flows: confirmations come from the scripted port; the device-code dialog stays
// open, as the real one does, until the test cancels it (its cancel button) or the loop stops polling
// (the dialog then closes itself).
class DeviceCodeDialogs final : public DialogPort {
 public:
  DeviceCodeDialogs(rx::ProviderContainer*& container, std::shared_ptr<test_support::ScriptedDialogPort> scripted)
      : container_(container), scripted_(std::move(scripted)) {}

  QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) override {
    return scripted_->confirm(std::move(request));
  }
  QCoro::Task<std::optional<QString>> textInput(TextInputRequest request) override {
    return scripted_->textInput(std::move(request));
  }
  QCoro::Task<void> message(MessageRequest request) override { return scripted_->message(std::move(request)); }
  QCoro::Task<std::optional<QVariant>> sheet(NamedViewRequest request) override {
    return scripted_->sheet(std::move(request));
  }
  std::unique_ptr<BusyDialog> busy(QString text) override { return scripted_->busy(std::move(text)); }

  QCoro::Task<std::optional<QVariant>> dialog(NamedViewRequest request) override {
    shown.append(request);
    open = true;
    cancelRequested = false;
    while (!cancelRequested && container_ != nullptr && container_->read(deviceCodePollingProvider)) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
    open = false;
    closedItself = !cancelRequested;
    co_return std::nullopt;
  }

  // The dialog's cancel button.
  void cancel() { cancelRequested = true; }

  QList<NamedViewRequest> shown;
  bool open = false;
  bool cancelRequested = false;
  bool closedItself = false;

 private:
  rx::ProviderContainer*& container_;
  std::shared_ptr<test_support::ScriptedDialogPort> scripted_;
};

class AiSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyring of the test environment; an in-memory store only outside it, without a session bus.
    if (std::shared_ptr<KeychainSecureStore> testKeyring = test_support::testKeyring()) {
      useSecureStore(std::move(testKeyring));
      keyring = true;
    } else {
      ASSERT_FALSE(test_support::inTestEnvironment()) << "the test environment has no D-Bus session bus";
      useSecureStore(std::make_shared<test_support::InMemorySecureStore>());
    }
    ASSERT_TRUE(signIn.listen());
    ASSERT_TRUE(vendor.listen());
    port = test_support::freeLoopbackPort();
    ASSERT_NE(port, 0);
    preferences->setString(QLatin1String(preference_keys::kChatGptSignInServerUrl), signIn.url(QString()).toString());
    preferences->setString(QLatin1String(preference_keys::kAiOpenAiHost), vendor.url(QString()).toString());
    signIn.setHandler([this](const RecordedRequest& request) { return signInAnswer(request); });
    vendor.setHandler([this](const RecordedRequest&) { return vendorAnswer; });
    build();
  }

  void TearDown() override {
    viewModel.reset();
    containerRef = nullptr;
    container.reset();
    if (keyring) {
      // Leaves nothing behind in the keyring.
      for (const AiVendor owner : kAllAiVendors) awaitTask(store->saveApiKey(owner, QString()));
      awaitTask(store->clearChatGptSession());
    }
  }

  // The secure store behind the settings from now on (takes effect with the next build()).
  void useSecureStore(std::shared_ptr<SecureStore> secureStore) {
    secure = std::move(secureStore);
    store = std::make_shared<AiSettingsStore>(secure, preferences);
  }
  // An in-memory secure store that the test can make fail; the container and page are built anew on it.
  std::shared_ptr<test_support::InMemorySecureStore> useFailingSecureStore() {
    auto failing = std::make_shared<test_support::InMemorySecureStore>();
    if (keyring) {
      for (const AiVendor owner : kAllAiVendors) awaitTask(store->saveApiKey(owner, QString()));
      awaitTask(store->clearChatGptSession());
      keyring = false;
    }
    useSecureStore(failing);
    build();
    return failing;
  }

  // A fresh container (and view model) over the same stores and servers.
  void build() {
    viewModel.reset();
    containerRef = nullptr;
    container.reset();
    const AiSignInOptions options{port, clock, sleeper};
    container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
        secureStoreProvider.overrideWithValue(secure),
        urlLauncherProvider.overrideWithValue(std::static_pointer_cast<UrlLauncher>(launcher)),
        clipboardProvider.overrideWithValue(std::static_pointer_cast<ClipboardPort>(clipboard)),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
        aiSettingsProvider.overrideWith([options](rx::Ref& ref) {
          auto notifier = std::make_shared<AiSettingsNotifier>(ref.watch(aiSettingsStoreProvider),
                                                               ref.watch(preferenceStoreProvider), options);
          notifier->load();
          return notifier;
        }),
    });
    containerRef = container.get();
  }

  AiSettingsViewModel& openPage() {
    viewModel = std::make_unique<AiSettingsViewModel>(*container);
    EXPECT_TRUE(waitUntil([this] { return !viewModel->loading(); }));
    return *viewModel;
  }
  void closePage() { viewModel.reset(); }

  std::shared_ptr<AiSettingsNotifier> notifier() { return container->read(aiSettingsProvider.notifier); }
  std::optional<AiSettings> settings() {
    const rx::AsyncValue<AiSettings> value = container->read(aiSettingsProvider);
    return value.hasValue() ? std::optional<AiSettings>(value.value()) : std::nullopt;
  }

  // Writes through a store of its own, before the page reads the settings.
  void choose(AiVendor chosen, const QString& model) { awaitTask(store->saveVendorModel(chosen, model)); }
  void storeKey(AiVendor owner, const QString& key) { awaitTask(store->saveApiKey(owner, key)); }
  void storeBaseUrl(const QString& url) { awaitTask(store->saveBaseUrl(url)); }
  std::optional<QString> storedKey(AiVendor owner) { return awaitTask(store->readApiKey(owner)); }

  // Moves the loop's clock and sleeper on together.
  void passTime(std::chrono::milliseconds by) {
    clock->advance(by);
    sleeper->advance(by);
  }

  QStringList snackTexts() const { return snacks->texts(); }

  // Requests the sign-in server got at `path`.
  int requestsAt(const QByteArray& path) const {
    int count = 0;
    for (const RecordedRequest& request : signIn.requests()) count += request.target == path ? 1 : 0;
    return count;
  }

  static ScriptedResponse json(int status, const nlohmann::ordered_json& body) {
    ScriptedResponse response = ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
    response.status = status;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return response;
  }

  static ScriptedResponse openAiReply(const std::string& text) {
    nlohmann::ordered_json body = nlohmann::ordered_json::parse(R"({"choices":[{"message":{"content":""}}]})");
    body["choices"][0]["message"]["content"] = text;
    return json(200, body);
  }

  // The sign-in server: device codes with `deviceInterval`, polls pending until `confirmAtPoll` (0: never)
  // or failing with `pollStatus`, and tokens for account "acc-1".
  ScriptedResponse signInAnswer(const RecordedRequest& request) {
    if (request.target == "/api/accounts/deviceauth/usercode") {
      return json(200, {{"user_code", "WXYZ-7788"}, {"device_auth_id", "dev-1"}, {"interval", deviceInterval}});
    }
    if (request.target == "/api/accounts/deviceauth/token") {
      ++polls;
      if (pollStatus != 0) return ScriptedResponse::withStatus(pollStatus);
      ScriptedResponse answer = confirmAtPoll != 0 && polls >= confirmAtPoll
                                    ? json(200, {{"authorization_code", "auth-1"}, {"code_verifier", "ver-1"}})
                                    : ScriptedResponse::withStatus(403);
      answer.delay = pollDelay;
      return answer;
    }
    if (request.target == "/oauth/token") {
      return json(200, {{"access_token", chatgpt_test::jwt(chatgpt_test::claims("acc-1", "plus", "a@b.example")).toStdString()},
                        {"refresh_token", "rt-1"}});
    }
    return ScriptedResponse::withStatus(404);
  }

  test_support::AppLocaleGuard english{QStringLiteral("en")};
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<SecureStore> secure;
  bool keyring = false;  // `secure` is the keyring
  std::shared_ptr<AiSettingsStore> store;
  FakeHttpServer signIn;
  FakeHttpServer vendor;
  ScriptedResponse vendorAnswer = openAiReply("OK");
  quint16 port = 0;
  std::string deviceInterval = "5";
  int polls = 0;
  int confirmAtPoll = 0;
  int pollStatus = 0;
  std::chrono::milliseconds pollDelay{0};
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>();
  std::shared_ptr<test_support::ManualSleeper> sleeper = std::make_shared<test_support::ManualSleeper>();
  std::shared_ptr<test_support::ScriptedLauncher> launcher = std::make_shared<test_support::ScriptedLauncher>();
  std::shared_ptr<test_support::RecordingClipboard> clipboard = std::make_shared<test_support::RecordingClipboard>();
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> scripted = std::make_shared<test_support::ScriptedDialogPort>();
  rx::ProviderContainer* containerRef = nullptr;
  std::shared_ptr<DeviceCodeDialogs> dialogs = std::make_shared<DeviceCodeDialogs>(containerRef, scripted);
  std::unique_ptr<rx::ProviderContainer> container;
  std::unique_ptr<AiSettingsViewModel> viewModel;
};

}  // namespace ai_settings_test
