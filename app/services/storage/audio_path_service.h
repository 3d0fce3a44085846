#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Converts between absolute audio paths and the stored form kept in the database: a path below the
// data root's "recordings" or "uploads" folder is stored relative to the root ("recordings/rec_1.wav"),
// so that moving the root breaks nothing; any other path is stored as its normalised absolute path.
// Stored paths are written with "/"; paths stored on Windows ("recordings\rec_1.wav",
// "C:\Users\...\recordings\rec_1.wav", "\\server\share\uploads\...") still resolve.
class AudioPathService {
 public:
  // The stored form of an absolute path, judged against the data root once it is resolved.
  static QString toStoredPath(const QString& absolutePath);

  // The absolute path of a stored path (the empty text stays empty). Absolute stored paths go through
  // migrateLegacyAbsolutePath; relative ones are joined to the data root.
  static QCoro::Task<QString> resolvePath(QString path);

  // Re-roots an absolute path of the legacy form (a "recordings" or "uploads" folder anywhere) under the
  // current data root; the empty text and relative paths come back unchanged.
  static QCoro::Task<QString> migrateLegacyAbsolutePath(QString path);

  // The two rules above with the data root given (none: not resolved yet).
  static QString storedPathUnder(const QString& absolutePath, const std::optional<QString>& dataRoot);
  static QString rebaseUnder(const QString& path, const QString& dataRoot);

  // Backslashes become "/", repeated separators and "." and ".." segments go.
  static QString normalize(const QString& path);
  // A path from the root ("/x", "\x"), with a drive letter ("C:\x") or a network path ("\\server\x").
  static bool isAbsolute(const QString& path);
};
