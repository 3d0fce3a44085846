#pragma once

// The one-GET download of a public model file that the speech parts share (the speaker model, the
// voiced-time meter's detector), the safe write of the file it gives, and the one way such a file is
// downloaded, checked and placed, and chosen in a model root other accounts can write.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

struct ModelDownloadLimits {
  // The whole download, redirects included.
  std::chrono::milliseconds timeout;
  // A larger body is not the model: the transfer is broken off.
  qint64 maxBodyBytes = 0;
};

// One GET of `url` with a client of its own (closed on every way out), following permitted redirects by
// hand (liveSttRedirectAllowed, at most LiveSttModel::kMaxRedirects; no credential is ever sent). The
// body of a 200 answer, or none; each failure is logged to `category` as `logPrefix` and what happened
// (status and error codes only).
QCoro::Task<std::optional<QByteArray>> downloadModelBody(QUrl url, ModelDownloadLimits limits,
                                                         const QLoggingCategory& (*category)(), QString logPrefix);

// Writes the body to "<target>.part" (writeModelPartFile) and renames it over the target, so a write cut
// off midway never leaves a file under the target's name. On failure the ".part" file is removed and
// the target stays as it was. Blocking: run it off the UI thread.
bool writeModelFileInPlace(const QString& target, const QByteArray& body);

// Writes `body` to `part` (made 0644 whatever the umask, its mode set through its descriptor; opened as
// a download's ".part" file is: a link is not followed, and a file with a second name is refused before
// anything is written), flushed to disk. On failure the file is removed. Blocking: run it off the UI
// thread.
bool writeModelPartFile(const QString& part, const QByteArray& body);

// A single model file that the speech parts download with one GET (the level meter's voice detector, the
// speaker model), what it is checked against, and how its failures are logged.
struct ModelFileSource {
  QUrl url;
  ModelDownloadLimits limits{};
  QByteArray sha256;  // its published SHA-256 (lower or upper case hexadecimal)
  qint64 bytes = 0;   // its published size; 0 when none is published (the digest alone decides)
  const QLoggingCategory& (*category)() = nullptr;
  QString logPrefix;  // what each log line begins with ("[speaker]")
};

// Downloads the model file (downloadModelBody) and gives it the name `target`: the body is written to
// this account's ".part" file beside it (writeModelPartFile), checked through one reader of that file
// (its size, and its SHA-256 by libcrypto) and renamed into place with the file's identity compared
// after (live_stt_download::placeVerifiedFile, as a speech set's file in a shared root is). A file that
// had the name before (one that may not be used) gives way only to a body that is the published file.
// False, with a log line, when the file is not had.
QCoro::Task<bool> downloadCheckedModelFile(ModelFileSource source, QString target);

// In a model root other accounts can write (AppDataDir::isSharedModelRoot): the model file
// "<folder>/<file>" to load, which the worker must check again (LiveSttPaths::onlyTrusted): the root's
// copy, or this account's own one, when it meets the rule and has the published size and SHA-256
// (liveSttChooseSharedFile), else this account's own downloaded into its own folder there
// (downloadCheckedModelFile). None, with a log line, when no file may be loaded.
QCoro::Task<std::optional<QString>> obtainSharedModelFile(ModelFileSource source, QString root, QString folder,
                                                          QString file);
