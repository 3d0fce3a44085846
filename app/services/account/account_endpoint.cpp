/*
 * Picks the address that account requests go to. The stored preference is trimmed and put to the
 * usability test, and a missing, unreadable or refused value ends in the built-in address, so a
 * failed read does not reach the caller as an exception.
 */
#include "services/account/account_endpoint.h"

#include "core/log_categories.h"
#include "core/text_trim.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"

#include <QLoggingCategory>

QString AccountEndpoint::load(const PreferenceStore& store) {
  const QLatin1String key(preference_keys::kAccountServiceUrl);
  std::optional<QString> stored;
  try {
    stored = store.getString(key);
  } catch (const PreferenceStoreError& error) {
    qCWarning(lcAccount).noquote() << "[account] reading" << key << "failed, the default address is used:"
                         << error.message();
    return kDefaultUrl;
  }
  if (!stored) return kDefaultUrl;
  const QString address = trimText(*stored);
  // Strict parsing makes malformed text an invalid URL instead of repairing it, so the test
  // refuses it.
  if (isUsable(QUrl(address, QUrl::StrictMode))) return address;
  // The value itself is not logged: an address may carry a user name or a password.
  qCWarning(lcAccount).noquote() << "[account] the stored" << key
                       << "is not an https address or a plain http one on this computer; the default is used";
  return kDefaultUrl;
}

bool AccountEndpoint::isUsable(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}
