#include "services/ai/ai_settings_store.h"

#include "core/log_categories.h"
#include "core/text_trim.h"
#include "platform/preference_keys.h"

#include <QDebug>

AiSettingsStore::AiSettingsStore(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> preferences)
    : secureStore_(std::move(secureStore)), preferences_(std::move(preferences)) {}

QString AiSettingsStore::apiKeyKey(AiVendor vendor) {
  return QLatin1String(secure_store_keys::kAiApiKeyPrefix) + aiVendorName(vendor);
}

QString AiSettingsStore::chatGptSessionKey() { return QLatin1String(secure_store_keys::kChatGptSession); }

QString AiSettingsStore::legacyApiKeyPreference(AiVendor vendor) {
  return QLatin1String(preference_keys::kLegacyAiApiKeyPrefix) + aiVendorName(vendor);
}

QString AiSettingsStore::legacyChatGptSessionPreference() {
  return QLatin1String(preference_keys::kLegacyChatGptSession);
}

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
    qCWarning(lcAiSettings).noquote() << "[ai-settings] deleting" << key << "failed, ignored:" << error.message();
  }
}
