#include "services/speech/live_stt_model.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/files/process_lock_file.h"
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

#include <algorithm>
#include <cerrno>
#include <numeric>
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

// One attempt at one file: a GET (following permitted redirects) whose body goes to the ".part" file,
// with `maxBytes` the file's size cap. After each part of the body that was written, `onChunk` receives
// the bytes the ".part" file holds (what an earlier attempt left included, when this one resumes it).
// The attempt resolves its future exactly once, with `failure` empty on success.
class DownloadAttempt : public QObject {
 public:
  DownloadAttempt(QNetworkAccessManager& client, QUrl url, QString target, qint64 maxBytes,
                  const LiveSttModelOptions& options, std::shared_ptr<bool> cancelled,
                  std::function<void(qint64)> onChunk)
      : client_(client),
        url_(std::move(url)),
        target_(std::move(target)),
        part_(target_ + QStringLiteral(".part")),
        headTimeout_(options.headTimeout),
        chunkTimeout_(options.chunkTimeout),
        attemptTimeout_(options.attemptTimeout),
        maxBytes_(maxBytes),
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
                              QString target, qint64 maxBytes, std::function<void(qint64)> onChunk) {
  auto roots = trustedRootsKnown(*client->network);
  co_await std::move(roots);
  // Cancelled while the roots were still being read: nothing was sent.
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  auto attempt = std::make_unique<DownloadAttempt>(*client->network, std::move(url), std::move(target), maxBytes,
                                                   state->options, state->cancelled, std::move(onChunk));
  client->attempt = attempt.get();
  co_await attempt->run();
  const std::exception_ptr failure = attempt->failure();
  client->attempt = nullptr;
  attempt.reset();
  if (failure) std::rethrow_exception(failure);
}

// Where a downloaded file that differs from the catalogue waits for the recogniser's load of the set: it
// does not take its name before the recogniser has taken it, so an interrupted check never leaves it in
// the set as if it were whole.
QString unverifiedPathOf(const QString& target) { return target + QStringLiteral(".unverified"); }

// What became of a downloaded file: in place under its name, or waiting beside it for a load of the set.
enum class Placed { inPlace, awaitingLoad };

// The cause of a file (or set) the recogniser refused, by where it came from.
LiveSttDownloadError::Cause refusalCause(LiveSttSourceKind kind) {
  return kind == LiveSttSourceKind::userSet ? LiveSttDownloadError::Cause::otherVersion
                                            : LiveSttDownloadError::Cause::damaged;
}

// Checks the complete ".part" file of `target` against the file's published size and digest, off the
// UI thread, and gives it the target's name. A file that differs is judged by its source: from a default
// address that names the catalogue's revision it is not the model (removed, the call fails as damaged,
// without another attempt); from any other address it waits beside its name for the recogniser's load of
// the set (Placed::awaitingLoad), or fails at once when no load is possible (`canLoad`).
QCoro::Task<Placed> placeDownloadedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                        QString setting, bool canLoad, QString target) {
  struct Outcome {
    std::string failure;  // empty: placed
    LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::other;
    Placed placed = Placed::inPlace;
  };
  auto place = [published, kind, canLoad, target]() -> Outcome {
    const QString part = target + QStringLiteral(".part");
    std::string mismatch;
    if (published) {
      QFile file(part);
      if (file.size() != published->bytes) {
        mismatch = std::to_string(file.size()) + " bytes instead of the published " + std::to_string(published->bytes);
      } else if (!published->sha256.isEmpty()) {
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !digest.addData(&file)) {
          return Outcome{"cannot read " + part.toStdString() + " to check it", LiveSttDownloadError::Cause::other};
        }
        if (digest.result().toHex() != published->sha256.toLower()) mismatch = "a SHA-256 other than the published one";
      }
    }
    const std::string name = QFileInfo(target).fileName().toStdString();
    if (!mismatch.empty() && (kind == LiveSttSourceKind::fixedRevision || !canLoad)) {
      removePart(part);
      return Outcome{name + " is not the published file: " + mismatch, refusalCause(kind)};
    }
    const QString destination = mismatch.empty() ? target : unverifiedPathOf(target);
    QFile::remove(destination);
    if (!QFile::rename(part, destination)) return Outcome{"cannot move " + part.toStdString() + " into place"};
    QFile::remove(validatorPath(part));
    if (!mismatch.empty()) {
      qCInfo(lcSpeech).noquote() << QStringLiteral("[live-stt] %1 differs from the catalogue (%2); the recogniser's load decides")
                                        .arg(QString::fromStdString(name), QString::fromStdString(mismatch));
    }
    return Outcome{{}, LiveSttDownloadError::Cause::other, mismatch.empty() ? Placed::inPlace : Placed::awaitingLoad};
  };
  QCoro::Task<Outcome> placing = background::run(std::move(place));
  const Outcome outcome = co_await std::move(placing);
  if (!outcome.failure.empty()) {
    LiveSttDownloadError failure(outcome.failure, LiveSttDownloadError::Retry::futile, outcome.cause);
    if (outcome.cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings({setting});
    throw failure;
  }
  co_return outcome.placed;
}

