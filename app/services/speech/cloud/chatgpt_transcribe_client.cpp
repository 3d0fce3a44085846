/*
 * Sends an audio file as a multipart form to the transcription address and returns the text of the
 * answer. transcribe checks size and address, then makes up to three attempts through sendOnce,
 * which builds the form and hands the reply to an Upload. The Upload turns the reply's signals and
 * two timers into one future, and its outcome is either a status with a body or a failure text.
 * sendOnce turns a failure text into NoAnswerError and a status outside 200 to 299 into
 * ChatGptTranscribeException, and transcribe decides by these types whether to try again.
 */
#include "services/speech/cloud/chatgpt_transcribe_client.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/chatgpt_backend.h"
#include "services/net/form_upload.h"
#include "services/net/http_client.h"
#include "services/speech/cloud/chatgpt_transcribe_exception.h"
#include "services/speech/cloud/file_stt_error.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <nlohmann/json.hpp>

#include <stdexcept>

using std::chrono::milliseconds;
using namespace std::chrono_literals;

namespace {

// A request that got no answer: worth another attempt. The text names what went wrong, never the token.
class NoAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using form_upload::comesFromStatus;
using form_upload::millisecondsText;

// One upload and its answer under the send and read limits. Owns the reply and resolves its future
// exactly once: with the status and body, or with the text of a failure without an answer.
class Upload : public QObject {
 public:
  // The send limit runs from construction, so it also covers connecting. The read timer starts
  // only once the request is out; a slow upload does not use up the time for the answer.
  Upload(QNetworkReply* reply, const ChatGptTranscribeOptions& options)
      : reply_(reply),
        sendLimit_(options.sendTimeout),
        readLimit_(options.readTimeout),
        maxBytes_(options.maxReplyBytes) {
    sendTimer_.setSingleShot(true);
    readTimer_.setSingleShot(true);
    QObject::connect(&sendTimer_, &QTimer::timeout, this, [this] {
      fail(QStringLiteral("The request was not sent within ") + millisecondsText(sendLimit_));
    });
    QObject::connect(&readTimer_, &QTimer::timeout, this,
                     [this] { fail(QStringLiteral("No whole answer within ") + millisecondsText(readLimit_)); });
    QObject::connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      // Qt can report progress with a total of 0 or -1, which says nothing about the upload being
      // complete.
      if (total > 0 && sent >= total) onSent();
    });
    QObject::connect(reply_, &QNetworkReply::requestSent, this, [this] { onSent(); });
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    done_.start();
    sendTimer_.start(sendLimit_);
  }

  // Destroying an Upload whose reply still runs aborts it; after finish() the pointer is null and
  // this does nothing.
  ~Upload() override { dropReply(reply_, this); }

  QFuture<void> future() { return done_.future(); }
  int status() const { return status_; }
  const QByteArray& body() const { return body_; }
  const QString& failureText() const { return failureText_; }

 private:
  void onSent() {
    // The read timer is started once and not restarted by later data, so its limit covers the
    // whole answer, not the gap between two pieces.
    if (finished_ || readTimer_.isActive()) return;
    sendTimer_.stop();
    readTimer_.start(readLimit_);
  }

  void onHead() {
    if (finished_) return;
    if (announcesBodyAbove(*reply_, maxBytes_)) failTooLarge();
  }

  void onData() {
    if (finished_) return;
    onSent();  // an answer can come before the upload ends
    const QByteArray chunk = reply_->readAll();
    if (!appendWithinCap(body_, chunk, maxBytes_)) {
      failTooLarge();
      return;
    }
  }

  void failTooLarge() { fail(QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes_)); }

  void onFinished() {
    if (finished_) return;
    // Takes the bytes that arrived since the last readyRead. This may exceed the cap, and then
    // reply_ is already null, hence the second check of finished_ before reply_ is used again.
    onData();
    if (finished_) return;
    const QNetworkReply::NetworkError error = reply_->error();
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      fail(error == QNetworkReply::NoError ? QStringLiteral("The connection closed without an answer")
                                           : reply_->errorString());
      return;
    }
    // A status can be known although the connection broke later, while the body was arriving; such
    // an error counts as no answer, unlike the error Qt sets for a 404.
    if (error != QNetworkReply::NoError && !comesFromStatus(error)) {
      fail(reply_->errorString());
      return;
    }
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // With 500 bytes announced and 300 received the text would be cut short, so this becomes a
    // failure that is tried again.
    if (length.isValid() && length.toLongLong() != body_.size()) {
      fail(QStringLiteral("The connection closed before the whole answer arrived"));
      return;
    }
    status_ = status.toInt();
    finish();
  }

  void fail(QString text) {
    // An empty failure text means success to sendOnce, so a failure must never leave it empty.
    failureText_ = text.isEmpty() ? QStringLiteral("The request failed") : std::move(text);
    finish();
  }

  // The first outcome wins; later calls return at once. The results must be stored before this is
  // called, and the future is finished last, so whoever awaits it finds them complete. Dropping
  // the reply also cuts its signals to this object.
  void finish() {
    if (finished_) return;
    finished_ = true;
    sendTimer_.stop();
    readTimer_.stop();
    dropReply(reply_, this);
    done_.finish();
  }

  QNetworkReply* reply_;
  milliseconds sendLimit_;
  milliseconds readLimit_;
  qint64 maxBytes_;
  QPromise<void> done_;
  QTimer sendTimer_;
  QTimer readTimer_;
  int status_ = 0;
  QByteArray body_;
  QString failureText_;
  bool finished_ = false;
};

