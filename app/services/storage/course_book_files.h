#pragma once

// Where course materials live on disk and which files count as materials. Stored copies are named by a
// generated id and one of the supported extensions, so nothing of a picked file's name ever becomes
// part of a path.

#include <QString>
#include <QStringList>

#include <optional>

namespace course_book_files {

// At most this many materials per course, whatever their source.
inline constexpr int kMaxPerCourse = 50;

// The extensions a material may have, lower-case, in the order the file picker offers them.
const QStringList& supportedExtensions();

// The extension of the last component of a name or path ("/" and "\" both end a folder): the text after
// its last dot, lower-cased; empty without a dot.
QString extensionOf(const QString& nameOrPath);

// The supported extension of a picked file: its name's, else its path's; none when neither is supported.
std::optional<QString> supportedExtension(const QString& name, const QString& path);

// A material's title: the name's last component without its extension, trimmed; the whole name when that
// leaves nothing.
QString titleOf(const QString& name);

// "<data root>/course_books", the folder of all courses' materials.
QString booksFolder(const QString& dataRoot);

// "<data root>/course_books/<course id>", the folder of one course's materials.
QString courseFolder(const QString& dataRoot, qint64 courseId);

// Whether the entry `path` names lies in `folder` or below it, both taken with every link resolved. The
// entry itself is not resolved (a link inside the folder counts as inside); its parent folder must exist.
bool liesInside(const QString& path, const QString& folder);

}  // namespace course_book_files