// Downloads one file of the set to `target` unless it is there already, with retries; the file ends in
// place or waiting for the set's load (see placeDownloadedFile). `onChunk` receives the bytes of the file
// written so far (DownloadAttempt).
QCoro::Task<Placed> downloadFile(std::shared_ptr<State> state, std::shared_ptr<Client> client, QString name,
                                 QString target, std::function<void(qint64)> onChunk,
                                 std::function<void(const LiveSttRetry&)> onRetry) {
  if (QFileInfo::exists(target)) co_return Placed::inPlace;
  if (QFileInfo::exists(unverifiedPathOf(target))) co_return Placed::awaitingLoad;
  const QUrl url = state->options.sources.urlOf(state->engine, name);
  const LiveSttSourceKind kind = state->options.sources.kindOf(state->engine, name);
  const std::optional<LiveSttPublishedFile> published =
      state->options.published ? state->options.published(state->engine, name) : std::nullopt;
  const bool canLoad = static_cast<bool>(state->options.checkLoad);
  const qint64 maxBytes = state->options.maxFileBytes.value_or(LiveSttModel::maxFileBytes(state->engine, name));
  for (int attempt = 1;; ++attempt) {
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    std::exception_ptr failure;
    QString error;
    try {
      co_await attemptOnce(state, client, url, target, maxBytes, onChunk);
      QCoro::Task<Placed> placing =
          placeDownloadedFile(published, kind, LiveSttModelSources::settingOf(state->engine, name), canLoad, target);
      co_return co_await std::move(placing);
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

// The path of the set's file `name` in `paths`, to put a file waiting for its load in its place.
QString* pathOfFile(LiveSttPaths& paths, const QString& name) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(paths.engine, name);
  return entry == nullptr ? nullptr : &(paths.*(entry->path));
}

// The failure of a load that could not be made (the recogniser worker did not start): it says nothing of
// the files, so nothing is removed or marked for it.
LiveSttDownloadError loadNotRun(const std::string& what) {
  return LiveSttDownloadError("the recogniser could not check the downloaded files: " + what,
                              LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::checkNotRun);
}

// Loads the set in `folder` with its files that differ from the catalogue (`awaiting`, each waiting
// beside its name) into the recogniser. Taken: they take their names, each logged as another revision
// than the catalogued one. Refused (LiveSttSetRefused): they are removed (the next download fetches them
// afresh) and the call fails as damaged, or as not the expected version when one came from an address
// the user set. A load that could not be made leaves them waiting for the next download's load.
QCoro::Task<void> loadAwaitingFiles(std::shared_ptr<State> state, QString folder, QStringList awaiting) {
  LiveSttPaths paths = LiveSttPaths::inFolder(state->engine, folder);
  const QDir dir(folder);
  LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::damaged;
  QStringList settings;
  for (const QString& name : awaiting) {
    if (QString* path = pathOfFile(paths, name)) *path = unverifiedPathOf(dir.filePath(name));
    if (state->options.sources.kindOf(state->engine, name) == LiveSttSourceKind::userSet) {
      cause = LiveSttDownloadError::Cause::otherVersion;
      const QString setting = LiveSttModelSources::settingOf(state->engine, name);
      if (!settings.contains(setting)) settings << setting;
    }
  }
  std::string refusal;
  std::string notRun;
  try {
    QCoro::Task<void> loading = state->options.checkLoad(paths);
    co_await std::move(loading);
  } catch (const LiveSttSetRefused& error) {
    refusal = error.what();
  } catch (const std::exception& error) {
    notRun = error.what();
  }
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  if (!notRun.empty()) throw loadNotRun(notRun);
  for (const QString& name : awaiting) {
    const QString target = dir.filePath(name);
    if (!refusal.empty()) {
      QFile::remove(unverifiedPathOf(target));
      continue;
    }
    QFile::remove(target);
    if (!QFile::rename(unverifiedPathOf(target), target)) {
      throw LiveSttDownloadError("cannot move " + unverifiedPathOf(target).toStdString() + " into place",
                                 LiveSttDownloadError::Retry::futile);
    }
    qCInfo(lcSpeech).noquote() << "[live-stt]" << name
                               << "is another revision than the catalogued one; the recogniser loads it, so it is kept";
  }
  if (!refusal.empty()) {
    LiveSttDownloadError failure("the recogniser refused " + awaiting.join(QStringLiteral(", ")).toStdString() +
                                     ", which differ from the catalogue: " + refusal,
                                 LiveSttDownloadError::Retry::futile, cause);
    if (cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings(settings);
    throw failure;
  }
}

// The downloads under way in this process, by model folder. Two calls on one folder would write the same
// ".part" files, so a later call waits until the running one has ended and then finds its files in place.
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

// The mark of a set the recogniser refused (LiveSttModel::markRefused).
QString refusalMarkOf(const QString& folder) { return QDir(folder).filePath(QStringLiteral(".refused")); }

// How often a download looks again whether another download has released the folder it waits for.
constexpr milliseconds kLockPoll(250);

// The lock a download holds beside its folder ("<folder>.lock") for as long as it writes there, so that
// another process (another user of a machine-wide model folder) neither settles nor writes that folder
// meanwhile. Only a live holder's lock counts: the system drops the lock of a process that ended, however
// it ended, and any user of the folder may take it then (ProcessLockFile).
std::unique_ptr<ProcessLockFile> folderLock(const QString& folder) {
  return std::make_unique<ProcessLockFile>(folder + QStringLiteral(".lock"));
}

// Reports a wait for another download of the same folder (LiveSttModel::ensure's onWaiting): begun once,
// and over when the object goes, however the wait ended.
class WaitReport {
 public:
  explicit WaitReport(std::function<void(bool)> onWaiting) : onWaiting_(std::move(onWaiting)) {}
  ~WaitReport() { end(); }
  WaitReport(const WaitReport&) = delete;
  WaitReport& operator=(const WaitReport&) = delete;
  void begin() {
    if (begun_) return;
    begun_ = true;
    if (onWaiting_) onWaiting_(true);
  }
  void end() {
    if (!begun_) return;
    begun_ = false;
    if (onWaiting_) onWaiting_(false);
  }

 private:
  std::function<void(bool)> onWaiting_;
  bool begun_ = false;
};

QCoro::Task<void> pauseForLock() {
  QTimer pause;
  pause.setSingleShot(true);
  pause.start(kLockPoll);
  co_await pause;
}

// Takes the lock of `folder`, waiting while another download (of another process, or of this one) holds
// it; cancel() ends the wait. Fails when no lock file can be made or opened there.
QCoro::Task<std::unique_ptr<ProcessLockFile>> lockFolder(std::shared_ptr<State> state, QString folder,
                                                         WaitReport& waiting) {
  std::unique_ptr<ProcessLockFile> lock = folderLock(folder);
  for (;;) {
    const ProcessLockFile::Result result = lock->tryLock();
    if (result == ProcessLockFile::Result::taken) break;
    if (result == ProcessLockFile::Result::failed) {
      throw LiveSttDownloadError("cannot take the lock of " + folder.toStdString() + ": " +
                                     lock->errorString().toStdString(),
                                 LiveSttDownloadError::Retry::futile);
    }
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    waiting.begin();
    co_await pauseForLock();
    if (*state->cancelled) throw LiveSttDownloadCancelled();
  }
  co_return lock;
}

// Removes the model folder (or staging or set-aside folder) at `path`. A link (or junction) in its place
// is removed as a link: what it points to lies outside the model root and is never emptied. Blocking.
bool removeModelFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || info.isJunction()) return QFile::remove(path) || QDir().rmdir(path);
  if (!info.exists()) return true;
  return QDir(path).removeRecursively();
}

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
// move puts the installed set back. False when nothing was changed. The caller holds the staging
// folder's lock, which also keeps other processes' settling away from "<folder>.old".
bool swapFolders(const QString& staging, const QString& folder) {
#if defined(Q_OS_LINUX)
  const QByteArray from = QFile::encodeName(staging);
  const QByteArray to = QFile::encodeName(folder);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
    removeModelFolder(staging);
    return true;
  }
#endif
  const QString retired = retiredFolderOf(folder);
  removeModelFolder(retired);
  if (!QDir().rename(folder, retired)) return false;
  if (!QDir().rename(staging, folder)) {
    QDir().rename(retired, folder);
    return false;
  }
  removeModelFolder(retired);
  return true;
}

