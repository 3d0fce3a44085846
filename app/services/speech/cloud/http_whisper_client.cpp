/*
 * Talks HTTP and TCP to a Whisper server in coroutines. Each one copies the shared State and works
 * out its address before its first wait, so it never touches the client object after a suspension.
 * probe() and transcribe() wait for the trusted roots, look at the closed flag, then hand a fresh
 * reply to exchange(), where an Exchange turns the reply's signals and three timers into one
 * status, body and failure kind. probe() folds that outcome into a result, while transcribe()
 * turns it into exceptions or a parsed answer. ensureReachable() goes past all this with a bare
 * socket.
 */
#include "services/speech/cloud/http_whisper_client.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/net/form_upload.h"
#include "services/net/http_client.h"
#include "services/speech/cloud/http_whisper_exception.h"
#include "services/speech/cloud/whisper_state_error.h"
#include "services/speech/transcription_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <QCoroAbstractSocket>
#include <QCoroFuture>

#include <stdexcept>

using std::chrono::milliseconds;

struct HttpWhisperClient::State {
  std::unique_ptr<QNetworkAccessManager> http;
  std::optional<QString> baseUrl;
  HttpWhisperTimeouts timeouts;
  std::shared_ptr<const Clock> clock;
  bool closed = false;
};

namespace {

// How a request ended when no usable answer came back.
enum class Failure {
  // A status arrived, whatever it is: a 500 is no failure here.
  none,
  timeout,  // one of our limits ran out
  socket,   // the connection could not be opened or broke
  client,   // the HTTP client gave up: aborted, closed, a protocol fault
  other,    // anything else (a TLS handshake, a proxy refusal, an answer too large)
};

// Sorts the error of a reply that Qt itself ended; timeout never comes from here, as only the
// timers of Exchange report it. Socket and client end a probe at once and count as transient in
// transcribe(), while for other isTransient() reads the text.
Failure failureOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return Failure::socket;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
      return Failure::client;
    default:
      return Failure::other;
  }
}

using form_upload::comesFromStatus;
using form_upload::millisecondsText;

// connect and head both count from the creation of the Exchange, so the shorter one decides: with
// the default limits a probe to a silent host ends at the 6-second head limit, long before the
// 45-second connect limit.
struct ExchangeLimits {
  milliseconds connect;
  milliseconds head;
  std::optional<milliseconds> bodyIdle;  // none: the answer's body is not read
};

