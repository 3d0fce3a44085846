/*
 * Reads a web address from the preferences and parses it strictly; "example.com" has no scheme, so
 * it gives the fallback just as an empty text does.
 */
#include "services/net/stored_web_address.h"

#include "platform/preference_store.h"

QUrl storedWebAddress(const PreferenceStore& store, const char* key, const QUrl& fallback) {
  const QString text = store.getString(QString::fromLatin1(key)).value_or(QString()).trimmed();
  if (text.isEmpty()) return fallback;
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
  return url.isValid() && web && !url.host().isEmpty() ? url : fallback;
}
