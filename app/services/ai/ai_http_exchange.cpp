/*
 * Sends one POST and collects its answer under time and size limits, then turns the body into
 * text. exchangeAiHttp owns an Exchange, starts it with run and waits on its future; the reply's
 * signals and four timers drive the Exchange, and whichever ends it first goes through finish,
 * which fixes the outcome. An error status from the server is returned as a response, while
 * time-outs, oversized bodies and broken connections are thrown. decodeReplyText works separately
 * on a body already received.
 */
#include "services/ai/ai_http_exchange.h"

#include "services/ai/ai_request_error.h"
#include "services/net/http_client.h"

#include <QCoroFuture>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>

#include <exception>

namespace {

// One exchange: resolves its future exactly once, with `failure` empty when an answer was read whole.
class Exchange : public QObject {
 public:
  Exchange(QNetworkAccessManager& client, AiHttpLimits limits) : client_(client), limits_(limits) {
    for (QTimer* timer : {&totalTimer_, &headTimer_, &bodyTimer_, &idleTimer_}) timer->setSingleShot(true);
    QObject::connect(&totalTimer_, &QTimer::timeout, this, [this] { timeOut("the request did not finish in time"); });
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] { timeOut("no response within the time-out"); });
    QObject::connect(&bodyTimer_, &QTimer::timeout, this, [this] { timeOut("the response did not finish in time"); });
    QObject::connect(&idleTimer_, &QTimer::timeout, this, [this] { timeOut("the response stalled"); });
    done_.start();
  }

  ~Exchange() override { dropReply(reply_, this); }

  QFuture<void> run(const AiHttpRequest& request) {
    QNetworkRequest networkRequest(request.url);
    // A 3xx answer comes back to the caller as it stands, so the request's headers are not sent on
    // to another address.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A null value would remove the header; an empty key is still sent as an empty header.
    for (const auto& [name, value] : request.headers) {
      networkRequest.setRawHeader(name, value.isNull() ? QByteArray("") : value);
    }
    reply_ = client_.post(networkRequest, request.body);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    // These two clocks run from the moment of sending; the body and idle clocks start in onHead. A
    // limit that is not set leaves its timer unstarted.
    if (limits_.total) totalTimer_.start(*limits_.total);
    if (limits_.head) headTimer_.start(*limits_.head);
    return done_.future();
  }

  std::exception_ptr failure() const { return failure_; }
  AiHttpResponse& response() { return response_; }

 private:
  void onHead() {
    if (finished_ || headSeen_ || reply_ == nullptr) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status code the head has not arrived yet, so the head timer keeps running.
    if (!status.isValid()) return;
    headSeen_ = true;
    headTimer_.stop();
    response_.status = status.toInt();
    response_.contentType = reply_->rawHeader("Content-Type");
    // An announced length above the cap ends the exchange before any of the body is read.
    if (announcesBodyAbove(*reply_, limits_.maxBodyBytes)) {
      failTooLarge();
      return;
    }
    if (limits_.body) bodyTimer_.start(*limits_.body);
    if (limits_.idle) idleTimer_.start(*limits_.idle);
  }

  void onData() {
    if (finished_ || reply_ == nullptr) return;
    // Data may be handled before the head was; onHead can end the exchange, hence the second check
    // of finished_.
    if (!headSeen_) onHead();
    if (finished_) return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    if (!appendWithinCap(response_.body, chunk, limits_.maxBodyBytes)) {
      failTooLarge();
      return;
    }
    // Each chunk restarts the idle clock but not the body clock, so a server that keeps trickling
    // bytes still runs into the body limit.
    if (limits_.idle) idleTimer_.start(*limits_.idle);
  }

  void onFinished() {
    if (finished_ || reply_ == nullptr) return;
    // Picks up bytes that are still unread, and the head if it was not seen; either can fail on
    // the size cap.
    onData();
    if (finished_) return;
    // Qt also sets an error for an error status (400 and up); that answer is still a result. Errors of the
    // network layer (codes below 100: refused, reset, closed early) and any error on another status are not.
    const int error = static_cast<int>(reply_->error());
    // For example, a 404 arrives with Qt's error 203 and passes as an answer, while a connection
    // closed during a 500 reply gives error 2 and fails.
    if (!headSeen_ || (error != QNetworkReply::NoError && (error < 100 || response_.status < 400))) {
      fail(std::make_exception_ptr(AiRequestError(errorText().toStdString())));
      return;
    }
    // Qt can report a body cut short by a closed connection as complete; the announced length tells.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // With a compressed body the announced length counts the packed bytes, while Qt may hand over
    // unpacked ones, so the two are compared only for plain bodies.
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    const bool plain = encoding.isEmpty() || encoding == "identity";
    // An announced 500 bytes with 320 received fails here; without a Content-Length there is
    // nothing to compare.
    if (plain && length.isValid() && length.toLongLong() != response_.body.size()) {
      fail(std::make_exception_ptr(AiRequestError("the response was cut off")));
      return;
    }
    finish(nullptr);
  }

  // Qt's text of the failure; some of its texts name the address, which is shown without user name,
  // password and query (a configured address may carry a credential there).
  QString errorText() const {
    QString text = reply_->errorString();
    const QUrl url = reply_->url();
    const QUrl::FormattingOptions hidden = QUrl::RemoveUserInfo | QUrl::RemoveQuery;
    // Both spellings are replaced because toDisplayString already leaves out the password, so its
    // text can differ from that of toString.
    text.replace(url.toString(), url.toString(hidden));
    text.replace(url.toDisplayString(), url.toDisplayString(hidden));
    return text;
  }

  void failTooLarge() {
    fail(std::make_exception_ptr(
        AiRequestError("the response is larger than " + std::to_string(limits_.maxBodyBytes) + " bytes")));
  }

  void timeOut(const char* what) { fail(std::make_exception_ptr(AiTimeoutError(what))); }

  void fail(std::exception_ptr failure) { finish(std::move(failure)); }

  // The first outcome wins: a timer or signal that comes later finds finished_ set and changes
  // nothing.
  void finish(std::exception_ptr failure) {
    if (finished_) return;
    finished_ = true;
    failure_ = std::move(failure);
    for (QTimer* timer : {&totalTimer_, &headTimer_, &bodyTimer_, &idleTimer_}) timer->stop();
    dropReply(reply_, this);
    // Comes last, because the waiting coroutine reads failure_ and response_ once the future has
    // finished.
    done_.finish();
  }

  QNetworkAccessManager& client_;
  AiHttpLimits limits_;
  QPromise<void> done_;
  QTimer totalTimer_;
  QTimer headTimer_;
  QTimer bodyTimer_;
  QTimer idleTimer_;
  QNetworkReply* reply_ = nullptr;
  AiHttpResponse response_;
  std::exception_ptr failure_;
  bool headSeen_ = false;
  bool finished_ = false;
};

}  // namespace

