/*
 * Passes each statement, batch or row read straight to the connection; since the methods are
 * coroutines, an exception from it arrives when the task is awaited.
 */
#include "data/sync_sqlite_executor.h"

SyncSqliteExecutor::SyncSqliteExecutor(const QString& path) { connection_.open(path); }

QCoro::Task<SqlResult> SyncSqliteExecutor::execute(SqlStatement statement) {
  co_return connection_.run(statement);
}

QCoro::Task<void> SyncSqliteExecutor::executeBatch(std::vector<SqlStatement> statements) {
  connection_.runBatch(statements);
  co_return;
}

QCoro::Task<void> SyncSqliteExecutor::readRows(SqlStatement statement, RowReader read) {
  connection_.forEachRow(statement, read);
  co_return;
}
