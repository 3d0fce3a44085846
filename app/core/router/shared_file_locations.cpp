/*
 * Sorts shared-file locations from screen routes by their text, extracts the path they name, and
 * checks on disk that it can be imported.
 */
#include "core/router/shared_file_locations.h"

#include <QFileInfo>
#include <QUrl>

#include <filesystem>
#include <system_error>

bool isSharedFileUri(const QString& uri) {
  const QUrl url(uri);
  return url.scheme() == QLatin1String("file") || uri.startsWith(QLatin1String("file:")) ||
         uri.contains(QLatin1String("/Documents/Inbox/"));
}

std::optional<QString> filePathFromSharedUri(const QString& uri) {
  const QUrl url(uri);
  if (url.scheme() == QLatin1String("file")) {
    // An empty local path falls through to the Inbox test below.
    const QString local = url.toLocalFile();
    if (!local.isEmpty()) return local;
  }
  const QString path = url.path(QUrl::FullyDecoded);
  if (path.contains(QLatin1String("/Inbox/"))) return path;
  return std::nullopt;
}

std::optional<QString> importableSharedFilePath(const QString& uri) {
  const auto path = filePathFromSharedUri(uri);
  if (!path || path->isEmpty()) return std::nullopt;
  // Resolves symbolic links, so the type check below sees the real target; a path that does not
  // exist comes back empty.
  const QString canonical = QFileInfo(*path).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  // With an error code, a failing file query yields false instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(canonical.toStdString()), error)) {
    return std::nullopt;
  }
  return canonical;
}
