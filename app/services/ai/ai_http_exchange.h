#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// One POST of a JSON body to a language-model service, read whole into memory.
//
// The requests carry keys and tokens, so redirects are never followed: a 3xx comes back as an answer
// like any other status. Limits on time and size end the exchange with `AiTimeoutError` or
// `AiRequestError`; no connection, a broken connection and a body cut short are `AiRequestError` too.
// An answer with any status, read to its end, is a result.

// "application/json; charset=utf-8": the body is always UTF-8.
inline constexpr char kJsonContentType[] = "application/json; charset=utf-8";

struct AiHttpRequest {
  QUrl url;
  // Sent in this order.
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

struct AiHttpLimits {
  using Duration = std::chrono::milliseconds;
  std::optional<Duration> total;  // request sent → last byte of the reply
  std::optional<Duration> head;   // request sent → status and headers
  std::optional<Duration> body;   // status and headers → last byte
  std::optional<Duration> idle;   // longest silence between two chunks of the body
  qint64 maxBodyBytes = 32 * 1024 * 1024;
};

struct AiHttpResponse {
  int status = 0;
  QByteArray contentType;  // the Content-Type header as sent, empty when there is none
  QByteArray body;
};

// Sends the request on `client` (which stays alive until the exchange ends) and returns the answer.
QCoro::Task<AiHttpResponse> exchangeAiHttp(std::shared_ptr<QNetworkAccessManager> client, AiHttpRequest request,
                                           AiHttpLimits limits);

// The text of a body whose charset comes from the reply's Content-Type: the named charset; UTF-8 for
// JSON without one; ISO-8859-1 when no charset applies (or the named one is unknown).
QString decodeReplyText(const QByteArray& body, const QByteArray& contentType);
