#include "services/ai/anthropic_chat_provider.h"

#include "services/ai/ai_http_exchange.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

AnthropicChatProvider::AnthropicChatProvider(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                             VendorChatOptions options)
    : VendorChatProvider(std::move(client), options), host_(std::move(host)) {}

VendorChatProvider::Call AnthropicChatProvider::prepare(const AiChatRequest& request) const {
  Call call;
  call.url = AiApiHosts::join(host_, QStringLiteral("/v1/messages"));
  call.label = QStringLiteral("Claude");
  call.headers = {{"x-api-key", request.apiKey.toUtf8()},
                  {"anthropic-version", "2023-06-01"},
                  {"Content-Type", kJsonContentType}};

  ordered_json body;
  body["model"] = request.model.toStdString();
  body["max_tokens"] = kMaxTokens;
  body["messages"] = ordered_json::array({{{"role", "user"}, {"content", request.prompt.toStdString()}}});
  call.body = QByteArray::fromStdString(body.dump());
  call.replyPath = {std::string("content"), std::size_t{0}, std::string("text")};
  return call;
}