// Clears what a replacement of the set in `folder` left when its process ended in its midst: the
// installed set moved aside without the new one in its place is put back, a replaced set still aside is
// removed, and so is the staging folder. All of it is left alone while a download of a live process (this
// one or another) holds the staging folder's lock: it may be writing there or swapping. A link in the
// place of either folder is removed as a link and never put in the set's place. Blocking.
void settleFolder(const QString& folder) {
  const QString staging = stagingFolderOf(folder);
  const std::unique_ptr<ProcessLockFile> lock = folderLock(staging);
  if (lock->tryLock() != ProcessLockFile::Result::taken) return;
  const QString retired = retiredFolderOf(folder);
  const QFileInfo aside(retired);
  const QFileInfo installed(folder);
  if (!aside.isSymLink() && !aside.isJunction() && aside.exists() && !installed.exists() && !installed.isSymLink()) {
    QDir().rename(retired, folder);
  } else {
    removeModelFolder(retired);
  }
  removeModelFolder(staging);
}

// Whether a download into a folder continues what an earlier call left there (its complete files and
// ".part" files) or starts from an empty folder.
enum class SetStart { resume, fresh };

// The bytes of the set's file `name` in `folder` that a download counts as there: the file under its
// name or waiting for its load, else its ".part" file when the next attempt resumes it (one without a
// validator is fetched from the start). Blocking, small.
qint64 fileBytesOnDisk(const QDir& folder, const QString& name) {
  const QString target = folder.filePath(name);
  for (const QString& whole : {target, unverifiedPathOf(target)}) {
    const QFileInfo info(whole);
    if (info.exists()) return info.size();
  }
  const QString part = target + QStringLiteral(".part");
  const QFileInfo info(part);
  return info.exists() && !readValidator(part).isEmpty() ? info.size() : 0;
}