using form_upload::quotedFormValue;
using form_upload::textPart;

struct UploadResult {
  int status = 0;
  QByteArray body;
  QString failureText;  // not empty: no answer
};

// The coroutine's frame owns the Upload until its results are copied out. The options are taken by
// value, so they do not depend on the caller's object during the wait.
QCoro::Task<UploadResult> runUpload(QNetworkReply* reply, ChatGptTranscribeOptions options) {
  auto upload = std::make_unique<Upload>(reply, options);
  co_await upload->future();
  co_return UploadResult{upload->status(), upload->body(), upload->failureText()};
}

}  // namespace

ChatGptTranscribeClient::ChatGptTranscribeClient(std::shared_ptr<QNetworkAccessManager> client, QUrl host,
                                                 ChatGptTranscribeOptions options)
    : client_(client ? std::move(client) : std::shared_ptr<QNetworkAccessManager>(createHttpClient())),
      host_(std::move(host)),
      options_(std::move(options)) {
  // transcribe uses the sleeper without a check, so it must be set from here on.
  if (!options_.sleeper) options_.sleeper = Sleeper::real();
}

QUrl ChatGptTranscribeClient::transcribeUrl(const QUrl& host) {
  return AiApiHosts::join(host, QStringLiteral("/backend-api/transcribe"));
}

bool ChatGptTranscribeClient::tokenTransportAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

QString ChatGptTranscribeClient::audioContentType(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("mp3")) return QStringLiteral("audio/mpeg");
  if (extension == QLatin1String("m4a") || extension == QLatin1String("mp4")) return QStringLiteral("audio/mp4");
  if (extension == QLatin1String("ogg") || extension == QLatin1String("opus")) return QStringLiteral("audio/ogg");
  if (extension == QLatin1String("flac")) return QStringLiteral("audio/flac");
  if (extension == QLatin1String("webm")) return QStringLiteral("audio/webm");
  return QStringLiteral("audio/wav");
}

QString ChatGptTranscribeClient::errorDetail(const QString& body) {
  const std::string bytes = body.toStdString();
  // With exceptions switched off, text that is not JSON gives a discarded value, which is no
  // object and falls through to the raw body.
  const nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
  if (parsed.is_object()) {
    const auto error = parsed.find("error");
    const bool errorIsObject = error != parsed.end() && error->is_object();
    const nlohmann::json* source = errorIsObject ? &*error : &parsed;
    // {"error":{"message":"a"}} gives "a" and {"detail":"b"} gives "b". When "error" is a plain
    // string, "detail" is looked up at the top level instead. The length limit below applies only
    // to the raw body.
    const auto found = source->find(errorIsObject ? "message" : "detail");
    if (found != source->end() && found->is_string()) {
      const QString detail = QString::fromStdString(found->get<std::string>());
      if (!detail.isEmpty()) return detail;
    }
  }
  const QString trimmed = trimText(body);
  return trimmed.size() > kMaxDetailLength ? trimmed.left(kMaxDetailLength) : trimmed;
}

