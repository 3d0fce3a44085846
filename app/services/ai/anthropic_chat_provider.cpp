/*
 * Translates between the app's chat request and the Anthropic messages format. The prepare step
 * describes the call as address, headers and JSON body, and the read step gathers the text out of
 * the parsed reply; neither sends anything itself.
 */
#include "services/ai/anthropic_chat_provider.h"

#include "services/ai/ai_http_exchange.h"
#include "services/ai/ai_request_error.h"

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
  // The messages API requires this field, and a longer answer is cut off at the limit.
  body["max_tokens"] = kMaxTokens;
  // The outer array holds a single message object, so the whole prompt travels as one user turn.
  body["messages"] = ordered_json::array({{{"role", "user"}, {"content", request.prompt.toStdString()}}});
  call.body = QByteArray::fromStdString(body.dump());
  return call;
}

VendorChatProvider::Reply AnthropicChatProvider::read(const ordered_json& json) const {
  Reply reply;
  const ordered_json* content = valueAt(&json, {std::string("content")});
  // Missing content gives an empty reply, whereas content that is present but not an array throws.
  if (content == nullptr) return reply;
  if (!content->is_array()) throw AiRequestError("the reply has an unexpected shape");
  for (const ordered_json& block : *content) {
    const ordered_json* type = valueAt(&block, {std::string("type")});
    // The is_string test comes first because get<std::string>() throws on any other JSON type.
    if (type != nullptr && type->is_string() && type->get<std::string>() == "text") {
      reply.text += textOf(valueAt(&block, {std::string("text")}));
    }
  }
  return reply;
}
