#include "services/ai/ai_settings_store.h"

#include "core/text_trim.h"

#include <QDebug>

AiSettingsStore::AiSettingsStore(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> preferences)
    : secureStore_(std::move(secureStore)), preferences_(std::move(preferences)) {}

QString AiSettingsStore::apiKeyKey(AiVendor vendor) { return QStringLiteral("ai_api_key_") + aiVendorName(vendor); }

QString AiSettingsStore::chatGptSessionKey() { return QStringLiteral("ai_chatgpt_session"); }

QString AiSettingsStore::legacyApiKeyPreference(AiVendor vendor) {
  return QStringLiteral("ai_api_key_prefs_") + aiVendorName(vendor);
}

QString AiSettingsStore::legacyChatGptSessionPreference() { return QStringLiteral("ai_chatgpt_session_prefs"); }

QCoro::Task<void> AiSettingsStore::saveApiKey(AiVendor vendor, QString key) {
  const QString trimmed = trimText(key);
  if (trimmed.isEmpty()) {
    auto removal = removeSecretIgnoringFailure(apiKeyKey(vendor));
    co_await std::move(removal);
  } else {
    auto write = secureStore_->write(apiKeyKey(vendor), trimmed);
    co_await std::move(write);
  }
  preferences_->remove(legacyApiKeyPreference(vendor));
}

QCoro::Task<void> AiSettingsStore::clearChatGptSession() {
  auto removal = removeSecretIgnoringFailure(chatGptSessionKey());
  co_await std::move(removal);
  preferences_->remove(legacyChatGptSessionPreference());
}

QCoro::Task<void> AiSettingsStore::removeSecretIgnoringFailure(QString key) {
  try {
    auto removal = secureStore_->remove(key);
    co_await std::move(removal);
  } catch (const SecureStoreError& error) {
    // The store's message names what failed, never a stored value.
    qWarning().noquote() << "[ai-settings] deleting" << key << "failed, ignored:" << error.message();
  }
}
