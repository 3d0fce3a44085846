#pragma once

#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/ai/ai_vendor.h"

#include <QCoroTask>

#include <memory>

// The AI settings: secrets (the API key of each vendor, the ChatGPT session) in the secure store, plain
// choices in the preference store. Earlier releases kept copies of the secrets in the preference store;
// every write of a secret removes that copy, and nothing secret is ever written there. No cache: every
// operation goes to the stores anew. Secrets never reach a log or an error text.
class AiSettingsStore {
 public:
  AiSettingsStore(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> preferences);

  // The secure-store key of a vendor's API key, and of the ChatGPT session.
  static QString apiKeyKey(AiVendor vendor);
  static QString chatGptSessionKey();
  // The preference keys under which earlier releases kept copies of them.
  static QString legacyApiKeyPreference(AiVendor vendor);
  static QString legacyChatGptSessionPreference();

  // Stores the vendor's key with the white space at both ends trimmed, or deletes the stored key when
  // nothing is left; then removes the legacy preference copy. A failing secure-store write fails the
  // operation (SecureStoreError) and changes nothing else; a failing delete is ignored. A failure of the
  // preference store (PreferenceStoreError) reaches the caller.
  QCoro::Task<void> saveApiKey(AiVendor vendor, QString key);

  // Deletes the stored ChatGPT session (a failing delete is ignored) and its legacy preference copy.
  QCoro::Task<void> clearChatGptSession();

 private:
  // Deletes a secure entry; a failure of the secure store is logged (without any value) and ignored.
  QCoro::Task<void> removeSecretIgnoringFailure(QString key);

  std::shared_ptr<SecureStore> secureStore_;
  std::shared_ptr<PreferenceStore> preferences_;
};

// The process's AI settings store over the system keyring and the shared preference store.
inline const rx::Provider<std::shared_ptr<AiSettingsStore>> aiSettingsStoreProvider(
    "aiSettingsStoreProvider", [](rx::Ref& ref) {
      return std::make_shared<AiSettingsStore>(ref.watch(secureStoreProvider), ref.watch(preferenceStoreProvider));
    });
