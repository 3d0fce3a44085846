#pragma once

#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/ai/ai_settings.h"
#include "services/ai/ai_vendor.h"
#include "services/ai/chatgpt_session.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The AI settings: secrets (the API key of each vendor, the ChatGPT session) in the secure store, plain
// choices (vendor, model, OpenAI-compatible base URL) in the preference store. Earlier releases kept copies
// of the secrets in the preference store; a read that finds only such a copy moves it into the secure
// store, every write of a secret removes it, and nothing secret is ever written there. No cache: every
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

  // Everything at once: the stored vendor (openai when the stored name matches no vendor exactly), the
  // stored model (the vendor's default model when none or "" is stored), whether the vendor has a key, the
  // base URL ("" when none) and the usable ChatGPT session with its account label. Stored data that cannot
  // be read counts as missing; only a failing preference store (PreferenceStoreError) fails it.
  QCoro::Task<AiSettings> load();

  // The vendor's key: the secure entry when it holds one (a failing secure store counts as none), else a
  // copy left in the preference store by an earlier release, trimmed, which is moved into the secure store
  // (the preference is removed only once the secure store took it) and returned all the same. Never "".
  // A key holding a control character (it could not go into a header as it is) counts as none.
  QCoro::Task<std::optional<QString>> readApiKey(AiVendor vendor);

  // Stores the vendor's key with the white space at both ends trimmed, or deletes the stored key when
  // nothing is left; then removes the legacy preference copy. A failing secure-store write fails the
  // operation (SecureStoreError) and changes nothing else; a failing delete is ignored. A failure of the
  // preference store (PreferenceStoreError) reaches the caller. A key holding a control character is
  // refused with AiKeyMissingException (`enterApiKeyFirst`) and nothing changes.
  QCoro::Task<void> saveApiKey(AiVendor vendor, QString key);

  // Stores the vendor (its member name) and then the model, verbatim.
  QCoro::Task<void> saveVendorModel(AiVendor vendor, QString model);

  // Stores the OpenAI-compatible base URL trimmed, or removes it when nothing is left. An address with a
  // user name or password is refused with AiKeyMissingException (`enterValidUrl`) and nothing changes.
  QCoro::Task<void> saveBaseUrl(QString url);

  // The stored ChatGPT session, taken from the secure store or moved there from an earlier release's
  // preference copy as readApiKey does. None when nothing is stored, the text is no JSON object or not a
  // session, or the session is not usable. Never repaired or refreshed here.
  QCoro::Task<std::optional<ChatGptSession>> readChatGptSession();

  // Stores the session's JSON in the secure store, then removes the legacy preference copy. A failing
  // secure store fails the operation (SecureStoreError) and leaves the preference as it was. A session
  // whose tokens or account id hold a control character is refused with ChatGptAuthException
  // (`chatgptTokenInvalid`) and nothing changes.
  QCoro::Task<void> saveChatGptSession(ChatGptSession session);

  // Deletes the stored ChatGPT session (a failing delete is ignored) and its legacy preference copy.
  QCoro::Task<void> clearChatGptSession();

 private:
  // The secret under `key`, or a copy moved over from the legacy preference; none when neither holds one.
  QCoro::Task<std::optional<QString>> readSecret(QString key, QString legacyPreference, bool trimLegacy);
  // Deletes a secure entry; a failure of the secure store is logged (without any value) and ignored.
  QCoro::Task<void> removeSecretIgnoringFailure(QString key);

  std::shared_ptr<SecureStore> secureStore_;
  std::shared_ptr<PreferenceStore> preferences_;
};

// The process's AI settings store over the system keyring and the shared preference store.
extern const rx::Provider<std::shared_ptr<AiSettingsStore>> aiSettingsStoreProvider;
