#pragma once

#include "core/clock.h"
#include "core/rx/rx.h"
#include "platform/preference_store.h"
#include "services/ai/ai_settings.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_vendor.h"
#include "services/ai/chatgpt_device_code.h"
#include "services/ai/chatgpt_oauth_client.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Where the ChatGPT sign-in listens and the time seams of the device-code loop. The defaults are the
// product's; tests take a free port, a fake clock and a manual sleeper.
struct AiSignInOptions {
  quint16 port = ChatGptOAuthClient::kLoopbackPort;
  std::shared_ptr<const Clock> clock = Clock::system();
  std::shared_ptr<Sleeper> sleeper = Sleeper::real();
};

// The language-model settings as the AI settings screen shows them, and every write that screen makes.
// Each write goes through the AiSettingsStore and then loads the settings again, so the state always shows
// what is stored; the old value stays while that runs. A failed write or reload reaches the caller and the
// state keeps its value. It also runs the ChatGPT sign-in (in the browser, with a device code) and stores
// the session. Operations keep the notifier alive until they end; one that ends after its provider was
// disposed publishes nothing.
class AiSettingsNotifier final : public rx::StateNotifier<rx::AsyncValue<AiSettings>> {
 public:
  AiSettingsNotifier(std::shared_ptr<AiSettingsStore> store, std::shared_ptr<PreferenceStore> preferences,
                     AiSignInOptions options = {});

  // The first load; the provider starts it.
  QCoro::Task<void> load();

  // The loaded settings, or null while the first load runs or after it failed.
  const AiSettings* current() const { return state().valueOrNull(); }
  const AiSignInOptions& signInOptions() const { return options_; }

  // Keeps the model when `vendor` is the current one, else stores the vendor's default model ("" for the
  // compatible server). Does nothing without loaded settings.
  QCoro::Task<void> setVendor(AiVendor vendor);
  // Stores the model as given for the current vendor: the one chosen last, also while the settings are
  // still being loaded again after that choice. Does nothing without loaded settings or for "".
  QCoro::Task<void> setModel(QString model);
  // Stores the current vendor's key (trimmed; blanks delete it). Without loaded settings it fails with
  // AiSettingsStateError (`settingsNotLoaded`).
  QCoro::Task<void> setApiKey(QString apiKey);
  QCoro::Task<void> clearApiKey();
  // The current vendor's stored key; nothing without loaded settings or without a key.
  QCoro::Task<std::optional<QString>> readApiKey();
  // Stores the base URL without surrounding blanks (blank removes it). Does nothing without loaded settings.
  QCoro::Task<void> setBaseUrl(QString url);

  // The browser sign-in: a new client on the sign-in port, kept as the sign-in in progress until it ends;
  // its session is stored and the settings loaded again. Its failures pass on as they are, and a
  // cancelChatGptLogin ends it with ChatGptSignInCancelled.
  QCoro::Task<void> loginChatGpt(ChatGptOAuthClient::OpenUrl openUrl);
  // Ends the browser sign-in in progress at once (its port is free again); nothing without one.
  void cancelChatGptLogin();

  // A new device code (the client is not kept).
  QCoro::Task<ChatGptDeviceCode> startChatGptDeviceLogin();
  // One poll of `code`: false while the user has not confirmed; true once the session is stored and the
  // settings loaded again.
  QCoro::Task<bool> pollChatGptDeviceLogin(ChatGptDeviceCode code);

  // Deletes the stored ChatGPT session and loads the settings again.
  QCoro::Task<void> logoutChatGpt();

 private:
  // Loads the settings again; a load that ends after a later one started publishes nothing.
  QCoro::Task<void> reload();
  std::unique_ptr<ChatGptOAuthClient> makeClient() const;
  // The vendor and model chosen last: the ones written last, or the loaded ones.
  struct Choice {
    AiVendor vendor;
    QString model;
  };
  Choice chosen(const AiSettings& settings) const {
    return choiceWritten_.value_or(Choice{settings.vendor(), settings.model()});
  }

  std::shared_ptr<AiSettingsStore> store_;
  std::shared_ptr<PreferenceStore> preferences_;
  AiSignInOptions options_;
  // The client of the browser sign-in in progress.
  std::shared_ptr<ChatGptOAuthClient> browserSignIn_;
  // The vendor and model written last, until the load after the write ended and the state shows them.
  std::optional<Choice> choiceWritten_;
  // Loads started, so that only the latest one publishes.
  int loadsStarted_ = 0;
};

// The AI settings of the settings screen, kept for the whole run; its first read starts the load.
extern const rx::StateNotifierProvider<AiSettingsNotifier> aiSettingsProvider;