// One request and its answer under the client's limits. The exchange owns the reply and resolves its
// future exactly once: with the status (and the body, when asked for) or with a failure.
class Exchange : public QObject {
 public:
  Exchange(QNetworkReply* reply, ExchangeLimits limits) : reply_(reply), limits_(limits) {
    connectTimer_.setSingleShot(true);
    headTimer_.setSingleShot(true);
    bodyTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, this, [this] {
      fail(Failure::timeout, QStringLiteral("No connection to the server within ") + millisecondsText(limits_.connect));
    });
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] {
      fail(Failure::timeout, QStringLiteral("No answer from the server within ") + millisecondsText(limits_.head));
    });
    QObject::connect(&bodyTimer_, &QTimer::timeout, this, [this] {
      fail(Failure::timeout,
           QStringLiteral("The server's answer stalled for ") + millisecondsText(limits_.bodyIdle.value_or(milliseconds{})));
    });
    // The connect limit ends at the first sign of a connection: the request sent, an upload report
    // above 0 bytes, or the answer's head. A long upload then runs under the head limit alone.
    QObject::connect(reply_, &QNetworkReply::requestSent, this, [this] { connectTimer_.stop(); });
    QObject::connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
      if (sent > 0) connectTimer_.stop();
    });
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    done_.start();
    connectTimer_.start(limits_.connect);
    headTimer_.start(limits_.head);
  }

  ~Exchange() override { dropReply(reply_, this); }

  QFuture<void> future() { return done_.future(); }

  int status() const { return status_; }
  const QByteArray& body() const { return body_; }
  Failure failure() const { return failure_; }
  const QString& failureText() const { return failureText_; }

 private:
  // Runs on metaDataChanged and again from onData(), so a nonzero status_ marks the head as
  // handled. The timers change over here: connect and head stop, and the idle limit starts when a
  // body is wanted.
  void onHead() {
    if (finished_ || status_ != 0) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    status_ = status.toInt();
    connectTimer_.stop();
    headTimer_.stop();
    if (!limits_.bodyIdle) {
      finish(Failure::none, {});
      return;
    }
    // A declared length above the cap of 33554432 bytes ends the exchange before any of the body
    // is kept; onData() counts the bytes for answers that declare none.
    if (announcesBodyAbove(*reply_, HttpWhisperClient::kMaxAnswerBytes)) {
      failTooLarge();
      return;
    }
    bodyTimer_.start(*limits_.bodyIdle);
  }

  void onData() {
    if (finished_) return;
    onHead();
    if (finished_ || status_ == 0) return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    if (!appendWithinCap(body_, chunk, HttpWhisperClient::kMaxAnswerBytes)) {
      failTooLarge();
      return;
    }
    // Each part that arrives restarts the limit, so it bounds silence and not the total time:
    // parts 80 seconds apart pass under a 90-second limit. bodyIdle has a value here, because
    // without one onHead() has already finished the exchange.
    bodyTimer_.start(*limits_.bodyIdle);
  }

  // Drains the last bytes through onData() before judging, since that call may itself finish the
  // exchange, by reading a head when no body is wanted or by passing the cap.
  void onFinished() {
    if (finished_) return;
    onData();
    if (finished_) return;
    const QNetworkReply::NetworkError error = reply_->error();
    // No head ever came. An end without an error is then still a failure, of kind client.
    if (status_ == 0) {
      fail(error == QNetworkReply::NoError ? Failure::client : failureOf(error), reply_->errorString());
      return;
    }
    // Qt also reports an error for statuses such as 404 or 500. Those are answers, so they go on
    // to finish() with their status and body, and the caller decides.
    if (error != QNetworkReply::NoError && !comesFromStatus(error)) {
      fail(failureOf(error), reply_->errorString());
      return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // Catches a short body even when Qt reports no error: 1000 bytes announced and 600 received
    // counts as a broken connection, so no cut-off text is passed on as a transcript.
    if (length.isValid() && length.toLongLong() != body_.size()) {
      fail(Failure::socket, QStringLiteral("The connection closed before the whole answer arrived"));
      return;
    }
    finish(Failure::none, {});
  }

  void failTooLarge() {
    fail(Failure::other,
         QStringLiteral("The server's answer is larger than %1 bytes").arg(HttpWhisperClient::kMaxAnswerBytes));
  }

  void fail(Failure failure, QString text) { finish(failure, std::move(text)); }

  // Only the first outcome counts. finished_ is set before the reply is dropped, so a late signal
  // returns at once, and done_.finish() stays last because the waiting coroutine reads the stored
  // results and then destroys this object.
  void finish(Failure failure, QString text) {
    if (finished_) return;
    finished_ = true;
    failure_ = failure;
    failureText_ = std::move(text);
    connectTimer_.stop();
    headTimer_.stop();
    bodyTimer_.stop();
    dropReply(reply_, this);
    done_.finish();
  }

  QNetworkReply* reply_;
  ExchangeLimits limits_;
  QPromise<void> done_;
  QTimer connectTimer_;
  QTimer headTimer_;
  QTimer bodyTimer_;
  // 0 means that no head has arrived yet.
  int status_ = 0;
  QByteArray body_;
  Failure failure_ = Failure::none;
  QString failureText_;
  bool finished_ = false;
};

// Copied out of the Exchange before it is destroyed. Read failure first: after a stall, status can
// be 200 and body can hold just a part of the answer.
struct ExchangeResult {
  int status = 0;
  QByteArray body;
  Failure failure = Failure::none;
  QString failureText;
};

// A redirect comes back as a plain status: a 302 passes the probe, being below 500, and makes
// transcribe() throw HttpWhisperException.
QNetworkRequest requestTo(const QUrl& url) {
  QNetworkRequest request(url);
  // Nothing here carries a credential, but the server's address is the user's choice: answers are taken
  // from it alone.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute,
                       HttpWhisperClient::kIdleConnectionSeconds);
  return request;
}

const QString kClosedText = QStringLiteral("The HTTP client is closed");

QCoro::Task<ExchangeResult> exchange(QNetworkReply* reply, ExchangeLimits limits) {
  auto running = std::make_unique<Exchange>(reply, limits);
  co_await running->future();
  co_return ExchangeResult{running->status(), running->body(), running->failure(), running->failureText()};
}

QString unreachableMessage(const QString& hostPort, const QString& detail) {
  if (trimText(detail).isEmpty()) return l10n::tr().whisperCloudUnreachable(hostPort);
  return l10n::tr().whisperCloudUnreachableDetail(hostPort, QVariant(detail));
}

