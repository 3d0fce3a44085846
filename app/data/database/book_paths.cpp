#include "data/database/book_paths.h"

#include <QDir>

namespace {

const QString kCourseBooks = QStringLiteral("course_books");
const QString kRewriteBookPaths = QStringLiteral(
    "UPDATE course_books SET local_path = ? || substr(local_path, length(?) + 1) "
    "WHERE substr(local_path, 1, length(?)) = ?");

QString bookPathIn(const QString& folder, const QString& name) {
  return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

}  // namespace

namespace book_paths {

QCoro::Task<void> rewrite(SqlStatementRunner execute, BookFolders folders) {
  if (folders.dataRoot == folders.documents) co_return;
  const QString oldPrefix = bookPathIn(folders.documents, kCourseBooks);
  const QString newPrefix = bookPathIn(folders.dataRoot, kCourseBooks);
  // SQLite measures the old prefix itself: substr and length count characters, while a QString's
  // length counts UTF-16 units and differs for characters outside the basic plane.
  SqlStatement statement{kRewriteBookPaths, {}};
  statement.args = {newPrefix, oldPrefix, oldPrefix, oldPrefix};
  co_await execute(std::move(statement));
}

}  // namespace book_paths
