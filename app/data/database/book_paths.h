#pragma once

#include "data/sql_executor.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The two folders that hold "course_books": the Documents folder, where older versions kept it, and the
// data root.
struct BookFolders {
  QString documents;
  QString dataRoot;
};

// Yields the two folders at the open of the database, or nothing when no re-basing applies.
using BookFoldersSource = std::function<QCoro::Task<std::optional<BookFolders>>()>;

namespace book_paths {

// The open step that re-bases the stored paths of course material files from Documents' "course_books"
// to the data root's. Sends nothing when the data root is the Documents folder.
QCoro::Task<void> rewrite(SqlStatementRunner execute, BookFolders folders);

}  // namespace book_paths
