/*
 * Asks the ChatGPT backend for one picture and returns it as base64 text taken from an
 * event-stream reply. generate() runs generateOnce() with the JPEG setting and, if that ends in an
 * AiChatException other than a 401, once more with the PNG setting. Each try sends its own
 * complete request and reads the whole reply before looking for a picture or an error in it.
 */
#include "services/ai/chatgpt_image_client.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_credential_transport.h"
#include "services/ai/ai_http_exchange.h"
#include "services/ai/chatgpt_backend.h"
#include "services/ai/chatgpt_sse.h"
#include "services/net/http_client.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <optional>

using nlohmann::ordered_json;

namespace {

// In UTF-16 code units; caps only a raw reply body quoted in a message, not an error text found in
// the stream.
constexpr qsizetype kMaxDetailLength = 300;

// The image tool as asked for on each try: a medium JPEG first, then a PNG.
ordered_json toolSetting(int setting) {
  ordered_json tool;
  tool["type"] = "image_generation";
  if (setting == 0) {
    tool["output_format"] = "jpeg";
    tool["output_compression"] = 75;
    tool["size"] = "1536x1024";
    tool["quality"] = "medium";
  } else {
    tool["output_format"] = "png";
  }
  return tool;
}

}  // namespace

ChatGptImageClient::ChatGptImageClient(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                       ChatGptImageOptions options)
    : client_(client ? std::move(client) : std::shared_ptr<QNetworkAccessManager>(createHttpClient())),
      host_(std::move(host)),
      options_(options) {}

QCoro::Task<QString> ChatGptImageClient::generate(QString accessToken, QString accountId, QString model,
                                                  QString prompt) {
  std::optional<AiChatException> refused;
  for (int setting = 0; setting < 2; ++setting) {
    try {
      // generateOnce() takes its texts by reference; they are this coroutine's own parameters, so
      // they outlive the awaited call.
      auto once = generateOnce(accessToken, accountId, model, prompt, setting);
      QString picture = co_await std::move(once);
      co_return picture;
    } catch (const AiChatException& error) {
      // A refused sign-in will be refused again; the caller renews it and starts over.
      if (error.httpStatus() == 401) throw;
      // The second failure replaces the first, so the caller sees the PNG try's error when both
      // fail.
      refused = error;
    }
  }
  // Reached only after both tries stored an error, so the optional is never empty here.
  throw *refused;
}

QCoro::Task<QString> ChatGptImageClient::generateOnce(const QString& accessToken, const QString& accountId,
                                                      const QString& model, const QString& prompt, int setting) {
  const QUrl url = chatgpt_backend::responsesUrl(host_);
  auto check = ensureCredentialTransport(url, accessToken);
  // Awaited before the request is built, so an exception from it ends the try with the token
  // unsent.
  co_await std::move(check);

  ordered_json body;
  body["model"] = model.toStdString();
  body["store"] = false;
  body["stream"] = true;
  body["tools"] = ordered_json::array({toolSetting(setting)});
  body["tool_choice"] = "auto";
  body["input"] = ordered_json::array(
      {{{"role", "user"},
        {"content", ordered_json::array({{{"type", "input_text"}, {"text", prompt.toStdString()}}})}}});

  AiHttpRequest httpRequest{url, chatgpt_backend::headers(accessToken, accountId, "text/event-stream"),
                            QByteArray::fromStdString(body.dump())};
  AiHttpLimits limits;
  limits.head = options_.headTimeout;
  limits.body = options_.bodyTimeout;
  limits.maxBodyBytes = options_.maxReplyBytes;
  auto exchange = exchangeAiHttp(client_, std::move(httpRequest), limits);
  const AiHttpResponse response = co_await std::move(exchange);

  const QString text = QString::fromUtf8(response.body);
  if (response.status != 200) {
    const std::optional<QString> streamed = extractChatGptSseError(text);
    const QString detail = streamed ? *streamed : text.left(kMaxDetailLength);
    throw AiChatException(l10n::tr().chatgptImageError(QString::number(response.status), detail), response.status);
  }
  // The picture is looked for first, so a stream holding both a picture and an error still
  // succeeds.
  if (std::optional<QString> picture = extractChatGptSseImage(text)) co_return *picture;
  if (const std::optional<QString> error = extractChatGptSseError(text)) {
    // The status is 200 here, not 401, so after the JPEG try generate() goes on to the PNG one.
    throw AiChatException(l10n::tr().chatgptNoImageDetail(*error), response.status);
  }
  throw AiChatException(l10n::tr().chatgptNoImage(), response.status);
}
