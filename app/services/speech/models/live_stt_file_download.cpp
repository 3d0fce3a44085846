#include "services/speech/models/live_stt_file_download.h"

#include "services/net/http_client.h"
#include "services/speech/models/live_stt_file_stamp.h"
#include "services/speech/models/live_stt_plain_file_open.h"

#include <QFileInfo>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroFuture>

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace live_stt_download {

// The validator of a ".part" file is kept beside it, so that a later attempt resumes only the same
// version of the file.
QString validatorPath(const QString& part) { return part + QStringLiteral(".validator"); }

QString accountTag() {
#if defined(Q_OS_WIN)
  const QByteArray account = qgetenv("USERNAME");
#else
  const QByteArray account = QByteArray::number(::geteuid());
#endif
  // Hashed: a name may hold any character, and the tag only has to tell accounts apart.
  return QString::fromLatin1(QCryptographicHash::hash(account, QCryptographicHash::Sha256).toHex().left(12));
}

QString partOf(const QString& target, bool sharedFolder) {
  if (!sharedFolder) return target + QStringLiteral(".part");
  return target + QLatin1Char('.') + accountTag() + QStringLiteral(".part");
}

QByteArray readValidator(const QString& part) {
  // Opened as the lock file is: a FIFO or a link in its place is refused without waiting.
  QFile file;
  const int fd = liveSttOpenPlainFile(validatorPath(part), O_RDONLY);
  const QByteArray validator = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
                                   ? file.read(1024).trimmed()
                                   : QByteArray();
  // A damaged file must not add lines to the request: it counts as no validator.
  return validator.contains('\r') || validator.contains('\n') ? QByteArray() : validator;
}

void removePart(const QString& part) {
  QFile::remove(part);
  QFile::remove(validatorPath(part));
}

}  // namespace live_stt_download

namespace {

using live_stt_download::AttemptLimits;
using live_stt_download::partOf;
using live_stt_download::readValidator;
using live_stt_download::removePart;
using live_stt_download::validatorPath;
using std::chrono::milliseconds;

// The server an address names: a refusal counts as a lost connection only from one that answered before.
QString serverOf(const QUrl& url) {
  return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
}

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first and last byte positions of a "bytes <first>-<last>/<length>" Content-Range value, and the
// length of the whole file when the server states it ("*" leaves it open).
struct ByteRange {
  qint64 first = 0;
  qint64 last = 0;
  std::optional<qint64> total;
};
std::optional<ByteRange> contentRange(const QByteArray& value) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
  if (!match.hasMatch()) return std::nullopt;
  bool firstOk = false;
  bool lastOk = false;
  const ByteRange range{match.captured(1).toLongLong(&firstOk), match.captured(2).toLongLong(&lastOk)};
  if (!firstOk || !lastOk || range.last < range.first) return std::nullopt;
  if (match.captured(3) != QLatin1String("*")) {
    bool totalOk = false;
    const qint64 total = match.captured(3).toLongLong(&totalOk);
    if (!totalOk || total <= range.last) return std::nullopt;
    return ByteRange{range.first, range.last, total};
  }
  return range;
}

// The value that identifies the version of the file a reply carries, as sent back in If-Range: a strong
// ETag, else the Last-Modified date (a weak ETag may not be used for a range). Empty when there is none.
QByteArray validatorOf(const QNetworkReply& reply) {
  const QByteArray etag = reply.rawHeader("ETag").trimmed();
  if (etag.startsWith('"')) return etag;
  return reply.rawHeader("Last-Modified").trimmed();
}

// Readable by every user, writable by this account alone: the mode of a ".part" file and its validator in
// a shared folder, whatever the umask.
constexpr int kOwnerWritesFile = 0644;

// Opens a ".part" file or its validator as the lock file is opened (liveSttOpenPlainFile): a link in its
// place is not followed, a FIFO is refused without waiting.
bool openPlain(QFile& file, const QString& path, QIODevice::OpenMode mode, bool sharedFolder) {
  int flags = O_WRONLY;
  if (mode.testFlag(QIODevice::Truncate)) flags |= O_TRUNC;
  if (mode.testFlag(QIODevice::Append)) flags |= O_APPEND;
  // A user's own folder: made as the umask says.
  const int fd = liveSttOpenPlainFile(path, flags, true, sharedFolder ? int(kOwnerWritesFile) : -1);
  if (fd < 0) return false;
  file.setFileName(path);
  return file.open(fd, mode, QFileDevice::AutoCloseHandle);
}

