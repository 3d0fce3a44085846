/*
 * Runs one vendor chat request from start to end, leaving the vendor's format to two virtual
 * methods. complete() gets the call from prepare, has the credential rule checked before anything
 * is sent, makes the exchange within the configured limits, and passes the JSON of a 200 reply to
 * read. Implementations of read use valueAt and textOf, which tell a missing value (empty result)
 * from one of the wrong kind (exception).
 */
#include "services/ai/vendor_chat_provider.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_credential_transport.h"
#include "services/ai/ai_http_exchange.h"
#include "services/ai/ai_request_error.h"
#include "services/net/http_client.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// The vendor's own message of a failed request: "error"/"message" of a JSON object, else the whole body.
QString errorDetail(const AiHttpResponse& response) {
  // The decoded body is the fallback for whatever doesn't match: {"error":{"message":"busy"}}
  // gives "busy", but {"error":"busy"} or an HTML page comes back whole.
  const QString text = decodeReplyText(response.body, response.contentType);
  const ordered_json json = ordered_json::parse(response.body.constData(),
                                                response.body.constData() + response.body.size(), nullptr, false);
  // With exceptions switched off, a failed parse gives a discarded value, which is not an object
  // and so falls through to the text.
  if (json.is_object()) {
    const auto error = json.find("error");
    if (error != json.end() && error->is_object()) {
      const auto message = error->find("message");
      if (message != error->end() && message->is_string()) return QString::fromStdString(message->get<std::string>());
    }
  }
  return text;
}

}  // namespace

VendorChatProvider::VendorChatProvider(std::shared_ptr<QNetworkAccessManager> client, VendorChatOptions options)
    : client_(client ? std::move(client) : std::shared_ptr<QNetworkAccessManager>(createHttpClient())),
      options_(options) {}

QCoro::Task<QString> VendorChatProvider::complete(AiChatRequest request) {
  const Call call = prepare(request);
  auto check = ensureCredentialTransport(call.url, request.apiKey);
  // Must finish before the exchange starts: an exception here ends the call with the key still
  // unsent.
  co_await std::move(check);

  AiHttpRequest httpRequest{call.url, call.headers, call.body};
  AiHttpLimits limits;
  limits.total = options_.timeout;
  limits.maxBodyBytes = options_.maxReplyBytes;
  auto exchange = exchangeAiHttp(client_, std::move(httpRequest), limits);
  const AiHttpResponse response = co_await std::move(exchange);

  if (response.status != 200) {
    const QString status = QString::number(response.status);
    throw AiChatException(l10n::tr().aiProviderError(call.label, status, errorDetail(response)), response.status);
  }
  const ordered_json json = ordered_json::parse(response.body.constData(),
                                                response.body.constData() + response.body.size(), nullptr, false);
  if (json.is_discarded()) throw AiRequestError("the reply is not valid JSON");
  const Reply reply = read(json);
  // Text wins over a reason; the reason is used only when there is no text.
  if (!reply.text.isEmpty()) co_return reply.text;
  if (!reply.reason.isEmpty()) {
    throw AiChatException(l10n::tr().aiProviderError(call.label, QString::number(response.status), reply.reason),
                          response.status);
  }
  throw AiChatException(l10n::tr().aiEmptyResponse(call.label), response.status);
}

const ordered_json* VendorChatProvider::valueAt(const ordered_json* from, std::initializer_list<PathStep> path) {
  // The result points into the tree of `from` and is valid only as long as that JSON value is. For
  // choices[0].message, an empty "choices" list gives nullptr because 0 >= 0, while a "choices"
  // that is a string throws.
  const ordered_json* value = from;
  for (const PathStep& step : path) {
    // Tested before the kind of the value, so a null on the way counts as absent and not as a
    // wrong shape.
    if (value == nullptr || value->is_null()) return nullptr;
    if (const auto* name = std::get_if<std::string>(&step)) {
      if (!value->is_object()) throw AiRequestError("the reply has an unexpected shape");
      const auto member = value->find(*name);
      if (member == value->end()) return nullptr;
      value = &*member;
    } else {
      const std::size_t index = std::get<std::size_t>(step);
      if (!value->is_array()) throw AiRequestError("the reply has an unexpected shape");
      if (index >= value->size()) return nullptr;
      value = &(*value)[index];
    }
  }
  // The loop tests a value only before stepping into it, so a null at the very end, such as
  // "content": null, is caught here.
  return value == nullptr || value->is_null() ? nullptr : value;
}

QString VendorChatProvider::textOf(const ordered_json* value) {
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) throw AiRequestError("the reply text is not a string");
  return QString::fromStdString(value->get<std::string>());
}
