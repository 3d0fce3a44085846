#include "services/speech/live_stt_model.h"

#include "core/background_call.h"
#include "platform/preference_store.h"
#include "services/net/http_client.h"
#include "services/net/stored_web_address.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTimer>

#include <cerrno>
#include <optional>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#endif

namespace {

using std::chrono::milliseconds;

bool isRedirect(int status) {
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

// The validator of a ".part" file is kept beside it, so that a later attempt resumes only the same
// version of the file.
QString validatorPath(const QString& part) { return part + QStringLiteral(".validator"); }

QByteArray readValidator(const QString& part) {
  QFile file(validatorPath(part));
  const QByteArray validator = file.open(QIODevice::ReadOnly) ? file.read(1024).trimmed() : QByteArray();
  // A damaged file must not add lines to the request: it counts as no validator.
  return validator.contains('\r') || validator.contains('\n') ? QByteArray() : validator;
}

bool writeValidator(const QString& part, const QByteArray& validator) {
  if (validator.isEmpty()) {
    QFile::remove(validatorPath(part));
    return true;
  }
  QFile file(validatorPath(part));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(validator) == validator.size();
}

void removePart(const QString& part) {
  QFile::remove(part);
  QFile::remove(validatorPath(part));
}

// One attempt at one file: a GET (following permitted redirects) whose body goes to the ".part" file.
// The attempt resolves its future exactly once, with `failure` empty on success.
class DownloadAttempt : public QObject {
 public:
  DownloadAttempt(QNetworkAccessManager& client, QUrl url, QString target, const LiveSttModelOptions& options,
                  std::shared_ptr<bool> cancelled, std::function<void(qint64)> onChunk)
      : client_(client),
        url_(std::move(url)),
        target_(std::move(target)),
        part_(target_ + QStringLiteral(".part")),
        headTimeout_(options.headTimeout),
        chunkTimeout_(options.chunkTimeout),
        attemptTimeout_(options.attemptTimeout),
        maxBytes_(options.maxFileBytes.value_or(LiveSttModel::maxFileBytes(QFileInfo(target_).fileName()))),
        clock_(options.clock),
        openPartFile_(options.openPartFile),
        cancelled_(std::move(cancelled)),
        onChunk_(std::move(onChunk)) {
    headTimer_.setSingleShot(true);
    chunkTimer_.setSingleShot(true);
    QObject::connect(&headTimer_, &QTimer::timeout, this, [this] { failNoAnswer("no response within the time-out"); });
    QObject::connect(&chunkTimer_, &QTimer::timeout, this, [this] { failNoAnswer("the download stalled"); });
    done_.start();
  }

  ~DownloadAttempt() override { dropReply(reply_, this); }

  QFuture<void> run() {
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
    if (isRedirect(status)) {
      // The redirect's own body is never read: its reply is broken off and the target asked for.
      followRedirect();
      return;
    }
    if (status == 200) {
      if (announcesBodyAbove(*reply_, maxBytes_)) {
        failTooLarge();
        return;
      }
      appending_ = false;
      written_ = 0;
      if (!openPart(QIODevice::WriteOnly | QIODevice::Truncate)) return;
      if (!writeValidator(part_, validatorOf(*reply_))) {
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
      if (existing_ == 0 && !writeValidator(part_, validator)) {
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
    file_ = openPartFile_ ? openPartFile_(part_) : std::make_unique<QFile>(part_);
    // Unbuffered: a write that the disk refuses fails at once, with the system's reason still at hand.
    if (!file_->open(mode | QIODevice::Unbuffered)) {
      const int reason = errno;
      failToWrite(part_ + QStringLiteral(": ") + file_->errorString(), reason);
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
    if (onChunk_) onChunk_(chunk.size());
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

  void onFinished() {
    if (finished_ || reply_ == nullptr) return;
    const QNetworkReply* finishing = reply_;
    if (!headSeen_) onHead();
    if (finished_ || reply_ != finishing) return;
    if (!headSeen_) {
      // Nothing came back: refused, reset, aborted.
      if (*cancelled_) {
        fail(std::make_exception_ptr(LiveSttDownloadCancelled()));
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
      fail(std::make_exception_ptr(LiveSttHttpException("Incomplete download", LiveSttDownloadError::Retry::worthIt,
                                                        LiveSttDownloadError::Cause::noAnswer)));
      return;
    }
    // The ".part" file holds the whole body; the caller checks it and gives it the target's name.
    finish(nullptr);
  }

  void followRedirect() {
    const QUrl target = url_.resolved(reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (redirects_ >= LiveSttModel::kMaxRedirects) {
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
  bool appending_ = false;
  bool finished_ = false;
};

// The HTTP client of one ensure() call (the application's client, with its trusted roots) and the
// attempt it runs.
struct Client {
  std::unique_ptr<QNetworkAccessManager> network{createHttpClient()};
  QPointer<DownloadAttempt> attempt;

  void close() {
    if (attempt) attempt->abort();
  }
};

}  // namespace

struct LiveSttModel::State {
  LiveSttEngine engine;
  QString folder;
  LiveSttModelOptions options;
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  std::shared_ptr<Client> running;
};

namespace {

using State = LiveSttModel::State;

QCoro::Task<void> attemptOnce(std::shared_ptr<State> state, std::shared_ptr<Client> client, QUrl url,
                              QString target, std::function<void(qint64)> onChunk) {
  auto roots = trustedRootsKnown(*client->network);
  co_await std::move(roots);
  // Cancelled while the roots were still being read: nothing was sent.
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  auto attempt = std::make_unique<DownloadAttempt>(*client->network, std::move(url), std::move(target), state->options,
                                                   state->cancelled, std::move(onChunk));
  client->attempt = attempt.get();
  co_await attempt->run();
  const std::exception_ptr failure = attempt->failure();
  client->attempt = nullptr;
  attempt.reset();
  if (failure) std::rethrow_exception(failure);
}

// Checks the complete ".part" file of `target` against the file's published size and digest, off the
// UI thread, and gives it the target's name. A file that differs is not the model: it is removed (the
// next download starts it afresh) and the call fails as damaged, without another attempt.
QCoro::Task<void> placeDownloadedFile(std::optional<LiveSttPublishedFile> published, QString target) {
  struct Placed {
    std::string failure;  // empty: in place
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
  };
  auto place = [published, target]() -> Placed {
    const QString part = target + QStringLiteral(".part");
    if (published) {
      std::string mismatch;
      QFile file(part);
      if (file.size() != published->bytes) {
        mismatch = std::to_string(file.size()) + " bytes instead of the published " + std::to_string(published->bytes);
      } else if (!published->sha256.isEmpty()) {
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file)) {
          return Placed{"cannot read " + part.toStdString() + " to check it", LiveSttDownloadError::Cause::other};
        }
        if (digest.result().toHex() != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
      }
      if (!mismatch.empty()) {
        file.close();
        removePart(part);
        return Placed{QFileInfo(target).fileName().toStdString() + " is not the published file: " + mismatch,
                      LiveSttDownloadError::Cause::damaged};
      }
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) return Placed{"cannot move " + part.toStdString() + " into place"};
    QFile::remove(validatorPath(part));
    return Placed{};
  };
  QCoro::Task<Placed> placing = background::run(std::move(place));
  const Placed placed = co_await std::move(placing);
  if (!placed.failure.empty()) {
    throw LiveSttDownloadError(placed.failure, LiveSttDownloadError::Retry::futile, placed.cause);
  }
}

QCoro::Task<void> downloadFile(std::shared_ptr<State> state, std::shared_ptr<Client> client, QUrl url,
                               QString target, std::function<void(qint64)> onChunk,
                               std::function<void(const LiveSttRetry&)> onRetry) {
  if (QFileInfo::exists(target)) co_return;
  const std::optional<LiveSttPublishedFile> published =
      state->options.published ? state->options.published(QFileInfo(target).fileName()) : std::nullopt;
  for (int attempt = 1;; ++attempt) {
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    std::exception_ptr failure;
    QString error;
    try {
      co_await attemptOnce(state, client, url, target, onChunk);
      QCoro::Task<void> placing = placeDownloadedFile(published, target);
      co_await std::move(placing);
      co_return;
    } catch (const LiveSttDownloadCancelled&) {
      failure = std::current_exception();
    } catch (const LiveSttDownloadError& attemptError) {
      // Another attempt would meet the same host, refusal or answer.
      if (!attemptError.retryable() && !*state->cancelled) throw;
      failure = std::current_exception();
      error = attemptError.message();
    }
    // Any other exception is a program error and ends the download at once.
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    if (attempt >= LiveSttModel::kMaxAttempts) std::rethrow_exception(failure);
    const milliseconds delay = state->options.retryDelay * attempt;
    if (onRetry) onRetry(LiveSttRetry{attempt + 1, LiveSttModel::kMaxAttempts, delay, error});
    auto pause = state->options.sleeper->sleep(delay);
    co_await std::move(pause);
  }
}

// The downloads under way, by model folder. Two calls on one folder would write the same ".part" files,
// so a later call waits until the running one has ended and then finds its files in place.
QHash<QString, std::shared_ptr<QPromise<void>>>& downloadsByFolder() {
  static QHash<QString, std::shared_ptr<QPromise<void>>> downloads;
  return downloads;
}

// The key of an existing folder in downloadsByFolder.
QString folderKey(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

// Where a complete set's new download is made, and where the fallback of swapFolders moves the
// installed set aside for a moment.
QString stagingFolderOf(const QString& folder) { return folder + QStringLiteral(".staging"); }
QString retiredFolderOf(const QString& folder) { return folder + QStringLiteral(".old"); }

// Whether every file of the set exists in `folder` (their sizes are not checked).
bool setComplete(LiveSttEngine engine, const QString& folder) {
  const QDir dir(folder);
  for (const QString& name : LiveSttModel::fileNames(engine)) {
    if (!QFileInfo::exists(dir.filePath(name))) return false;
  }
  return true;
}

// Puts the set in `staging` in the place of the one in `folder` and removes the replaced one. On Linux
// the two folders are exchanged in one step; where the file system cannot do that, the installed set is
// moved aside ("<folder>.old"), the new one moved in and the old one removed; a failure of the second
// move puts the installed set back. False when nothing was changed.
bool swapFolders(const QString& staging, const QString& folder) {
#if defined(Q_OS_LINUX)
  const QByteArray from = QFile::encodeName(staging);
  const QByteArray to = QFile::encodeName(folder);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
    QDir(staging).removeRecursively();
    return true;
  }
#endif
  const QString retired = retiredFolderOf(folder);
  QDir(retired).removeRecursively();
  if (!QDir().rename(folder, retired)) return false;
  if (!QDir().rename(staging, folder)) {
    QDir().rename(retired, folder);
    return false;
  }
  QDir(retired).removeRecursively();
  return true;
}

// Clears what a replacement of the set in `folder` left when the program ended in its midst: the
// installed set moved aside without the new one in its place is put back, a replaced set still aside is
// removed, and so is the staging folder when `removeStaging` (no download is using it). Blocking.
void settleFolderFiles(const QString& folder, bool removeStaging) {
  const QString retired = retiredFolderOf(folder);
  if (QFileInfo::exists(retired)) {
    if (!QFileInfo::exists(folder)) {
      QDir().rename(retired, folder);
    } else {
      QDir(retired).removeRecursively();
    }
  }
  const QString staging = stagingFolderOf(folder);
  if (removeStaging && QFileInfo::exists(staging)) QDir(staging).removeRecursively();
}

// The same on the UI thread, keeping a staging folder that a download of this process is using.
void settleFolder(const QString& folder) {
  settleFolderFiles(folder, !downloadsByFolder().contains(folderKey(stagingFolderOf(folder))));
}

// The settling of what an earlier run left under the model root (LiveSttModel::settleLeftovers), while it
// runs; read and written on the UI thread only.
std::optional<QFuture<void>>& settlingLeftovers() {
  static std::optional<QFuture<void>> settling;
  return settling;
}

// Waits until the settling of an earlier run's leftovers has ended, so that no download begins in a
// folder that is being cleared and no check reads a set that is being put back.
QCoro::Task<void> afterSettling() {
  const std::optional<QFuture<void>> settling = settlingLeftovers();
  if (settling && !settling->isFinished()) {
    QFuture<void> running = *settling;
    co_await running;
  }
}

// Whether a download into a folder continues what an earlier call left there (its complete files and
// ".part" files) or starts from an empty folder.
enum class SetStart { resume, fresh };

// Downloads the set's missing files into `folder`, one call per folder at a time (a later call waits
// until the running one has ended), and returns the paths of the set there.
QCoro::Task<LiveSttPaths> downloadSet(std::shared_ptr<State> state, QString folder, SetStart start,
                                      std::function<void(qint64)> onProgress,
                                      std::function<void(const LiveSttRetry&)> onRetry) {
  if (!QDir().mkpath(folder)) {
    throw LiveSttDownloadError("cannot create the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  const QString key = folderKey(folder);
  while (const std::shared_ptr<QPromise<void>> other = downloadsByFolder().value(key)) {
    QFuture<void> ended = other->future();
    co_await ended;
  }
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  if (start == SetStart::fresh && !(QDir(folder).removeRecursively() && QDir().mkpath(folder))) {
    throw LiveSttDownloadError("cannot empty the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  auto ownRun = std::make_shared<QPromise<void>>();
  ownRun->start();
  downloadsByFolder().insert(key, ownRun);
  auto client = std::make_shared<Client>();
  state->running = client;
  // Forget and close the client, and let a waiting call go on, however the call ends.
  struct Forget {
    std::shared_ptr<State> state;
    std::shared_ptr<Client> client;
    QString key;
    std::shared_ptr<QPromise<void>> run;
    ~Forget() {
      if (state->running == client) state->running.reset();
      client->close();
      if (downloadsByFolder().value(key) == run) downloadsByFolder().remove(key);
      run->finish();
    }
  } forget{state, client, key, ownRun};

  auto received = std::make_shared<qint64>(0);
  std::function<void(qint64)> onChunk = [received, onProgress](qint64 bytes) {
    *received += bytes;
    if (onProgress) onProgress(*received);
  };
  const QDir dir(folder);
  for (const QString& name : LiveSttModel::fileNames(state->engine)) {
    QCoro::Task<void> file =
        downloadFile(state, client, state->options.sources.urlOf(state->engine, name), dir.filePath(name), onChunk,
                     onRetry);
    co_await std::move(file);
  }
  co_return LiveSttPaths::inFolder(state->engine, folder);
}

}  // namespace

LiveSttModelSources LiveSttModelSources::defaults() {
  LiveSttModelSources sources;
  // The Whisper set is asked for at the revision whose files the catalogue's sizes and digests describe
  // (liveSttPublishedFile), so a later change of the repository's main branch is not refused as damaged.
  sources.whisperBase = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-base/resolve/bb53ee204431c90d314c1cc08d28d23e5b7927cc/"));
  sources.senseVoice = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"));
  sources.vad = QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx"));
  return sources;
}

LiveSttModelSources LiveSttModelSources::load(const PreferenceStore& store) {
  const LiveSttModelSources fallback = defaults();
  LiveSttModelSources sources;
  sources.whisperBase = storedWebAddress(store, preference_keys::kLiveSttWhisperBaseUrl, fallback.whisperBase);
  sources.senseVoice = storedWebAddress(store, preference_keys::kLiveSttSenseVoiceUrl, fallback.senseVoice);
  sources.vad = storedWebAddress(store, preference_keys::kLiveSttVadUrl, fallback.vad);
  return sources;
}

QUrl LiveSttModelSources::urlOf(LiveSttEngine engine, const QString& fileName) const {
  if (fileName == QLatin1String("silero_vad.onnx")) return vad;
  QString folder = (engine == LiveSttEngine::whisperBase ? whisperBase : senseVoice).toString();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QUrl(folder + fileName);
}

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
      // Host not found, connection refused, TLS failure, proxy refused or not found, a refused
      // redirect, an unsupported address, access denied, ...
      return false;
  }
}

bool liveSttRedirectAllowed(const QUrl& from, const QUrl& to) {
  if (!to.isValid() || to.host().isEmpty()) return false;
  const QString scheme = to.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && from.scheme().toLower() == QLatin1String("http");
}

LiveSttModel::LiveSttModel(LiveSttEngine engine, QString modelRoot, LiveSttModelOptions options)
    : state_(std::make_shared<State>()) {
  state_->engine = engine;
  state_->folder = QDir(modelRoot).filePath(folderName(engine));
  if (!options.sleeper) options.sleeper = Sleeper::real();
  if (!options.clock) options.clock = Clock::system();
  state_->options = std::move(options);
}

QString LiveSttModel::folderName(LiveSttEngine engine) {
  return engine == LiveSttEngine::whisperBase ? QStringLiteral("live_whisper_base") : QStringLiteral("live_sensevoice");
}

QStringList LiveSttModel::fileNames(LiveSttEngine engine) {
  if (engine == LiveSttEngine::whisperBase) {
    return {QStringLiteral("base-encoder.int8.onnx"), QStringLiteral("base-decoder.int8.onnx"),
            QStringLiteral("base-tokens.txt"), QStringLiteral("silero_vad.onnx")};
  }
  return {QStringLiteral("model.int8.onnx"), QStringLiteral("tokens.txt"), QStringLiteral("silero_vad.onnx")};
}

qint64 LiveSttModel::maxFileBytes(const QString& fileName) {
  constexpr qint64 kMiB = 1024 * 1024;
  // Published sizes: the SenseVoice model about 228 MiB, the two Whisper base models together about
  // 150 MiB, the token lists under 1 MiB, the voice detector about 2 MiB.
  if (fileName == QLatin1String("model.int8.onnx")) return 384 * kMiB;
  if (fileName == QLatin1String("base-encoder.int8.onnx") || fileName == QLatin1String("base-decoder.int8.onnx")) {
    return 256 * kMiB;
  }
  if (fileName == QLatin1String("silero_vad.onnx")) return 16 * kMiB;
  return 8 * kMiB;  // the token lists
}

std::optional<LiveSttPublishedFile> liveSttPublishedFile(const QString& fileName) {
  // As published by the sources of LiveSttModelSources::defaults().
  static const QHash<QString, LiveSttPublishedFile> catalogue = {
      {QStringLiteral("base-encoder.int8.onnx"),
       {29'120'534, "0b8fb1304b6109976038efff5ace81720e00386f3ff6b54ee8c75291ca0a1e11"}},
      {QStringLiteral("base-decoder.int8.onnx"),
       {130'672'026, "9759d217388a01b3a4c7c15533201067b48ae819c4daafc8624e64b9409dc02d"}},
      {QStringLiteral("base-tokens.txt"), {816'730, "b34b360dbb493e781e479794586d661700670d65564001f23024971d1f2fa126"}},
      {QStringLiteral("model.int8.onnx"),
       {239'233'841, "c71f0ce00bec95b07744e116345e33d8cbbe08cef896382cf907bf4b51a2cd51"}},
      {QStringLiteral("tokens.txt"), {315'894, "f449eb28dc567533d7fa59be34e2abca8784f771850c78a47fb731a31429a1dc"}},
      {QStringLiteral("silero_vad.onnx"), {643'854, "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6"}},
  };
  const auto found = catalogue.constFind(fileName);
  if (found == catalogue.constEnd()) return std::nullopt;
  return *found;
}

LiveSttEngine LiveSttModel::engine() const { return state_->engine; }

QString LiveSttModel::folder() const { return state_->folder; }

milliseconds LiveSttModel::retryDelay() const { return state_->options.retryDelay; }

std::shared_ptr<const Clock> LiveSttModel::clock() const { return state_->options.clock; }

QCoro::Task<bool> LiveSttModel::isReady() const {
  std::shared_ptr<State> state = state_;
  QCoro::Task<void> settled = afterSettling();
  co_await std::move(settled);
  co_return setComplete(state->engine, state->folder);
}

QCoro::Task<void> LiveSttModel::settleLeftovers(QString modelRoot) {
  QStringList folders;
  for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
    folders << QDir(modelRoot).filePath(folderName(engine));
  }
  // Nothing of this process downloads before this settling has ended (afterSettling), so every staging
  // folder is an earlier run's.
  QFuture<void> settling = QtConcurrent::run([folders] {
    for (const QString& folder : folders) settleFolderFiles(folder, true);
  });
  settlingLeftovers() = settling;
  co_await settling;
}

QCoro::Task<LiveSttPaths> LiveSttModel::ensure(std::function<void(qint64)> onProgress,
                                               std::function<void(const LiveSttRetry&)> onRetry) {
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling();
  co_await std::move(settled);
  settleFolder(state->folder);
  QCoro::Task<LiveSttPaths> downloading =
      downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry));
  co_return co_await std::move(downloading);
}

QCoro::Task<LiveSttPaths> LiveSttModel::redownload(std::function<void(qint64)> onProgress,
                                                   std::function<void(const LiveSttRetry&)> onRetry) {
  // The state is shared: the call does not depend on this object's lifetime.
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling();
  co_await std::move(settled);
  settleFolder(state->folder);
  if (!setComplete(state->engine, state->folder)) {
    QCoro::Task<LiveSttPaths> completing =
        downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry));
    co_return co_await std::move(completing);
  }

  const QString staging = stagingFolderOf(state->folder);
  std::exception_ptr failure;
  try {
    QCoro::Task<LiveSttPaths> downloading =
        downloadSet(state, staging, SetStart::fresh, std::move(onProgress), std::move(onRetry));
    co_await std::move(downloading);
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    if (!setComplete(state->engine, staging)) {
      throw LiveSttDownloadError("the downloaded model set is incomplete", LiveSttDownloadError::Retry::futile);
    }
    if (state->options.checkLoad) {
      // The recogniser must take the new set before it replaces one it takes.
      std::string refusal;
      try {
        QCoro::Task<void> loading = state->options.checkLoad(LiveSttPaths::inFolder(state->engine, staging));
        co_await std::move(loading);
      } catch (const std::exception& error) {
        refusal = error.what();
      }
      if (*state->cancelled) throw LiveSttDownloadCancelled();
      if (!refusal.empty()) {
        throw LiveSttDownloadError("the recogniser refused the downloaded model set: " + refusal,
                                   LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::damaged);
      }
    }
    if (!swapFolders(staging, state->folder)) {
      throw LiveSttDownloadError("cannot put the downloaded model set in place of " + state->folder.toStdString(),
                                 LiveSttDownloadError::Retry::futile);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // What a failed or cancelled download left in the staging folder is not resumed: a later download
  // starts it afresh. A download that another call began there meanwhile keeps it.
  if (!downloadsByFolder().contains(folderKey(staging))) QDir(staging).removeRecursively();
  if (failure) std::rethrow_exception(failure);
  co_return LiveSttPaths::inFolder(state->engine, state->folder);
}

void LiveSttModel::cancel() {
  *state_->cancelled = true;
  if (state_->running) state_->running->close();
}
