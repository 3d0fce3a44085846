#pragma once

#include "data/database/book_paths.h"
#include "data/database/connection_executor.h"
#include "data/schema/database_tables.h"
#include "data/schema_info.h"
#include "data/sql_executor.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class DatabaseCore;
class DataRoot;

namespace app_database_detail {
// Holds the executor that the table objects of an AppDatabase are bound to, so that it exists before
// the tables' base class is built.
struct ExecutorHolder {
  explicit ExecutorHolder(std::unique_ptr<SqlExecutor> executor) : ownExecutor_(std::move(executor)) {}
  std::unique_ptr<SqlExecutor> ownExecutor_;
};
}  // namespace app_database_detail

// The application's local SQLite database ("penwick.sqlite" in the data root).
//
// One SQLite connection lives on the database worker, a thread of its own; every statement is a request
// to it whose reply the caller awaits, so the UI thread never blocks on SQLite. Constructing the
// database starts its preparation (SQLite's temporary folder, the data root, the worker); the file is
// opened, created or upgraded to the current schema at the first statement.
//
// Transactions may span awaits: `transaction` hands its body a view of the database whose statements
// run inside the transaction, while statements through any other view wait until it has ended. A body
// that throws rolls the transaction back and the error reaches the caller.
//
// g++ 12 destroys a temporary lambda in a co_await operand twice (docs/toolchain-notes.md): make the body a
// named variable first.
//   auto body = [&](AppDatabase& tx) -> QCoro::Task<void> { co_await tx.users().insert(...); };
//   co_await database.transaction(body);
class AppDatabase : private app_database_detail::ExecutorHolder, public DatabaseTables {
 public:
  // The database file's name in the data root.
  static inline const QString kFileName = QStringLiteral("penwick.sqlite");

  // Where the database file lies.
  using PathSource = std::function<QCoro::Task<QString>()>;

  // The application's database: "penwick.sqlite" in the data root; its open also re-bases the stored
  // material paths from the Documents folder's "course_books" to the data root's.
  explicit AppDatabase(std::shared_ptr<DataRoot> root);
  // A database over the file `path` yields; its open re-bases material paths only when `bookFolders`
  // is given (tests and tools).
  explicit AppDatabase(PathSource path, BookFoldersSource bookFolders = {});
  // Closes the database when it is still open.
  ~AppDatabase() override;
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  static constexpr int schemaVersion = kSchemaVersion;

  // The executor the table objects run on; statements sent through it behave like the table objects'.
  SqlExecutor& executor() const { return *ownExecutor_; }

  // Raw statements with bound arguments: a query's result, a write's number of changed rows, or nothing.
  QCoro::Task<SqlResult> customSelect(QString sql, std::vector<SqlValue> args = {});
  QCoro::Task<qint64> customUpdate(QString sql, std::vector<SqlValue> args = {});
  QCoro::Task<void> customStatement(QString sql, std::vector<SqlValue> args = {});

  // Runs the statements as one unit: all are written or none.
  QCoro::Task<void> batch(std::vector<SqlStatement> statements);

  // Runs the body inside a transaction (a savepoint when this view is already inside one). The body's
  // statements must go through the view it is handed; statements from outside wait until the
  // transaction has been committed or rolled back.
  QCoro::Task<void> transaction(std::function<QCoro::Task<void>(AppDatabase&)> body);

  // A unit of work that needs no decision on the UI thread: its statements and the ids they need.
  template <typename R>
  using UnitOfWork = std::function<QCoro::Task<R>(DatabaseTables&)>;

  // Runs `work` whole on the database worker as one unit: one request instead of one round trip per
  // statement. It runs in turn like a batch (inside this view's transaction, as a savepoint, when the
  // view is a transaction's) and is atomic: when it throws, none of its changes stay and the error
  // reaches the caller. The work gets table objects bound to the worker's connection; their operations
  // finish at once, so it may await them and nothing else. Yields what the work yields.
  template <typename R>
  QCoro::Task<R> runUnit(UnitOfWork<R> work);

  // Closes the connection and ends the worker once the requests already sent have run. Later
  // statements fail. Only the database itself (not a transaction's view) can be closed.
  void close();

  // The absolute path of the database file, once the preparation has found it.
  std::optional<QString> filePath() const;

  // The schema version stored in the file when it was opened (0 for a new file); none before the open.
  std::optional<int> openedFromVersion() const;

 private:
  friend class DatabaseCore;
  AppDatabase(std::shared_ptr<DatabaseCore> core, quint64 scope);
  // Runs `work` on the worker inside a unit; `work` is called on the worker thread.
  QCoro::Task<void> runOnWorker(std::function<void(DatabaseTables&)> work);

  std::shared_ptr<DatabaseCore> core_;
  quint64 scope_ = 0;
};

template <typename R>
QCoro::Task<R> AppDatabase::runUnit(UnitOfWork<R> work) {
  // Written on the worker, read here after the worker's reply has resumed this coroutine.
  auto result = std::make_shared<std::optional<std::conditional_t<std::is_void_v<R>, bool, R>>>();
  std::function<void(DatabaseTables&)> onWorker = [work = std::move(work), result](DatabaseTables& tables) {
    if constexpr (std::is_void_v<R>) {
      finishedResult<void>(work(tables));
      result->emplace(true);
    } else {
      result->emplace(finishedResult<R>(work(tables)));
    }
  };
  auto running = runOnWorker(std::move(onWorker));
  co_await std::move(running);
  if constexpr (!std::is_void_v<R>) co_return std::move(**result);
}
