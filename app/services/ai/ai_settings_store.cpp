/*
 * Reads and writes the AI settings over two stores, counting missing or unreadable secrets as none
 * and refusing values that could not be used. Both kinds of secret are read through readSecret,
 * which asks the secure store first and then moves over a legacy preference copy, so even a load
 * can write. The methods that save a secret check it before they touch a store, change the secure
 * entry next and remove the legacy copy last. That order matters: a copy left behind after a
 * deletion would be moved back by the next read.
 */
#include "services/ai/ai_settings_store.h"

#include "core/header_value.h"
#include "core/log_categories.h"
#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/chatgpt_auth_exception.h"

#include <QDebug>
#include <QUrl>

#include <nlohmann/json.hpp>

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

QCoro::Task<AiSettings> AiSettingsStore::load() {
  const std::optional<QString> vendorName = preferences_->getString(QLatin1String(preference_keys::kAiVendor));
  // An unknown name falls back to openai without being rewritten in the store. The stored model is
  // still used with it; the default steps in only when no model is stored.
  const AiVendor vendor = vendorName ? aiVendorFromName(*vendorName).value_or(AiVendor::openai) : AiVendor::openai;
  QString model = preferences_->getString(QLatin1String(preference_keys::kAiModel)).value_or(QString());
  if (model.isEmpty()) model = aiVendorDefaultModel(vendor);

  auto keyRead = readApiKey(vendor);
  const std::optional<QString> key = co_await std::move(keyRead);
  auto sessionRead = readChatGptSession();
  const std::optional<ChatGptSession> session = co_await std::move(sessionRead);
  const QString baseUrl = preferences_->getString(QLatin1String(preference_keys::kAiCompatBaseUrl)).value_or(QString());

  // Only the presence of the key and the session goes into the result, so the settings can be
  // passed around without carrying a secret.
  co_return AiSettings(vendor, model, key.has_value(), baseUrl, session.has_value(),
                       session ? session->accountLabel() : QString());
}

QCoro::Task<std::optional<QString>> AiSettingsStore::readApiKey(AiVendor vendor) {
  auto read = readSecret(apiKeyKey(vendor), legacyApiKeyPreference(vendor), true);
  std::optional<QString> key = co_await std::move(read);
  // Checked after the read, so an unfit key stays in the secure store and is merely not reported;
  // a legacy copy has been moved there by then too.
  if (key && !isHeaderSafe(*key)) {
    qCWarning(lcAiSettings).noquote() << "[ai-settings] the stored key of" << aiVendorName(vendor)
                                      << "holds a control character, counted as none";
    co_return std::nullopt;
  }
  co_return key;
}

QCoro::Task<void> AiSettingsStore::saveApiKey(AiVendor vendor, QString key) {
  // Trimmed before the check, so only a control character that trimming leaves inside the key
  // leads to a refusal.
  const QString trimmed = trimText(key);
  if (!isHeaderSafe(trimmed)) throw AiKeyMissingException(l10n::tr().enterApiKeyFirst());
  if (trimmed.isEmpty()) {
    auto removal = removeSecretIgnoringFailure(apiKeyKey(vendor));
    co_await std::move(removal);
  } else {
    auto write = secureStore_->write(apiKeyKey(vendor), trimmed);
    co_await std::move(write);
  }
  // Reached after a failed delete as well, but not after a failed write, which throws past it.
  // Without this removal, readSecret would find the old copy once the secure entry is gone and
  // bring a deleted key back.
  preferences_->remove(legacyApiKeyPreference(vendor));
}

QCoro::Task<void> AiSettingsStore::saveVendorModel(AiVendor vendor, QString model) {
  preferences_->setString(QLatin1String(preference_keys::kAiVendor), aiVendorName(vendor));
  preferences_->setString(QLatin1String(preference_keys::kAiModel), model);
  co_return;
}

QCoro::Task<void> AiSettingsStore::saveBaseUrl(QString url) {
  const QString trimmed = trimText(url);
  // A user name or password in the address would be sent to the server as credentials of their own.
  if (!QUrl(trimmed).userInfo().isEmpty()) throw AiKeyMissingException(l10n::tr().enterValidUrl());
  if (trimmed.isEmpty()) {
    preferences_->remove(QLatin1String(preference_keys::kAiCompatBaseUrl));
  } else {
    preferences_->setString(QLatin1String(preference_keys::kAiCompatBaseUrl), trimmed);
  }
  // Nothing is awaited above, but this makes the function a coroutine, so the refusal reaches the
  // caller through the task when it is awaited.
  co_return;
}