bool writeValidator(const QString& part, const QByteArray& validator, bool sharedFolder) {
  if (validator.isEmpty()) {
    QFile::remove(validatorPath(part));
    return true;
  }
  QFile file;
  if (!openPlain(file, validatorPath(part), QIODevice::WriteOnly | QIODevice::Truncate, sharedFolder)) return false;
  return file.write(validator) == validator.size();
}

// One attempt at one file: a GET (following permitted redirects) whose body goes to the ".part" file,
// held to `limits` (its maxBytes is the file's size cap). After each part of the body that was written, `onChunk` receives
// the bytes the ".part" file holds (what an earlier attempt left included, when this one resumes it).
// The attempt resolves its future exactly once, with `failure` empty on success. `answered` holds the
// servers that answered an earlier attempt of the download (see failRefused).
class DownloadAttempt : public QObject {
 public:
  DownloadAttempt(QNetworkAccessManager& client, QUrl url, QString target,
                  const AttemptLimits& limits, std::shared_ptr<bool> cancelled,
                  std::function<void(qint64)> onChunk, QSet<QString> answered)
      : client_(client),
        url_(std::move(url)),
        target_(std::move(target)),
        part_(partOf(target_, limits.sharedFolder)),
        headTimeout_(limits.headTimeout),
        chunkTimeout_(limits.chunkTimeout),
        attemptTimeout_(limits.attemptTimeout),
        maxBytes_(limits.maxBytes),
        clock_(limits.clock),
        openPartFile_(limits.openPartFile),
        sharedFolder_(limits.sharedFolder),
        cancelled_(std::move(cancelled)),
        onChunk_(std::move(onChunk)),
        answered_(std::move(answered)) {
    headTimer_.setSingleShot(true);
    chunkTimer_.setSingleShot(true);
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] { failNoAnswer("no response within the time-out"); });
    QObject::connect(&chunkTimer_, &QTimer::timeout, this, [this] { failNoAnswer("the download stalled"); });
    done_.start();
  }

  ~DownloadAttempt() override { dropReply(reply_, this); }

  QFuture<void> run() {
    // A ".part" file (or validator) this user may not write, left by another user's download that made
    // it under that user's umask, is fetched afresh around it: removed when the folder lets this user.
    // What cannot be removed fails the attempt when it is written, as before.
    for (const QString& path : {part_, validatorPath(part_)}) {
      const QFileInfo left(path);
      if (left.exists() && !left.isWritable()) removePart(part_);
      // In a shared folder only this account's own regular file is resumed: anything else in its place
      // (another account's file, a link, a FIFO) was not written by this download.
      if (sharedFolder_) {
        const auto foreign = [](const QString& at) {
          const std::optional<LiveSttFileStamp> stamp = liveSttFileStamp(at);
          return stamp && (!stamp->plainFile || !liveSttOwnedHere(*stamp) || stamp->othersMayWrite);
        };
        if (foreign(path)) removePart(part_);
        // Another account's file under this account's name, in a folder where only its owner removes it.
        if (foreign(path)) {
          fail(std::make_exception_ptr(liveSttForeignFileError(path)));
          return done_.future();
        }
      }
    }
    const QFileInfo part(part_);
    existing_ = part.exists() ? part.size() : 0;
    validator_ = existing_ > 0 ? readValidator(part_) : QByteArray();
    // Without a validator nothing tells whether the server still has the version the partial file
    // began, so the file is fetched from the start.
    if (validator_.isEmpty()) existing_ = 0;
    startedMs_ = clock_->monotonicMs();
    send();
    return done_.future();
  }

  // The client was closed: the transfer breaks at once.
  void abort() {
    if (finished_) return;
    if (reply_ != nullptr) {
      reply_->abort();  // reports through onFinished
    } else {
      fail(std::make_exception_ptr(LiveSttDownloadCancelled()));
    }
  }

  std::exception_ptr failure() const { return failure_; }
  // The servers that answered a request for a file (a status other than a redirect) in this attempt or
  // an earlier one of the download.
  const QSet<QString>& answered() const { return answered_; }

 private:
  void send() {
    QNetworkRequest request(url_);
    // Redirects are followed here (see liveSttRedirectAllowed) so that the Range header is kept.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without this Qt asks for gzip and inflates it silently, and the Content-Length would no longer
    // count the bytes written.
    request.setRawHeader("Accept-Encoding", "identity");
    if (existing_ > 0) {
      request.setRawHeader("Range", "bytes=" + QByteArray::number(existing_) + "-");
      // A server whose file changed answers with the whole new file instead of a piece of it.
      request.setRawHeader("If-Range", validator_);
    }
    headSeen_ = false;
    reply_ = client_.get(request);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { onHead(); });
    QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
    QObject::connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
    headTimer_.start(headTimeout_);
  }

  void onHead() {
    if (finished_ || headSeen_ || reply_ == nullptr) return;
    const QVariant statusAttribute = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) return;
    headSeen_ = true;
    headTimer_.stop();
    if (pastDeadline()) return;
    const int status = statusAttribute.toInt();
    if (isRedirectStatus(status)) {
      // The redirect's own body is never read: its reply is broken off and the target asked for.
      followRedirect();
      return;
    }
    answered_.insert(serverOf(url_));
    if (status == 200) {
      if (announcesBodyAbove(*reply_, maxBytes_)) {
        failTooLarge();
        return;
      }
      appending_ = false;
      written_ = 0;
      if (!openPart(QIODevice::WriteOnly | QIODevice::Truncate)) return;
      if (!writeValidator(part_, validatorOf(*reply_), sharedFolder_)) {
        failToWrite(validatorPath(part_), errno);
        return;
      }
    } else if (status == 206) {
      // The body must continue exactly where the partial file ends, and come from the same version of
      // the file (a server may ignore If-Range); anything else starts over.
      const std::optional<ByteRange> range = contentRange(reply_->rawHeader("Content-Range"));
      const QByteArray validator = validatorOf(*reply_);
      const bool otherVersion = existing_ > 0 && !validator.isEmpty() && validator != validator_;
      if (!range || range->first != existing_ || otherVersion) {
        removePart(part_);
        fail(std::make_exception_ptr(LiveSttHttpException("Invalid resume")));
        return;
      }
      if (range->last >= maxBytes_ || range->total.value_or(0) > maxBytes_) {
        failTooLarge();
        return;
      }
      appending_ = true;
      rangeEnd_ = range->last + 1;
      total_ = range->total;
      written_ = existing_;
      if (!openPart(existing_ > 0 ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
      }
      if (existing_ == 0 && !writeValidator(part_, validator, sharedFolder_)) {
        failToWrite(validatorPath(part_), errno);
        return;
      }
    } else if (status == 416) {
      removePart(part_);
      fail(std::make_exception_ptr(LiveSttHttpException("Invalid resume")));
      return;
    } else {
      const auto retry = liveSttFailureIsTransient(QNetworkReply::NoError, status) ? LiveSttDownloadError::Retry::worthIt
                                                                                   : LiveSttDownloadError::Retry::futile;
      fail(std::make_exception_ptr(LiveSttHttpException("HTTP " + std::to_string(status), retry,
                                                        LiveSttDownloadError::Cause::serverStatus, status)));
      return;
    }
    chunkTimer_.start(chunkTimeout_);
  }

  bool openPart(QIODevice::OpenMode mode) {
    // Unbuffered: a write that the disk refuses fails at once, with the system's reason still at hand.
    bool opened = false;
    if (openPartFile_) {
      file_ = openPartFile_(part_);
      opened = file_->open(mode | QIODevice::Unbuffered);
    } else {
      file_ = std::make_unique<QFile>();
      opened = openPlain(*file_, part_, mode | QIODevice::Unbuffered, sharedFolder_);
    }
    if (!opened) {
      const int reason = errno;
      failToWrite(part_ + QStringLiteral(": ") + (file_->errorString().isEmpty() ? QString::fromLocal8Bit(std::strerror(reason)) : file_->errorString()), reason);
      return false;
    }
    return true;
  }

  void onData() {
    if (finished_ || reply_ == nullptr) return;
    const QNetworkReply* reading = reply_;
    if (!headSeen_) onHead();
    // A redirect's head replaces the reply with the target's.
    if (finished_ || reply_ != reading || !headSeen_) return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    if (*cancelled_) {
      fail(std::make_exception_ptr(LiveSttDownloadCancelled()));
      return;
    }
    if (written_ + chunk.size() > maxBytes_) {
      failTooLarge();
      return;
    }
    if (file_->write(chunk) != chunk.size()) {
      const int reason = errno;
      failToWrite(part_ + QStringLiteral(": ") + file_->errorString(), reason);
      return;
    }
    written_ += chunk.size();
    if (onChunk_) onChunk_(written_);
    if (finished_) return;  // the progress callback cancelled the download
    // What arrived is written first, so that the next attempt resumes behind it.
    if (pastDeadline()) return;
    chunkTimer_.start(chunkTimeout_);
  }

  // Ends the attempt when it has run longer than its overall limit.
  bool pastDeadline() {
    if (clock_->monotonicMs() - startedMs_ <= attemptTimeout_.count()) return false;
    failNoAnswer("the download took too long");
    return true;
  }

  void failNoAnswer(const char* what) {
    fail(std::make_exception_ptr(
        LiveSttTimeoutException(what, LiveSttDownloadError::Retry::worthIt, LiveSttDownloadError::Cause::noAnswer)));
  }

  // A file that cannot be written (`reason` is the system's error number): another attempt would meet the
  // same disk.
  void failToWrite(const QString& what, int reason) {
    const auto cause = reason == ENOSPC || reason == EDQUOT ? LiveSttDownloadError::Cause::diskFull
                                                            : LiveSttDownloadError::Cause::other;
    fail(std::make_exception_ptr(
        LiveSttDownloadError("cannot write " + what.toStdString(), LiveSttDownloadError::Retry::futile, cause)));
  }

  // The file is larger than its cap: what was written of it is not the model either.
  void failTooLarge() {
    if (file_ && file_->isOpen()) file_->close();
    removePart(part_);
    fail(std::make_exception_ptr(LiveSttFileTooLargeException("File too large")));
  }

  // The server refused the connection. One that answered earlier in this download went away in the
  // middle of it (stopped, restarting): as with a transfer that broke off, a later attempt may find it
  // back. Refused from the first request on, the address names no server that listens (a wrong port of
  // an address set by hand), which another attempt would meet again.
  void failRefused() {
    const std::string what = reply_->errorString().toStdString();
    if (answered_.contains(serverOf(url_))) {
      fail(std::make_exception_ptr(LiveSttDownloadError(what, LiveSttDownloadError::Retry::worthIt,
                                                        LiveSttDownloadError::Cause::connectionLost)));
    } else {
      fail(std::make_exception_ptr(LiveSttDownloadError(what, LiveSttDownloadError::Retry::futile,
                                                        LiveSttDownloadError::Cause::refused)));
    }
  }

  void onFinished() {
    if (finished_ || reply_ == nullptr) return;
    const QNetworkReply* finishing = reply_;
    if (!headSeen_) onHead();
    if (finished_ || reply_ != finishing) return;
    if (!headSeen_) {
      // Nothing came back: refused, reset, aborted.
      if (*cancelled_) {
        fail(std::make_exception_ptr(LiveSttDownloadCancelled()));
      } else if (reply_->error() == QNetworkReply::ConnectionRefusedError) {
        failRefused();
      } else {
        const auto retry = liveSttFailureIsTransient(reply_->error(), 0) ? LiveSttDownloadError::Retry::worthIt
                                                                         : LiveSttDownloadError::Retry::futile;
        fail(std::make_exception_ptr(LiveSttDownloadError(reply_->errorString().toStdString(), retry,
                                                          LiveSttDownloadError::Cause::noAnswer)));
      }
      return;
    }
    onData();
    if (finished_) return;
    const bool networkError = reply_->error() != QNetworkReply::NoError;
    if (networkError && *cancelled_) {
      fail(std::make_exception_ptr(LiveSttDownloadCancelled()));
      return;
    }
    if (file_) file_->close();
    // The expected size comes from the length, or from the range of a partial answer. Qt's client can
    // report a chunked body that was cut off as complete, so the range is checked even without a length.
    std::optional<qint64> expected;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
      expected = length.toLongLong() + (appending_ ? existing_ : 0);
    } else if (appending_) {
      expected = rangeEnd_;
    }
    // A piece that ends before the file's stated total leaves the file incomplete; the next attempt
    // resumes behind it.
    const bool shortOfTotal = appending_ && total_ && *total_ != written_;
    // A reply of unknown length counts as complete only when it ended without a network error.
    if (written_ == 0 || shortOfTotal || (expected && *expected != written_) || (!expected && networkError)) {
      // The server answered and began the file: the transfer broke off, the server did not fall silent.
      fail(std::make_exception_ptr(LiveSttHttpException("Incomplete download", LiveSttDownloadError::Retry::worthIt,
                                                        LiveSttDownloadError::Cause::connectionLost)));
      return;
    }
    // The ".part" file holds the whole body; the caller checks it and gives it the target's name.
    finish(nullptr);
  }

  void followRedirect() {
    const QUrl target = url_.resolved(reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (redirects_ >= kLiveSttMaxRedirects) {
      fail(std::make_exception_ptr(LiveSttHttpException("Too many redirects", LiveSttDownloadError::Retry::futile)));
      return;
    }
    if (!liveSttRedirectAllowed(url_, target)) {
      fail(std::make_exception_ptr(LiveSttHttpException("Redirect refused", LiveSttDownloadError::Retry::futile)));
      return;
    }
    ++redirects_;
    dropReply(reply_, this);
    url_ = target;
    send();
  }

  void fail(std::exception_ptr failure) { finish(std::move(failure)); }

  void finish(std::exception_ptr failure) {
    if (finished_) return;
    finished_ = true;
    failure_ = std::move(failure);
    headTimer_.stop();
    chunkTimer_.stop();
    if (file_ && file_->isOpen()) file_->close();
    dropReply(reply_, this);
    done_.finish();
  }

  QNetworkAccessManager& client_;
  QUrl url_;
  QString target_;
  QString part_;
  milliseconds headTimeout_;
  milliseconds chunkTimeout_;
  milliseconds attemptTimeout_;
  qint64 maxBytes_;
  std::shared_ptr<const Clock> clock_;
  std::function<std::unique_ptr<QFile>(const QString&)> openPartFile_;
  bool sharedFolder_;
  std::shared_ptr<bool> cancelled_;
  std::function<void(qint64)> onChunk_;
  QPromise<void> done_;
  QTimer headTimer_;
  QTimer chunkTimer_;
  std::unique_ptr<QFile> file_;
  QNetworkReply* reply_ = nullptr;
  std::exception_ptr failure_;
  qint64 startedMs_ = 0;
  qint64 existing_ = 0;
  qint64 written_ = 0;
  qint64 rangeEnd_ = 0;  // of a partial answer: the byte position just behind its last byte
  std::optional<qint64> total_;  // of a partial answer: the whole file's length, where stated
  QByteArray validator_;         // of the partial file, sent as If-Range
  int redirects_ = 0;
  bool headSeen_ = false;
  QSet<QString> answered_;
  bool appending_ = false;
  bool finished_ = false;
};

}  // namespace

