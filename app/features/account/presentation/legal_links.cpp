/*
 * Looks up the addresses of two legal pages in the stored preferences, both through one helper
 * that falls back to a built-in address.
 */
#include "features/account/presentation/legal_links.h"

#include "platform/preference_keys.h"
#include "platform/preference_store.h"

namespace legal_links {
namespace {

QString stored(const PreferenceStore& preferences, const char* key, QLatin1String fallback) {
  std::optional<QString> value;
  try {
    value = preferences.getString(QString::fromLatin1(key));
  } catch (const PreferenceStoreError&) {
    return fallback;
  }
  // Trimming has to come before the emptiness test, or a text of spaces would be returned as an
  // address.
  const QString address = value.value_or(QString()).trimmed();
  return address.isEmpty() ? QString(fallback) : address;
}

}  // namespace

QString privacyPolicyUrl(const PreferenceStore& preferences) {
  return stored(preferences, preference_keys::kPrivacyPolicyUrl, kDefaultPrivacyPolicyUrl);
}

QString termsOfUseUrl(const PreferenceStore& preferences) {
  return stored(preferences, preference_keys::kTermsOfUseUrl, kDefaultTermsOfUseUrl);
}

}  // namespace legal_links
