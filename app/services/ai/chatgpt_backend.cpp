/*
 * Supplies the address and headers for requests to the ChatGPT backend, so that its clients
 * identify themselves in the same way. Nothing is kept between calls: the token and account id
 * come from the caller each time.
 */
#include "services/ai/chatgpt_backend.h"

#include "services/ai/ai_api_hosts.h"
#include "services/ai/ai_http_exchange.h"

namespace chatgpt_backend {

QUrl responsesUrl(const QUrl& host) { return AiApiHosts::join(host, QStringLiteral("/backend-api/codex/responses")); }

QByteArray userAgent() {
#if defined(Q_OS_WIN)
  return "penwick (windows)";
#elif defined(Q_OS_MACOS)
  return "penwick (macos)";
#else
  // Every build that is neither Windows nor macOS takes this branch.
  return "penwick (linux)";
#endif
}

QList<QPair<QByteArray, QByteArray>> headers(const QString& accessToken, const QString& accountId,
                                             const QByteArray& accept) {
  // A list rather than a map keeps the headers in the order they are appended.
  QList<QPair<QByteArray, QByteArray>> list;
  list.append(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + accessToken.toUtf8()));
  list.append(QPair<QByteArray, QByteArray>("Content-Type", kJsonContentType));
  // With the default empty value the header is left out, giving six entries instead of seven.
  if (!accept.isEmpty()) list.append(QPair<QByteArray, QByteArray>("Accept", accept));
  list.append(QPair<QByteArray, QByteArray>("chatgpt-account-id", accountId.toUtf8()));
  list.append(QPair<QByteArray, QByteArray>("originator", "codex_cli_rs"));
  list.append(QPair<QByteArray, QByteArray>("OpenAI-Beta", "responses=experimental"));
  list.append(QPair<QByteArray, QByteArray>("User-Agent", userAgent()));
  return list;
}

}  // namespace chatgpt_backend
