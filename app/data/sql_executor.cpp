/*
 * Reads rows by default through one awaited `execute`, then a plain loop.
 */
#include "data/sql_executor.h"

QCoro::Task<void> SqlExecutor::readRows(SqlStatement statement, RowReader read) {
  const SqlResult result = co_await execute(std::move(statement));
  for (std::size_t i = 0; i < result.rows.size(); ++i) read(SqlRow(result, i));
}
