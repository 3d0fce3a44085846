/*
 * Supplies the base addresses of four AI services and joins them with request paths. Each address
 * has its own preference and its own default, so replacing one leaves the others alone.
 */
#include "services/ai/ai_api_hosts.h"

#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/net/stored_web_address.h"

AiApiHosts AiApiHosts::defaults() {
  AiApiHosts hosts;
  hosts.openAi = QUrl(QStringLiteral("https://api.openai.com"));
  hosts.anthropic = QUrl(QStringLiteral("https://api.anthropic.com"));
  hosts.gemini = QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
  hosts.chatGpt = QUrl(QStringLiteral("https://chatgpt.com"));
  return hosts;
}

AiApiHosts AiApiHosts::load(const PreferenceStore& store) {
  const AiApiHosts fallback = defaults();
  AiApiHosts hosts;
  hosts.openAi = storedWebAddress(store, preference_keys::kAiOpenAiHost, fallback.openAi);
  hosts.anthropic = storedWebAddress(store, preference_keys::kAiAnthropicHost, fallback.anthropic);
  hosts.gemini = storedWebAddress(store, preference_keys::kAiGeminiHost, fallback.gemini);
  hosts.chatGpt = storedWebAddress(store, preference_keys::kAiChatGptHost, fallback.chatGpt);
  return hosts;
}

QUrl AiApiHosts::join(const QUrl& host, const QString& path) {
  // A query or fragment left in the base would swallow the path appended after it.
  QString base = host.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path), QUrl::StrictMode);
}