QCoro::Task<AiHttpResponse> exchangeAiHttp(std::shared_ptr<QNetworkAccessManager> client, AiHttpRequest request,
                                           AiHttpLimits limits) {
  // Awaited before the exchange is created, so this wait does not count against any of the limits.
  auto roots = trustedRootsKnown(*client);
  co_await std::move(roots);
  // Owned by this frame: if the coroutine is destroyed while waiting, the destructor drops the
  // reply. The Exchange holds only a reference to the client, which the shared pointer in this
  // frame keeps alive.
  auto exchange = std::make_unique<Exchange>(*client, limits);
  QFuture<void> done = exchange->run(request);
  co_await done;
  if (const std::exception_ptr failure = exchange->failure()) std::rethrow_exception(failure);
  AiHttpResponse response = std::move(exchange->response());
  co_return response;
}

// The charset named in the content type decides, with its quotes removed: text/plain;
// charset="utf-8" is read as UTF-8. If several are given, the last one counts.
QString decodeReplyText(const QByteArray& body, const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mediaType = parts.value(0).trimmed().toLower();
  QByteArray charset;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
    charset = parameter.mid(equals + 1).trimmed();
    if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
      charset = charset.mid(1, charset.size() - 2);
    }
  }
  if (charset.isEmpty()) {
    // Without a charset, JSON types, including those such as application/problem+json, are read as
    // UTF-8 and everything else as Latin-1.
    const bool json = mediaType == "application/json" || mediaType.endsWith("+json");
    return json ? QString::fromUtf8(body) : QString::fromLatin1(body);
  }
  QStringDecoder decoder(charset.constData());
  // A charset that Qt does not know falls back to Latin-1, which has a character for every byte
  // and so cannot fail.
  if (!decoder.isValid()) return QString::fromLatin1(body);
  return decoder.decode(body);
}
