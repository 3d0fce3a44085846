/*
 * Supplies the OpenAI side of a chat call that VendorChatProvider::complete sends and checks. It
 * calls prepare for the address, headers and JSON body and, after a status 200, hands the parsed
 * reply to read. host_ matters only when the request has no base URL or a blank one.
 */
#include "services/ai/openai_chat_provider.h"

#include "l10n/l10n.h"
#include "services/ai/ai_http_exchange.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

using nlohmann::ordered_json;

QUrl openaiCompletionsUri(const std::optional<QString>& baseUrl, const QUrl& openAiHost) {
  static const QString kSuffix = QStringLiteral("/chat/completions");
  QString text = baseUrl ? baseUrl->trimmed() : QString();
  if (text.isEmpty()) text = AiApiHosts::join(openAiHost, QStringLiteral("/v1")).toString(QUrl::FullyEncoded);
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  // The slashes are gone by now, so the test sees the real end: a path "/v1/" becomes
  // "/v1/chat/completions", and "/v1/chat/completions/" just loses its slash.
  if (!text.endsWith(kSuffix)) text += kSuffix;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) throw std::invalid_argument("the OpenAI-compatible base URL is not a valid URL");
  return url;
}

OpenAiChatProvider::OpenAiChatProvider(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                       VendorChatOptions options)
    : VendorChatProvider(std::move(client), options), host_(std::move(host)) {}

VendorChatProvider::Call OpenAiChatProvider::prepare(const AiChatRequest& request) const {
  // Same blank test as in openaiCompletionsUri, so the label matches the address used.
  const bool compatible = request.baseUrl && !request.baseUrl->trimmed().isEmpty();
  Call call;
  call.url = openaiCompletionsUri(request.baseUrl, host_);
  call.label = compatible ? l10n::tr().vendorOpenaiCompatible() : QStringLiteral("OpenAI");
  call.headers.append(QPair<QByteArray, QByteArray>("Content-Type", kJsonContentType));
  if (!request.apiKey.isEmpty()) {
    call.headers.append(QPair<QByteArray, QByteArray>("Authorization", "Bearer " + request.apiKey.toUtf8()));
  }

  ordered_json body;
  body["model"] = request.model.toStdString();
  body["messages"] = ordered_json::array({{{"role", "user"}, {"content", request.prompt.toStdString()}}});
  if (request.jsonMode) body["response_format"] = {{"type", "json_object"}};
  call.body = QByteArray::fromStdString(body.dump());
  return call;
}

VendorChatProvider::Reply OpenAiChatProvider::read(const ordered_json& json) const {
  // The explicit types choose the kind of step: a string is a member name, a size_t a list
  // position. An empty "choices" gives nullptr, which the next valueAt passes on.
  const ordered_json* message = valueAt(&json, {std::string("choices"), std::size_t{0}, std::string("message")});
  Reply reply;
  reply.text = textOf(valueAt(message, {std::string("content")}));
  // complete() looks at the reason only when the text is empty.
  if (reply.text.isEmpty()) reply.reason = textOf(valueAt(message, {std::string("refusal")}));
  return reply;
}
