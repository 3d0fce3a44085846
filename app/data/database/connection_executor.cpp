/*
 * Runs each statement, batch or row read directly on the borrowed connection without ever
 * suspending, so the returned task is already finished and an exception from the connection is
 * kept in it until the task is awaited.
 */
#include "data/database/connection_executor.h"

#include "data/data_exceptions.h"
#include "data/sqlite_connection.h"

QCoro::Task<SqlResult> ConnectionExecutor::execute(SqlStatement statement) { co_return connection_->run(statement); }

QCoro::Task<void> ConnectionExecutor::executeBatch(std::vector<SqlStatement> statements) {
  connection_->runBatch(statements);
  co_return;
}

QCoro::Task<void> ConnectionExecutor::readRows(SqlStatement statement, RowReader read) {
  connection_->forEachRow(statement, read);
  co_return;
}

namespace connection_executor_detail {

void throwSuspendedUnit() {
  throw DataException(QStringLiteral("a unit of work on the database worker awaited something other than its tables"));
}

}  // namespace connection_executor_detail