quint16 portOf(const QUrl& url) {
  if (url.port() >= 0) return static_cast<quint16>(url.port());
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

using form_upload::quotedFormValue;
using form_upload::textPart;

// The text search matters only for kind other: a text with "Connection reset by peer" matches in
// lower case and is transient, while the text of failTooLarge() holds none of the words and is
// not.
bool isTransient(Failure failure, const QString& text) {
  if (failure == Failure::timeout || failure == Failure::socket || failure == Failure::client) return true;
  const QString lower = text.toLower();
  for (const char* word : {"timed out", "timeout", "connection reset", "broken pipe"}) {
    if (lower.contains(QLatin1String(word))) return true;
  }
  return false;
}

[[noreturn]] void throwTransient(const QString& text) {
  QString message = l10n::tr().whisperCloudTimeout();
  const QString detail = trimText(text);
  if (!detail.isEmpty()) message += QLatin1Char('\n') + detail;
  throw WhisperStateError(message);
}

}  // namespace

HttpWhisperClient::HttpWhisperClient(std::unique_ptr<QNetworkAccessManager> http, std::optional<QString> baseUrl,
                                     HttpWhisperTimeouts timeouts, std::shared_ptr<const Clock> clock)
    : state_(std::make_shared<State>()) {
  state_->http = std::move(http);
  state_->baseUrl = std::move(baseUrl);
  state_->timeouts = timeouts;
  state_->clock = clock ? std::move(clock) : Clock::system();
}

HttpWhisperClient::~HttpWhisperClient() = default;

std::unique_ptr<QNetworkAccessManager> HttpWhisperClient::_createClient(QObject* parent) {
  return std::unique_ptr<QNetworkAccessManager>(createHttpClient(parent));
}

QUrl HttpWhisperClient::inferenceUri(const std::optional<QString>& baseUrl) const {
  QString base = baseUrl.value_or(state_->baseUrl.value_or(QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl)));
  static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
  // Slashes go before the suffix test, so "/inference/" does not become "/inference/inference";
  // "/api//" becomes "/api/inference".
  base = trimText(base).remove(trailingSlashes);
  if (!base.endsWith(QLatin1String("/inference"))) base += QLatin1String("/inference");
  const QUrl url(base, QUrl::StrictMode);
  if (!url.isValid()) throw std::invalid_argument("not a valid server address: " + base.toStdString());
  return url;
}

QString HttpWhisperClient::hostPort(const QUrl& url) {
  return url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

// Only the part after the last dot counts, so "talk.part.MP3" gives audio/mpeg; an unknown or
// missing extension falls to audio/wav.
QString HttpWhisperClient::audioContentType(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("mp3")) return QStringLiteral("audio/mpeg");
  if (extension == QLatin1String("m4a") || extension == QLatin1String("aac") || extension == QLatin1String("mp4")) {
    return QStringLiteral("audio/mp4");
  }
  if (extension == QLatin1String("ogg") || extension == QLatin1String("opus")) return QStringLiteral("audio/ogg");
  if (extension == QLatin1String("flac")) return QStringLiteral("audio/flac");
  if (extension == QLatin1String("caf")) return QStringLiteral("audio/x-caf");
  return QStringLiteral("audio/wav");
}

QCoro::Task<WhisperProbeResult> HttpWhisperClient::probe() {
  const std::shared_ptr<State> state = state_;
  const QUrl inference = inferenceUri();
  const QString where = hostPort(inference);
  // setPath() replaces the whole path, so a base with a prefix such as "/api" is still probed at
  // "/health" and not at "/api/health".
  QUrl health = inference;
  health.setPath(QStringLiteral("/health"));
  QUrl root = inference;
  root.setPath(QStringLiteral("/"));

  auto roots = trustedRootsKnown(*state->http);
  co_await std::move(roots);
  // Taken after the roots are known and before the first request: a "/health" that times out at
  // 6000 ms and a "/" that answers 40 ms later report about 6040 ms.
  const qint64 started = state->clock->monotonicMs();
  QString detail;
  for (const QUrl& candidate : {health, root}) {
    ExchangeResult result;
    if (state->closed) {
      result.failure = Failure::other;
      result.failureText = kClosedText;
    } else {
      const ExchangeLimits limits{state->timeouts.connect, state->timeouts.probeRequest, std::nullopt};
      result = co_await exchange(state->http->get(requestTo(candidate)), limits);
    }
    switch (result.failure) {
      case Failure::none:
        // Even a 404 shows that a server answers there. A 5xx goes on to the next address, and if
        // both fail, detail keeps only the last outcome.
        if (result.status < 500) {
          const qint64 elapsed = state->clock->monotonicMs() - started;
          co_return WhisperProbeResult{true, l10n::tr().whisperProbeOk(where, QString::number(elapsed))};
        }
        detail = QStringLiteral("HTTP ") + QString::number(result.status);
        break;
      case Failure::timeout:
        detail = l10n::tr().timedOut();
        break;
      // A failed connection ends the test at once, as "/" is on the same host and port.
      case Failure::socket:
      case Failure::client:
        co_return WhisperProbeResult{false, unreachableMessage(where, result.failureText)};
      case Failure::other:
        detail = result.failureText;
        break;
    }
  }
  co_return WhisperProbeResult{false, unreachableMessage(where, detail)};
}

