#include "services/storage/audio_path_service.h"

#include "services/storage/app_data_dir.h"

#include <QDir>

namespace {

const QString kRecordings = QStringLiteral("recordings");
const QString kUploads = QStringLiteral("uploads");

#if defined(Q_OS_WIN)
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// The part of `path` below `root` (both normalised), or nothing when the path is not below it.
std::optional<QString> relativeBelow(const QString& path, const QString& root) {
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  if (path.size() <= prefix.size() || !path.startsWith(prefix, kPathCase)) return std::nullopt;
  return path.mid(prefix.size());
}

// Whether a path relative to the data root lies below its "recordings" or "uploads" folder, judged by
// its first folder only.
bool inAudioFolder(const QString& relative) {
  const qsizetype slash = relative.indexOf(QLatin1Char('/'));
  if (slash <= 0 || slash == relative.size() - 1) return false;
  const QString first = relative.left(slash);
  return first == kRecordings || first == kUploads;
}

// The text from the last "/recordings/" on (else from the last "/uploads/"), without the leading "/".
std::optional<QString> legacyAudioPart(const QString& normalized) {
  for (const QString& folder : {kRecordings, kUploads}) {
    const qsizetype at = normalized.lastIndexOf(QLatin1Char('/') + folder + QLatin1Char('/'));
    if (at >= 0) return normalized.mid(at + 1);
  }
  return std::nullopt;
}

}  // namespace

QString AudioPathService::normalize(const QString& path) {
  QString text = path;
  text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QDir::cleanPath(text);
}

bool AudioPathService::isAbsolute(const QString& path) {
  if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))) return true;
  return path.size() >= 2 && path[1] == QLatin1Char(':') &&
         ((path[0] >= QLatin1Char('A') && path[0] <= QLatin1Char('Z')) ||
          (path[0] >= QLatin1Char('a') && path[0] <= QLatin1Char('z')));
}

QString AudioPathService::storedPathUnder(const QString& absolutePath, const std::optional<QString>& dataRoot) {
  const QString normalized = normalize(absolutePath);
  if (dataRoot) {
    // Below the data root only the first folder counts: the root's own path may hold a folder named
    // "recordings" or "uploads".
    if (const auto relative = relativeBelow(normalized, normalize(*dataRoot))) {
      return inAudioFolder(*relative) ? *relative : normalized;
    }
  }
  return legacyAudioPart(normalized).value_or(normalized);
}

QString AudioPathService::rebaseUnder(const QString& path, const QString& dataRoot) {
  if (path.isEmpty() || !isAbsolute(path)) return path;
  const QString normalized = normalize(path);
  const QString root = normalize(dataRoot);
  if (relativeBelow(normalized, root)) return normalized;
  if (const auto part = legacyAudioPart(normalized)) return root + QLatin1Char('/') + *part;
  return normalized;
}

QString AudioPathService::toStoredPath(const QString& absolutePath) {
  return storedPathUnder(absolutePath, AppDataDir::resolvedPath());
}

QCoro::Task<QString> AudioPathService::resolvePath(QString path) {
  if (path.isEmpty()) co_return QString();
  if (isAbsolute(path)) co_return co_await migrateLegacyAbsolutePath(path);
  const QString root = co_await AppDataDir::path();
  co_return normalize(root + QLatin1Char('/') + path);
}

QCoro::Task<QString> AudioPathService::migrateLegacyAbsolutePath(QString path) {
  if (path.isEmpty() || !isAbsolute(path)) co_return path;
  const QString root = co_await AppDataDir::path();
  co_return rebaseUnder(path, root);
}