namespace live_stt_download {

Client::Client() : network_(createHttpClient()) {}

Client::~Client() = default;

void Client::close() {
  if (attempt_) static_cast<DownloadAttempt*>(attempt_.data())->abort();
}

QCoro::Task<void> attemptOnce(std::shared_ptr<Client> client, QUrl url, QString target, AttemptLimits limits,
                              std::shared_ptr<bool> cancelled, std::function<void(qint64)> onChunk) {
  auto roots = trustedRootsKnown(*client->network_);
  co_await std::move(roots);
  // Cancelled while the roots were still being read: nothing was sent.
  if (*cancelled) throw LiveSttDownloadCancelled();
  auto attempt = std::make_unique<DownloadAttempt>(*client->network_, std::move(url), std::move(target), limits,
                                                   std::move(cancelled), std::move(onChunk), client->answered_);
  client->attempt_ = attempt.get();
  co_await attempt->run();
  const std::exception_ptr failure = attempt->failure();
  client->answered_ = attempt->answered();
  client->attempt_ = nullptr;
  attempt.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace live_stt_download

bool liveSttFailureIsTransient(QNetworkReply::NetworkError error, int httpStatus) {
  if (httpStatus != 0) {
    // The server answered: only an answer that says "not now" may change.
    return httpStatus == 408 || httpStatus == 429 || (httpStatus >= 500 && httpStatus <= 599);
  }
  switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:  // among others: no route to the host just now
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProtocolFailure:  // a transfer broken off inside the answer
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
      return true;
    default:
      // Host not found, connection refused (the attempt makes an exception once the server has
      // answered in the download), TLS failure, proxy refused or not found, a refused redirect, an
      // unsupported address, access denied, ...
      return false;
  }
}

bool liveSttRedirectAllowed(const QUrl& from, const QUrl& to) {
  if (!to.isValid() || to.host().isEmpty()) return false;
  const QString scheme = to.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && from.scheme().toLower() == QLatin1String("http");
}
