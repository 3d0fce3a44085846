#include "services/ai/gemini_chat_provider.h"

#include "services/ai/ai_http_exchange.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

GeminiChatProvider::GeminiChatProvider(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                       VendorChatOptions options)
    : VendorChatProvider(std::move(client), options), host_(std::move(host)) {}

VendorChatProvider::Call GeminiChatProvider::prepare(const AiChatRequest& request) const {
  const QString model = QString::fromLatin1(QUrl::toPercentEncoding(request.model));
  Call call;
  call.url = AiApiHosts::join(host_, QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent"));
  call.label = QStringLiteral("Gemini");
  call.headers = {{"Content-Type", kJsonContentType}, {"x-goog-api-key", request.apiKey.toUtf8()}};

  ordered_json body;
  const ordered_json parts = ordered_json::array({{{"text", request.prompt.toStdString()}}});
  body["contents"] = ordered_json::array({{{"parts", parts}}});
  if (request.jsonMode) body["generationConfig"] = {{"responseMimeType", "application/json"}};
  call.body = QByteArray::fromStdString(body.dump());
  call.replyPath = {std::string("candidates"), std::size_t{0}, std::string("content"), std::string("parts"),
                    std::size_t{0}, std::string("text")};
  return call;
}
