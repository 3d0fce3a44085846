/*
 * Sends one prompt to the ChatGPT responses endpoint and turns the reply into plain text.
 * `complete` rejects a request without a token or account id, awaits the transport check, and only
 * then builds and sends the body. The reply is parsed once the exchange has ended, so a failure
 * anywhere in the stream is seen before any text is returned. Refusals, failed streams and empty
 * replies all leave as `AiChatException`.
 */
#include "services/ai/chatgpt_subscription_provider.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_credential_transport.h"
#include "services/ai/ai_http_exchange.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/chatgpt_backend.h"
#include "services/ai/chatgpt_sse.h"
#include "services/net/http_client.h"

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

ChatGptSubscriptionProvider::ChatGptSubscriptionProvider(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                                         ChatGptSubscriptionOptions options)
    : client_(client ? std::move(client) : std::shared_ptr<QNetworkAccessManager>(createHttpClient())),
      host_(std::move(host)),
      options_(options) {}

QCoro::Task<QString> ChatGptSubscriptionProvider::complete(AiChatRequest request) {
  if (request.apiKey.isEmpty()) throw AiChatException(l10n::tr().chatgptNotSignedIn());
  const QString accountId = request.accountId.value_or(QString());
  if (accountId.isEmpty()) throw AiChatException(l10n::tr().chatgptAccountIdMissing());

  const QUrl url = chatgpt_backend::responsesUrl(host_);
  // Awaited before the request is built, so an exception from the check ends the call while the
  // token has not yet been put in a header.
  auto check = ensureCredentialTransport(url, request.apiKey);
  co_await std::move(check);

  QString prompt = request.prompt;
  if (request.jsonMode) prompt += QLatin1Char('\n') + AiPrompts::current().call(QStringLiteral("jsonOnly"));

  ordered_json body;
  body["model"] = request.model.toStdString();
  body["store"] = false;
  body["stream"] = true;
  body["input"] = ordered_json::array(
      {{{"role", "user"},
        {"content", ordered_json::array({{{"type", "input_text"}, {"text", prompt.toStdString()}}})}}});

  AiHttpRequest httpRequest{url, chatgpt_backend::headers(request.apiKey, accountId),
                            QByteArray::fromStdString(body.dump())};
  AiHttpLimits limits;
  limits.head = options_.headTimeout;
  limits.idle = options_.idleTimeout;
  limits.maxBodyBytes = options_.maxReplyBytes;
  auto exchange = exchangeAiHttp(client_, std::move(httpRequest), limits);
  const AiHttpResponse response = co_await std::move(exchange);

  const QString label = l10n::tr().vendorChatgptSubscription();
  const QString text = QString::fromUtf8(response.body);
  // A stream that failed on the way fails with its message, even after some text arrived: that text is
  // not the whole answer.
  if (response.status != 200 || chatGptSseFailed(text)) {
    // The status can be 200 here, when the stream itself carried the failure event; the exception
    // then reports 200 with the event's detail.
    throw AiChatException(l10n::tr().aiProviderError(label, QString::number(response.status), chatGptErrorDetail(text)),
                          response.status);
  }
  std::optional<QString> reply = extractChatGptSseText(text);
  // Only an absent result leads to this second reading, as one plain JSON response. An event
  // stream that yields an empty text skips it and fails as an empty reply below.
  if (!reply) reply = extractChatGptResponseText(text);
  if (!reply || reply->isEmpty()) throw AiChatException(l10n::tr().aiEmptyResponse(label), response.status);
  co_return *reply;
}
