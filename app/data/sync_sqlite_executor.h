#pragma once

#include "data/sql_executor.h"
#include "data/sqlite_connection.h"

// An executor that runs each statement at once on a connection of its own, on the calling thread, and
// hands back a task that has already finished. For tests and tools; the application's database runs
// its statements on the database worker instead.
class SyncSqliteExecutor : public SqlExecutor {
 public:
  // Opens (creating when absent) the database file at `path`.
  explicit SyncSqliteExecutor(const QString& path);

  QCoro::Task<SqlResult> execute(SqlStatement statement) override;
  QCoro::Task<void> executeBatch(std::vector<SqlStatement> statements) override;
  QCoro::Task<void> readRows(SqlStatement statement, RowReader read) override;

 private:
  SqliteConnection connection_;
};
