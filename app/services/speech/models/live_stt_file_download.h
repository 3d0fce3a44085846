#pragma once

// The resumable HTTP download of one file of a model set: one attempt is a GET whose body goes to
// "<target>.part", resumed behind what an earlier attempt left there when the server still has the same
// version of the file (its validator is kept beside the ".part" file), following permitted redirects by
// hand, held to time-outs and to the file's size cap. The retries, and what becomes of a complete ".part"
// file, are the model's (LiveSttModel, live_stt_file_placement.h).

#include "core/clock.h"
#include "services/speech/models/live_stt_download_error.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// The most redirects one attempt follows.
inline constexpr int kLiveSttMaxRedirects = 5;

// Whether a failed attempt may succeed when made again: `httpStatus` is the answer's status (0 when no
// answer came), `error` the transfer's error. Time-outs, a connection closed or reset, a temporary
// network failure, 408, 429 and 5xx answers may pass; a host that is not found, a refused connection,
// a TLS failure, a refused redirect, any other 4xx or unexpected answer will not. (An attempt treats a
// refused connection as a broken-off transfer, which may pass, once that server has answered in the same
// download: attemptOnce.)
bool liveSttFailureIsTransient(QNetworkReply::NetworkError error, int httpStatus);

// Whether a credential-free download may follow a redirect from `from` to `to`: only to http or https,
// and never from https down to http.
bool liveSttRedirectAllowed(const QUrl& from, const QUrl& to);

namespace live_stt_download {

// What one attempt at one file is held to (from LiveSttModelOptions), and how it opens its ".part" file.
struct AttemptLimits {
  std::chrono::milliseconds headTimeout{0};
  std::chrono::milliseconds chunkTimeout{0};
  std::chrono::milliseconds attemptTimeout{0};
  qint64 maxBytes = 0;  // the file's size cap
  std::shared_ptr<const Clock> clock;
  std::function<std::unique_ptr<QFile>(const QString& path)> openPartFile;  // none: a plain QFile
  // The folder is shared by every user of the computer: the ".part" file (partOf) and its validator are
  // this account's own, readable by every user and writable by this account alone, and one of another
  // account in their place is removed (or fails the attempt when it cannot be).
  bool sharedFolder = false;
};

// The ".part" file a download of `target` writes: "<target>.part", or in a folder every user shares
// "<target>.<account>.part", one per account, so that no account writes into (or resumes) another's.
QString partOf(const QString& target, bool sharedFolder);
// A short tag of the account this process runs as, for the names of its own files in a shared folder.
QString accountTag();

// The HTTP client of one download of a set (the application's client, with its trusted roots) and the
// attempt it runs.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Breaks off the running attempt at once.
  void close();

 private:
  friend QCoro::Task<void> attemptOnce(std::shared_ptr<Client> client, QUrl url, QString target,
                                       AttemptLimits limits, std::shared_ptr<bool> cancelled,
                                       std::function<void(qint64)> onChunk);
  std::unique_ptr<QNetworkAccessManager> network_;
  QPointer<QObject> attempt_;  // the running attempt, if any
  // The servers ("host:port") that answered a request for a file of the download (not with a redirect):
  // the files of a set come from more than one.
  QSet<QString> answered_;
};

// One attempt at the file at `url`, written to "<target>.part". After each part of the body that was
// written, `onChunk` receives the bytes the ".part" file holds (what an earlier attempt left included,
// when this one resumes it). Resolves when the ".part" file holds the whole file; fails with a
// LiveSttDownloadError, or LiveSttDownloadCancelled once `cancelled` is set (or the client closed). A
// refused connection fails with cause `refused`, nothing to retry, until that server (host and port) has
// answered a request of the client's download; after that, with cause `connectionLost`, worth another
// attempt (the server went away in the middle of the download, as when it cuts a transfer).
QCoro::Task<void> attemptOnce(std::shared_ptr<Client> client, QUrl url, QString target, AttemptLimits limits,
                              std::shared_ptr<bool> cancelled, std::function<void(qint64)> onChunk);

// The validator of a ".part" file, kept beside it ("<part>.validator"), so that a later attempt resumes
// only the same version of the file; empty when there is none (or it is damaged).
QString validatorPath(const QString& part);
QByteArray readValidator(const QString& part);
// Removes a ".part" file and its validator.
void removePart(const QString& part);

}  // namespace live_stt_download