// Downloads the set's missing files into `folder`, one call per folder at a time (a later call of this
// process waits until the running one has ended, one of another process through the folder's lock, which
// is taken here unless the caller holds it), and returns the paths of the set there. See
// LiveSttModel::ensure for the callbacks.
QCoro::Task<LiveSttPaths> downloadSet(std::shared_ptr<State> state, QString folder, SetStart start,
                                      std::function<void(qint64)> onProgress,
                                      std::function<void(const LiveSttRetry&)> onRetry,
                                      std::function<void(bool)> onWaiting, bool lockHeld) {
  if (!QDir().mkpath(folder)) {
    throw LiveSttDownloadError("cannot create the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  WaitReport waiting(std::move(onWaiting));
  const QString key = folderKey(folder);
  while (const std::shared_ptr<QPromise<void>> other = downloadsByFolder().value(key)) {
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    waiting.begin();
    // Looked at again after a short pause, so that cancel() also ends this wait.
    if (!other->future().isFinished()) co_await pauseForLock();
  }
  if (*state->cancelled) throw LiveSttDownloadCancelled();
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

  std::unique_ptr<ProcessLockFile> lock;
  if (!lockHeld) {
    QCoro::Task<std::unique_ptr<ProcessLockFile>> locking = lockFolder(state, folder, waiting);
    lock = co_await std::move(locking);
  }
  if (start == SetStart::fresh && !(removeModelFolder(folder) && QDir().mkpath(folder))) {
    throw LiveSttDownloadError("cannot empty the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  // A set that is completed here is a new one: what the recogniser thought of the old one goes.
  if (!setComplete(state->engine, folder)) QFile::remove(refusalMarkOf(folder));

  // What the set holds on disk, file by file: what earlier downloads left, then what this one writes.
  const QDir dir(folder);
  const QStringList names = LiveSttModel::fileNames(state->engine);
  auto onDisk = std::make_shared<std::vector<qint64>>();
  for (const QString& name : names) onDisk->push_back(fileBytesOnDisk(dir, name));
  auto report = [onDisk, onProgress] {
    if (onProgress) onProgress(std::accumulate(onDisk->begin(), onDisk->end(), qint64(0)));
  };
  waiting.end();
  report();
  QStringList awaitingLoad;
  for (qsizetype index = 0; index < names.size(); ++index) {
    const QString& name = names.at(index);
    std::function<void(qint64)> onChunk = [onDisk, index, report](qint64 fileBytes) {
      (*onDisk)[static_cast<size_t>(index)] = fileBytes;
      report();
    };
    QCoro::Task<Placed> file = downloadFile(state, client, name, dir.filePath(name), onChunk, onRetry);
    if (co_await std::move(file) == Placed::awaitingLoad) awaitingLoad << name;
  }
  if (!awaitingLoad.isEmpty()) {
    QCoro::Task<void> loading = loadAwaitingFiles(state, folder, awaitingLoad);
    co_await std::move(loading);
  }
  co_return LiveSttPaths::inFolder(state->engine, folder);
}

// Waits for the start-up's settling when the model was handed its gate.
QCoro::Task<void> afterSettling(std::shared_ptr<State> state) {
  if (!state->options.settled) co_return;
  QCoro::Task<void> passing = state->options.settled->passed();
  co_await std::move(passing);
}

}  // namespace

LiveSttSettlingGate::LiveSttSettlingGate() : promise_(std::make_shared<QPromise<void>>()) { promise_->start(); }

void LiveSttSettlingGate::open() {
  if (!isOpen()) promise_->finish();
}

bool LiveSttSettlingGate::isOpen() const { return promise_->future().isFinished(); }

QCoro::Task<void> LiveSttSettlingGate::passed() const {
  if (isOpen()) co_return;
  QFuture<void> opened = promise_->future();
  co_await opened;
}

LiveSttModelSources LiveSttModelSources::defaults() {
  LiveSttModelSources sources;
  // The Whisper set is asked for at the revision whose files the catalogue's sizes and digests describe
  // (liveSttPublishedFile), so a later change of the repository's main branch is not refused as damaged.
  sources.whisperBase = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-base/resolve/bb53ee204431c90d314c1cc08d28d23e5b7927cc/"));
  sources.senseVoice = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"));
  sources.vad = QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx"));
  sources.whisperBaseKind = LiveSttSourceKind::fixedRevision;
  // No address of these two names a fixed revision (a branch; a release asset that may be replaced): a
  // file that differs from the catalogue may be a later revision and is judged by the recogniser's load.
  sources.senseVoiceKind = LiveSttSourceKind::movingRevision;
  sources.vadKind = LiveSttSourceKind::movingRevision;
  return sources;
}

LiveSttModelSources LiveSttModelSources::load(const PreferenceStore& store) {
  const LiveSttModelSources fallback = defaults();
  LiveSttModelSources sources;
  sources.whisperBase = storedWebAddress(store, preference_keys::kLiveSttWhisperBaseUrl, fallback.whisperBase);
  sources.senseVoice = storedWebAddress(store, preference_keys::kLiveSttSenseVoiceUrl, fallback.senseVoice);
  sources.vad = storedWebAddress(store, preference_keys::kLiveSttVadUrl, fallback.vad);
  // An address other than the default is the user's own.
  auto kindOf = [](const QUrl& stored, const QUrl& standard, LiveSttSourceKind standardKind) {
    return stored == standard ? standardKind : LiveSttSourceKind::userSet;
  };
  sources.whisperBaseKind = kindOf(sources.whisperBase, fallback.whisperBase, fallback.whisperBaseKind);
  sources.senseVoiceKind = kindOf(sources.senseVoice, fallback.senseVoice, fallback.senseVoiceKind);
  sources.vadKind = kindOf(sources.vad, fallback.vad, fallback.vadKind);
  return sources;
}

QUrl LiveSttModelSources::urlOf(LiveSttEngine engine, const QString& fileName) const {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return {};
  if (entry->source == LiveSttFileSource::vad) return vad;
  QString folder = (engine == LiveSttEngine::whisperBase ? whisperBase : senseVoice).toString();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QUrl(folder + fileName);
}

LiveSttSourceKind LiveSttModelSources::kindOf(LiveSttEngine engine, const QString& fileName) const {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return LiveSttSourceKind::userSet;
  if (entry->source == LiveSttFileSource::vad) return vadKind;
  return engine == LiveSttEngine::whisperBase ? whisperBaseKind : senseVoiceKind;
}

QString LiveSttModelSources::settingOf(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return {};
  if (entry->source == LiveSttFileSource::vad) return QString::fromLatin1(preference_keys::kLiveSttVadUrl);
  return QString::fromLatin1(engine == LiveSttEngine::whisperBase ? preference_keys::kLiveSttWhisperBaseUrl
                                                                  : preference_keys::kLiveSttSenseVoiceUrl);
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

namespace {

// Every file of every set, by engine and in each set's download order, as published by the sources of
// LiveSttModelSources::defaults().
const LiveSttCatalogueEntry kCatalogue[] = {
    {LiveSttEngine::whisperBase, "base-encoder.int8.onnx",
     {29'120'534, "0b8fb1304b6109976038efff5ace81720e00386f3ff6b54ee8c75291ca0a1e11"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::whisperEncoder},
    {LiveSttEngine::whisperBase, "base-decoder.int8.onnx",
     {130'672'026, "9759d217388a01b3a4c7c15533201067b48ae819c4daafc8624e64b9409dc02d"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::whisperDecoder},
    {LiveSttEngine::whisperBase, "base-tokens.txt",
     {816'730, "b34b360dbb493e781e479794586d661700670d65564001f23024971d1f2fa126"}, LiveSttFileSource::engineFolder,
     &LiveSttPaths::tokens},
    {LiveSttEngine::whisperBase, "silero_vad.onnx",
     {643'854, "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6"}, LiveSttFileSource::vad,
     &LiveSttPaths::vad},
    {LiveSttEngine::senseVoice, "model.int8.onnx",
     {239'233'841, "c71f0ce00bec95b07744e116345e33d8cbbe08cef896382cf907bf4b51a2cd51"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::senseVoiceModel},
    {LiveSttEngine::senseVoice, "tokens.txt",
     {315'894, "f449eb28dc567533d7fa59be34e2abca8784f771850c78a47fb731a31429a1dc"}, LiveSttFileSource::engineFolder,
     &LiveSttPaths::tokens},
    {LiveSttEngine::senseVoice, "silero_vad.onnx",
     {643'854, "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6"}, LiveSttFileSource::vad,
     &LiveSttPaths::vad},
};

}  // namespace

const LiveSttCatalogueEntry* liveSttCatalogueEntry(LiveSttEngine engine, const QString& fileName) {
  for (const LiveSttCatalogueEntry& entry : kCatalogue) {
    if (entry.engine == engine && fileName == QLatin1String(entry.name)) return &entry;
  }
  return nullptr;
}

std::optional<LiveSttPublishedFile> liveSttPublishedFile(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return std::nullopt;
  return entry->published;
}

QStringList LiveSttModel::fileNames(LiveSttEngine engine) {
  QStringList names;
  for (const LiveSttCatalogueEntry& entry : kCatalogue) {
    if (entry.engine == engine) names << QString::fromLatin1(entry.name);
  }
  return names;
}

qint64 LiveSttModel::maxFileBytes(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return 0;
  // Room for another revision of the file from an address that may move or that the user set.
  constexpr qint64 kSmallest = qint64(8) * 1024 * 1024;
  return std::max(entry->published.bytes + entry->published.bytes / 2, kSmallest);
}

LiveSttEngine LiveSttModel::engine() const { return state_->engine; }

QString LiveSttModel::folder() const { return state_->folder; }

milliseconds LiveSttModel::retryDelay() const { return state_->options.retryDelay; }

std::shared_ptr<const Clock> LiveSttModel::clock() const { return state_->options.clock; }

QCoro::Task<bool> LiveSttModel::isReady() const {
  std::shared_ptr<State> state = state_;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  co_return setComplete(state->engine, state->folder);
}

QCoro::Task<LiveSttSetState> LiveSttModel::setState() const {
  std::shared_ptr<State> state = state_;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  if (!setComplete(state->engine, state->folder)) co_return LiveSttSetState::missing;
  co_return QFileInfo::exists(refusalMarkOf(state->folder)) ? LiveSttSetState::refused : LiveSttSetState::ready;
}

void LiveSttModel::markRefused(const QString& folder, bool refused) {
  const QString mark = refusalMarkOf(folder);
  if (!refused) {
    QFile::remove(mark);
    return;
  }
  QFile file(mark);
  if (!file.open(QIODevice::WriteOnly)) {
    qCWarning(lcSpeech).noquote() << "[live-stt] cannot mark the refused set in" << folder << ":" << file.errorString();
  }
}

QCoro::Task<void> LiveSttModel::settleLeftovers(QString modelRoot) {
  QStringList folders;
  for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
    folders << QDir(modelRoot).filePath(folderName(engine));
  }
  QFuture<void> settling = QtConcurrent::run([folders] {
    for (const QString& folder : folders) settleFolder(folder);
  });
  co_await settling;
}

QCoro::Task<LiveSttPaths> LiveSttModel::ensure(std::function<void(qint64)> onProgress,
                                               std::function<void(const LiveSttRetry&)> onRetry,
                                               std::function<void(bool)> onWaiting) {
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  settleFolder(state->folder);
  QCoro::Task<LiveSttPaths> downloading =
      downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry),
                  std::move(onWaiting), false);
  co_return co_await std::move(downloading);
}

QCoro::Task<LiveSttPaths> LiveSttModel::redownload(std::function<void(qint64)> onProgress,
                                                   std::function<void(const LiveSttRetry&)> onRetry,
                                                   std::function<void(bool)> onWaiting) {
  // The state is shared: the call does not depend on this object's lifetime.
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  settleFolder(state->folder);
  if (!setComplete(state->engine, state->folder)) {
    QCoro::Task<LiveSttPaths> completing =
        downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry),
                    std::move(onWaiting), false);
    co_return co_await std::move(completing);
  }

  // The staging folder's lock is held from before the folder is emptied until after the swap and the
  // clean-up: no other process settles or writes it meanwhile.
  const QString staging = stagingFolderOf(state->folder);
  std::unique_ptr<ProcessLockFile> stagingLock;
  {
    WaitReport waiting(onWaiting);
    QCoro::Task<std::unique_ptr<ProcessLockFile>> locking = lockFolder(state, staging, waiting);
    stagingLock = co_await std::move(locking);
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<LiveSttPaths> downloading =
        downloadSet(state, staging, SetStart::fresh, std::move(onProgress), std::move(onRetry), std::move(onWaiting),
                    true);
    co_await std::move(downloading);
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    if (!setComplete(state->engine, staging)) {
      throw LiveSttDownloadError("the downloaded model set is incomplete", LiveSttDownloadError::Retry::futile);
    }
    if (state->options.checkLoad) {
      // The recogniser must take the new set before it replaces one it takes.
      std::string refusal;
      std::string notRun;
      try {
        QCoro::Task<void> loading = state->options.checkLoad(LiveSttPaths::inFolder(state->engine, staging));
        co_await std::move(loading);
      } catch (const LiveSttSetRefused& error) {
        refusal = error.what();
      } catch (const std::exception& error) {
        notRun = error.what();
      }
      if (*state->cancelled) throw LiveSttDownloadCancelled();
      // A load that could not be made is no verdict on the new set, but it was not checked either: it
      // does not replace the installed one.
      if (!notRun.empty()) throw loadNotRun(notRun);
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
  // starts it afresh.
  removeModelFolder(staging);
  if (failure) std::rethrow_exception(failure);
  co_return LiveSttPaths::inFolder(state->engine, state->folder);
}

void LiveSttModel::cancel() {
  *state_->cancelled = true;
  if (state_->running) state_->running->close();
}
