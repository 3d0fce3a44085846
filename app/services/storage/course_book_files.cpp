/*
 * Judges course materials by the text of their names and builds their folder paths under the data
 * root without creating anything. The extension and title helpers share one way of cutting a path
 * to its last component. Only liesInside reads the disk, because links can be resolved only there.
 */
#include "services/storage/course_book_files.h"

#include <QDir>
#include <QFileInfo>

namespace course_book_files {

const QStringList& supportedExtensions() {
  static const QStringList extensions{QStringLiteral("md"),   QStringLiteral("txt"),  QStringLiteral("pdf"),
                                      QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("csv"),
                                      QStringLiteral("pptx")};
  return extensions;
}

namespace {

// The last component of a name or path; both separators count, whatever the platform.
QString lastPathComponent(const QString& nameOrPath) {
  // A missing separator gives -1, so a bare name starts at 0 and comes back whole.
  const qsizetype slash = std::max(nameOrPath.lastIndexOf(QLatin1Char('/')), nameOrPath.lastIndexOf(QLatin1Char('\\')));
  return nameOrPath.mid(slash + 1);
}

}  // namespace

QString extensionOf(const QString& nameOrPath) {
  const QString component = lastPathComponent(nameOrPath);
  const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return {};
  return component.mid(dot + 1).toLower();
}

std::optional<QString> supportedExtension(const QString& name, const QString& path) {
  // With the name "Week 1.2" and the path "/tmp/a.pdf", "2" is unsupported and "pdf" is returned.
  for (const QString& candidate : {extensionOf(name), extensionOf(path)}) {
    if (supportedExtensions().contains(candidate)) return candidate;
  }
  return std::nullopt;
}

QString titleOf(const QString& name) {
  const QString component = lastPathComponent(name);
  const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
  const QString base = (dot < 0 ? component : component.left(dot)).trimmed();
  // ".pdf" has an empty base, so the title stays ".pdf".
  return base.isEmpty() ? name : base;
}

QString booksFolder(const QString& dataRoot) { return QDir(dataRoot).filePath(QStringLiteral("course_books")); }

QString courseFolder(const QString& dataRoot, qint64 courseId) {
  return QDir(booksFolder(dataRoot)).filePath(QString::number(courseId));
}

bool liesInside(const QString& path, const QString& folder) {
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  // A missing folder resolves to empty text; the prefix below would then be "/" and match every
  // absolute Unix path.
  if (canonicalFolder.isEmpty()) return false;
  const QFileInfo entry(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  if (entry.fileName().isEmpty() || entry.fileName() == QStringLiteral("..")) return false;
  const QString canonicalParent = QFileInfo(entry.absolutePath()).canonicalFilePath();
  if (canonicalParent.isEmpty()) return false;
  // The added "/" keeps "/d/course_books2" from counting as inside "/d/course_books".
  return canonicalParent == canonicalFolder || canonicalParent.startsWith(canonicalFolder + QLatin1Char('/'));
}

}  // namespace course_book_files
