#include "services/ai/gemini_chat_provider.h"

#include "services/ai/ai_http_exchange.h"
#include "services/ai/ai_request_error.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The prefix the vendor's model list puts before each model name.
const QLatin1String kModelPrefix("models/");

// A reason the reply gives as a text; empty when it gives none.
QString reasonAt(const ordered_json* value) {
  return value != nullptr && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

}  // namespace

GeminiChatProvider::GeminiChatProvider(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                       VendorChatOptions options)
    : VendorChatProvider(std::move(client), options), host_(std::move(host)) {}

VendorChatProvider::Call GeminiChatProvider::prepare(const AiChatRequest& request) const {
  // The vendor's model list names its models "models/<name>"; the path already holds that segment.
  const QString name = request.model.startsWith(kModelPrefix) ? request.model.mid(kModelPrefix.size()) : request.model;
  const QString model = QString::fromLatin1(QUrl::toPercentEncoding(name));
  Call call;
  call.url = AiApiHosts::join(host_, QStringLiteral("/v1beta/models/") + model + QStringLiteral(":generateContent"));
  call.label = QStringLiteral("Gemini");
  call.headers = {{"Content-Type", kJsonContentType}, {"x-goog-api-key", request.apiKey.toUtf8()}};

  ordered_json body;
  const ordered_json parts = ordered_json::array({{{"text", request.prompt.toStdString()}}});
  body["contents"] = ordered_json::array({{{"parts", parts}}});
  if (request.jsonMode) body["generationConfig"] = {{"responseMimeType", "application/json"}};
  call.body = QByteArray::fromStdString(body.dump());
  return call;
}

VendorChatProvider::Reply GeminiChatProvider::read(const ordered_json& json) const {
  Reply reply;
  const ordered_json* candidate = valueAt(&json, {std::string("candidates"), std::size_t{0}});
  const ordered_json* parts = valueAt(candidate, {std::string("content"), std::string("parts")});
  if (parts != nullptr) {
    if (!parts->is_array()) throw AiRequestError("the reply has an unexpected shape");
    for (const ordered_json& part : *parts) {
      const ordered_json* thought = valueAt(&part, {std::string("thought")});
      if (thought != nullptr && thought->is_boolean() && thought->get<bool>()) continue;
      reply.text += textOf(valueAt(&part, {std::string("text")}));
    }
  }
  if (!reply.text.isEmpty()) return reply;

  // No text: the prompt's block reason when no candidate came at all, else the reason the candidate
  // ended when that was not a normal stop.
  if (candidate == nullptr) {
    reply.reason = reasonAt(valueAt(&json, {std::string("promptFeedback"), std::string("blockReason")}));
  } else if (const QString finish = reasonAt(valueAt(candidate, {std::string("finishReason")}));
             finish != QLatin1String("STOP")) {
    reply.reason = finish;
  }
  return reply;
}
