#pragma once

// The one-GET download of a public model file that the speech parts share (the speaker model, the
// voiced-time meter's detector), and the safe write of the file it gives.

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

// Writes the body to "<target>.part", flushed to disk, and renames it over the target, so a write cut
// off midway never leaves a file under the target's name. On failure the ".part" file is removed and
// the target stays as it was. Blocking: run it off the UI thread.
bool writeModelFileInPlace(const QString& target, const QByteArray& body);