QCoro::Task<std::optional<ChatGptSession>> AiSettingsStore::readChatGptSession() {
  auto read = readSecret(chatGptSessionKey(), legacyChatGptSessionPreference(), false);
  const std::optional<QString> text = co_await std::move(read);
  if (!text) co_return std::nullopt;
  // Kept in a local because the parser reads through pointers into this buffer.
  const QByteArray utf8 = text->toUtf8();
  // The last argument turns parse exceptions off: bad text gives a discarded value, which the next
  // line tests.
  const auto json = nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) co_return std::nullopt;
  try {
    ChatGptSession session = ChatGptSession::fromJson(json);
    // An unusable session stays stored; it is only reported as none, so load shows no account
    // label for it either.
    if (!session.isUsable()) co_return std::nullopt;
    co_return session;
  } catch (const std::exception&) {
    // A member of the wrong type: the stored session is unreadable and counts as none.
    co_return std::nullopt;
  }
}

QCoro::Task<void> AiSettingsStore::saveChatGptSession(ChatGptSession session) {
  // All three values are checked before the write, so a refused session leaves the previous one in
  // place.
  if (!isHeaderSafe(session.accessToken()) || !isHeaderSafe(session.refreshToken()) ||
      !isHeaderSafe(session.accountId())) {
    throw ChatGptAuthException(l10n::tr().chatgptTokenInvalid());
  }
  auto write = secureStore_->write(chatGptSessionKey(), QString::fromStdString(session.toJson().dump()));
  co_await std::move(write);
  preferences_->remove(legacyChatGptSessionPreference());
}

QCoro::Task<void> AiSettingsStore::clearChatGptSession() {
  auto removal = removeSecretIgnoringFailure(chatGptSessionKey());
  co_await std::move(removal);
  // Removed even when the secure delete failed; otherwise the next read could move the old session
  // back into the secure store.
  preferences_->remove(legacyChatGptSessionPreference());
}

// The strings are taken by value because callers pass temporaries and await later: a reference
// would dangle after the first suspension, while copies live in the coroutine frame.
QCoro::Task<std::optional<QString>> AiSettingsStore::readSecret(QString key, QString legacyPreference,
                                                                bool trimLegacy) {
  std::optional<QString> stored;
  try {
    auto read = secureStore_->read(key);
    stored = co_await std::move(read);
  } catch (const SecureStoreError& error) {
    qCWarning(lcAiSettings).noquote() << "[ai-settings] reading" << key
                                      << "failed, counted as none:" << error.message();
  }
  // An empty entry counts as none, just like a failed read, and both go on to the legacy copy.
  if (stored && !stored->isEmpty()) co_return stored;

  std::optional<QString> legacy = preferences_->getString(legacyPreference);
  if (legacy && trimLegacy) legacy = trimText(*legacy);
  // With trimming on, a legacy copy of nothing but white space ends here as none; it is not moved,
  // and the preference keeps it.
  if (!legacy || legacy->isEmpty()) co_return std::nullopt;

  // The copy of an earlier release moves into the secure store; it leaves the preference store only
  // once the secure store holds it, so a failing write loses nothing.
  bool moved = false;
  try {
    auto write = secureStore_->write(key, *legacy);
    co_await std::move(write);
    moved = true;
  } catch (const SecureStoreError& error) {
    qCWarning(lcAiSettings).noquote() << "[ai-settings] moving" << legacyPreference << "to" << key
                                      << "failed, kept for the next read:" << error.message();
  }
  if (moved) preferences_->remove(legacyPreference);
  // Returned whether or not the move worked, so the user keeps a working secret and the next read
  // tries the move again.
  co_return legacy;
}

// Swallows only SecureStoreError, so that callers go on to remove the legacy copy; another
// exception still reaches them.
QCoro::Task<void> AiSettingsStore::removeSecretIgnoringFailure(QString key) {
  try {
    auto removal = secureStore_->remove(key);
    co_await std::move(removal);
  } catch (const SecureStoreError& error) {
    // The store's message names what failed, never a stored value.
    qCWarning(lcAiSettings).noquote() << "[ai-settings] deleting" << key << "failed, ignored:" << error.message();
  }
}

const rx::Provider<std::shared_ptr<AiSettingsStore>> aiSettingsStoreProvider(
    "aiSettingsStoreProvider", [](rx::Ref& ref) {
      return std::make_shared<AiSettingsStore>(ref.watch(secureStoreProvider), ref.watch(preferenceStoreProvider));
    });
