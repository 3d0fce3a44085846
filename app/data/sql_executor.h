#pragma once

#include "data/sql_value.h"

#include <QCoroTask>

#include <functional>
#include <vector>

// Runs statements on one SQLite connection. Every operation of the table classes goes through this
// interface, so the same code runs on a direct connection (tests, tools) and on the database worker,
// which answers each request asynchronously. Failures arrive as exceptions from the awaited task
// (SqlException for SQLite's own errors).
class SqlExecutor {
 public:
  virtual ~SqlExecutor() = default;

  // Runs one statement with its bound arguments and yields its rows, changes and last row id.
  virtual QCoro::Task<SqlResult> execute(SqlStatement statement) = 0;

  // Runs the statements in order as one unit: inside a transaction of its own when none is open, and a
  // failure of any statement rolls back all of them before the error reaches the caller.
  virtual QCoro::Task<void> executeBatch(std::vector<SqlStatement> statements) = 0;

  // Hands one row of a query's result to the reader; the row is valid during the call only.
  using RowReader = std::function<void(const SqlRow&)>;

  // Runs a query and hands each of its rows to `read` as it is stepped to, on the thread that runs the
  // statement (the database worker for the application's database), so that the rows become the
  // reader's objects there, without a table of values in between and without the caller's thread
  // decoding them. An exception of `read` ends the query and reaches the caller. By default the
  // statement runs through `execute` and its rows are handed over afterwards.
  virtual QCoro::Task<void> readRows(SqlStatement statement, RowReader read);
};

// Runs one raw statement with bound arguments on an open database; handed to steps of the open
// sequence that run before any table is used.
using SqlStatementRunner = std::function<QCoro::Task<void>(SqlStatement)>;
