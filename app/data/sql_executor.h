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
};

// Runs one raw statement with bound arguments on an open database; handed to steps of the open
// sequence that run before any table is used.
using SqlStatementRunner = std::function<QCoro::Task<void>(SqlStatement)>;