QCoro::Task<HttpWhisperResult> ChatGptTranscribeClient::transcribe(QString accessToken, QString accountId, QString path,
                                                                   QString language, std::optional<QString> prompt) {
  // A missing file has size 0 here and passes; it fails later, when sendOnce opens it.
  const qint64 size = QFileInfo(path).size();
  if (size > kMaxFileBytes) {
    // The size is shown in decimal megabytes: 30,500,000 bytes read "30.5".
    throw FileSttError(l10n::tr().audioTooLarge(QString::number(static_cast<double>(size) / 1'000'000.0, 'f', 1)));
  }
  const QUrl url = transcribeUrl(host_);
  if (!tokenTransportAllowed(url)) throw AiChatException(l10n::tr().enterValidApiUrlFirst());
  const QString promptText = trimText(prompt.value_or(QString()));

  QString lastFailure;
  // Pauses of 2 s and 4 s come before the second and third attempts. They stand outside the
  // handlers because C++ allows no co_await inside a catch block.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (attempt > 1) {
      auto pause = options_.sleeper->sleep(attempt == 2 ? milliseconds(2s) : milliseconds(4s));
      co_await std::move(pause);
    }
    try {
      co_return co_await sendOnce(url, accessToken, accountId, path, language, promptText);
    } catch (const ChatGptTranscribeException& refusal) {
      // A status below 500, redirects included, would not improve by repeating and is raised at
      // once. A 5xx is raised only after the third attempt.
      if (refusal.statusCode() < 500 || attempt == 3) throw;
    } catch (const NoAnswerError& failure) {
      lastFailure = QString::fromUtf8(failure.what());
    }
  }
  throw FileSttError(l10n::tr().chatgptTranscribeConnFailed(lastFailure));
}

// The reference parameters must outlive the suspensions in here; transcribe keeps them in its own
// frame while it awaits the call.
QCoro::Task<HttpWhisperResult> ChatGptTranscribeClient::sendOnce(const QUrl& url, const QString& accessToken,
                                                                 const QString& accountId, const QString& path,
                                                                 const QString& language, const QString& prompt) {
  auto roots = trustedRootsKnown(*client_);
  co_await std::move(roots);
  // Opened anew for each attempt, so a repeated upload starts again at the first byte.
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + path.toStdString() + ": " + file->errorString().toStdString());
  }

  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  // For "auto" the field is left out altogether, so the form names no language.
  if (!language.isEmpty() && language != QLatin1String("auto")) form->append(textPart("language", language));
  if (!prompt.isEmpty()) form->append(textPart("prompt", prompt));
  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"file\"; filename=\"") +
                                                                    quotedFormValue(QFileInfo(path).fileName()) + "\"");
  filePart.setHeader(QNetworkRequest::ContentTypeHeader, audioContentType(path));
  // The file is read from disk while it is sent, never held in memory whole.
  filePart.setBodyDevice(file.get());
  // The part does not own its device. As a child of the form, the file stays open as long as the
  // form can be read.
  file.release()->setParent(form);
  form->append(filePart);

  QNetworkRequest request(url);
  // The request carries the token: a redirect is an answer, never followed to another origin.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
  request.setRawHeader("chatgpt-account-id", accountId.toUtf8());
  request.setRawHeader("originator", "codex_cli_rs");
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("User-Agent", chatgpt_backend::userAgent());

  QNetworkReply* reply = client_->post(request, form);
  // The form is read after post has returned, so it must live as long as the reply. As the reply's
  // child it is deleted with it, and the file with the form.
  form->setParent(reply);
  auto upload = runUpload(reply, options_);
  const UploadResult result = co_await std::move(upload);
  if (!result.failureText.isEmpty()) throw NoAnswerError(result.failureText.toStdString());

  const QString body = QString::fromUtf8(result.body);
  // Redirects are not followed, so a 302 also ends here as a refusal.
  if (result.status < 200 || result.status > 299) throw ChatGptTranscribeException(result.status, errorDetail(body));
  co_return HttpWhisperResult{HttpWhisperResult::parse(body).text, {}};
}