QCoro::Task<void> HttpWhisperClient::ensureReachable(std::optional<QString> baseUrl) {
  const std::shared_ptr<State> state = state_;
  const QUrl url = inferenceUri(baseUrl);
  const QString where = hostPort(url);
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(url.host(), portOf(url));
  auto waiter = qCoro(*socket);
  const bool connected = co_await waiter.waitForConnected(state->timeouts.portConnect);
  socket->abort();
  if (!connected) throw WhisperStateError(l10n::tr().whisperCloudUnreachable(where));
}

// The parameters are taken by value because the coroutine still reads them after its first wait.
QCoro::Task<HttpWhisperResult> HttpWhisperClient::transcribe(std::optional<QString> baseUrl, QString path,
                                                              QString language, std::optional<QString> prompt) {
  const std::shared_ptr<State> state = state_;
  const QUrl url = inferenceUri(baseUrl);
  auto roots = trustedRootsKnown(*state->http);
  co_await std::move(roots);
  // Checked once the roots are known: a client closed while they were read sends nothing.
  if (state->closed) throw std::runtime_error(kClosedText.toStdString());

  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + path.toStdString() + ": " + file->errorString().toStdString());
  }

  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  form->append(textPart("language", language));
  form->append(textPart("temperature", QStringLiteral("0.0")));
  form->append(textPart("response_format", QStringLiteral("verbose_json")));
  form->append(textPart("translate", QStringLiteral("false")));
  // whisper.cpp's server refuses every request above 8 decoders ("too many decoders requested (10),
  // max = 8", answered as 500 "failed to process audio"), so the widest beam it takes is asked for.
  form->append(textPart("beam_size", QStringLiteral("8")));
  const QString promptText = trimText(prompt.value_or(QString()));
  if (!promptText.isEmpty()) form->append(textPart("prompt", promptText));

  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                     QByteArray("form-data; name=\"file\"; filename=\"") +
                         quotedFormValue(QFileInfo(path).fileName()) + QByteArray("\""));
  filePart.setHeader(QNetworkRequest::ContentTypeHeader, audioContentType(path));
  // The file is read from disk while it is sent, never held in memory whole.
  filePart.setBodyDevice(file.get());
  // Ownership forms a chain: the form owns the file and the reply will own the form, so both stay
  // until the reply is deleted, as Qt reads from them during the upload.
  file.release()->setParent(form);
  form->append(filePart);

  QNetworkReply* reply = state->http->post(requestTo(url), form);
  form->setParent(reply);
  const ExchangeLimits limits{state->timeouts.connect, state->timeouts.inferenceHead,
                              state->timeouts.inferenceBodyIdle};
  const ExchangeResult result = co_await exchange(reply, limits);

  if (result.failure != Failure::none) {
    if (isTransient(result.failure, result.failureText)) throwTransient(result.failureText);
    throw std::runtime_error(result.failureText.toStdString());
  }
  // From here the status is a real one and the body is complete; a 2xx with a blank body parses to
  // the empty result.
  const QString body = QString::fromUtf8(result.body);
  if (result.status < 200 || result.status > 299) throw HttpWhisperException(result.status, body);
  co_return HttpWhisperResult::parse(body);
}

// The flag is in the shared State, so a call still waiting for the roots sees it, and a probe also
// sees it before its second request.
void HttpWhisperClient::close() {
  state_->closed = true;
  // Idle kept-alive connections go now; running requests keep theirs until they end.
  state_->http->clearConnectionCache();
}
