/*
 * Supplies the sign-in settings and decides which server addresses may receive credentials.
 * Loading starts from the built-in values and lets a stored text replace one only when it is not
 * blank; a stored server must pass the address check as well. The accepted server then serves as
 * the base to which request paths are joined as plain text.
 */
#include "services/ai/chatgpt_oauth_settings.h"

#include "core/text_trim.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"

#include <QHostAddress>

namespace {

QString storedText(const PreferenceStore& store, const char* key, const QString& fallback) {
  // A missing key and a value that trims to nothing both end as the empty text, so one test covers
  // them.
  const QString text = trimText(store.getString(QString::fromLatin1(key)).value_or(QString()));
  return text.isEmpty() ? fallback : text;
}

}  // namespace

ChatGptOAuthSettings ChatGptOAuthSettings::defaults() {
  ChatGptOAuthSettings settings;
  settings.signInServer = QUrl(QStringLiteral("https://auth.openai.com"));
  settings.authClaim = QStringLiteral("https://api.openai.com/auth");
  settings.profileClaim = QStringLiteral("https://api.openai.com/profile");
  // The vendor's prefix for application identifiers, then this application's own part.
  settings.clientId = QStringLiteral("app_") + QStringLiteral("Rt4wUqPz9JdLs2NcVh6KyBxG");
  return settings;
}

ChatGptOAuthSettings ChatGptOAuthSettings::load(const PreferenceStore& store) {
  const ChatGptOAuthSettings fallback = defaults();
  ChatGptOAuthSettings settings;
  const QString server = storedText(store, preference_keys::kChatGptSignInServerUrl, QString());
  // Strict parsing leaves a malformed address invalid, where Qt's tolerant mode would repair it,
  // so the check below judges what was really stored.
  const QUrl serverUrl(server, QUrl::StrictMode);
  settings.signInServer = !server.isEmpty() && chatgptSignInServerAllowed(serverUrl) ? serverUrl : fallback.signInServer;
  settings.authClaim = storedText(store, preference_keys::kChatGptAuthClaim, fallback.authClaim);
  settings.profileClaim = storedText(store, preference_keys::kChatGptProfileClaim, fallback.profileClaim);
  settings.clientId = storedText(store, preference_keys::kChatGptClientId, fallback.clientId);
  return settings;
}

QUrl ChatGptOAuthSettings::urlOf(const QString& path) const {
  QString base = signInServer.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + path);
}

bool chatgptSignInServerAllowed(const QUrl& server) {
  if (!server.isValid() || server.host().isEmpty() || !server.userInfo().isEmpty()) return false;
  const QString scheme = server.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = server.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  // QHostAddress reads literal addresses only and looks nothing up, so any other host name gives a
  // null address and is refused.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}
