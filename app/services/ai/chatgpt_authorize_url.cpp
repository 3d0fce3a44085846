/*
 * Builds the browser sign-in address by form-encoding an ordered list of name/value pairs and
 * setting it as the query of the authorize endpoint.
 */
#include "services/ai/chatgpt_authorize_url.h"

QByteArray chatgptQueryComponent(const QString& value) {
  // toPercentEncoding keeps exactly the unreserved characters; a blank then reads "%20".
  return QUrl::toPercentEncoding(value).replace("%20", "+");
}

QByteArray chatgptFormEncode(const QList<QPair<QString, QString>>& fields) {
  QByteArray encoded;
  for (const auto& [name, value] : fields) {
    // Each pair adds at least "=", so the result is empty only before the first pair.
    if (!encoded.isEmpty()) encoded += '&';
    encoded += chatgptQueryComponent(name) + '=' + chatgptQueryComponent(value);
  }
  return encoded;
}

QUrl chatgptAuthorizeUrl(const QString& codeChallenge, const QString& redirectUri, const QString& state,
                         const ChatGptOAuthSettings& settings) {
  // A list keeps the parameters in the written order. The challenge is sent as given, so the
  // caller must already have derived it from the verifier by the S256 method named here.
  const QList<QPair<QString, QString>> parameters = {
      {QStringLiteral("response_type"), QStringLiteral("code")},
      {QStringLiteral("client_id"), settings.clientId},
      {QStringLiteral("redirect_uri"), redirectUri},
      {QStringLiteral("scope"), QStringLiteral("openid profile email offline_access")},
      {QStringLiteral("code_challenge"), codeChallenge},
      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
      {QStringLiteral("id_token_add_organizations"), QStringLiteral("true")},
      {QStringLiteral("codex_cli_simplified_flow"), QStringLiteral("true")},
      {QStringLiteral("state"), state},
      {QStringLiteral("originator"), QStringLiteral("penwick")},
  };
  QUrl url = settings.urlOf(QStringLiteral("/oauth/authorize"));
  // The query is already encoded, so strict mode is used to take it without tolerant corrections.
  url.setQuery(QString::fromLatin1(chatgptFormEncode(parameters)), QUrl::StrictMode);
  return url;
}
