#pragma once

#include "data/sql_executor.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

class SqliteConnection;

// An executor over a connection it does not own, on the thread that uses the connection: every task it
// hands back has already finished. The database worker binds a unit of work's table objects to it, so a
// unit's statements and the ids they need run without a round trip to the UI thread.
class ConnectionExecutor final : public SqlExecutor {
 public:
  explicit ConnectionExecutor(SqliteConnection& connection) : connection_(&connection) {}

  QCoro::Task<SqlResult> execute(SqlStatement statement) override;
  QCoro::Task<void> executeBatch(std::vector<SqlStatement> statements) override;
  QCoro::Task<void> readRows(SqlStatement statement, RowReader read) override;

 private:
  SqliteConnection* connection_;
};

namespace connection_executor_detail {

template <typename T>
struct Settled {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, Settled<T>* out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value.emplace(true);
    } else {
      out->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

// Throws the DataException of a unit of work that suspended instead of finishing at once.
[[noreturn]] void throwSuspendedUnit();

}  // namespace connection_executor_detail

// The result of a task that only awaited operations of a ConnectionExecutor, and so has finished by the
// time it is handed over (QCoro tasks start at once). Rethrows the task's exception. A task that is still
// suspended awaited something else: that is a programming error, reported as a DataException.
template <typename T>
T finishedResult(QCoro::Task<T> task) {
  connection_executor_detail::Settled<T> settled;
  auto settling = connection_executor_detail::settle<T>(std::move(task), &settled);
  if (!settled.done) connection_executor_detail::throwSuspendedUnit();
  if (settled.error) std::rethrow_exception(settled.error);
  if constexpr (!std::is_void_v<T>) return std::move(*settled.value);
}
