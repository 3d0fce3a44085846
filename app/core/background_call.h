#pragma once

// Runs blocking work (file copies, parsing) on Qt's global thread pool and lets a coroutine on the UI
// thread await it. An exception thrown by the work is carried back and rethrown in the awaiting
// coroutine with its own type (QFuture alone would wrap it in QUnhandledException).
//
// g++ 12 destroys a temporary with a destructor twice when it appears inside a co_await expression
// (a lambda with captures, for one; docs/toolchain-notes.md). Name such values first: `auto job = [..] {..};
// co_await background::run(std::move(job));`, as this file does with its own lambdas.

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace background {

template <typename F>
auto run(F work) -> QCoro::Task<std::invoke_result_t<F&>> {
  using Result = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Result>) {
    auto job = [work = std::move(work)]() mutable {
      try {
        work();
        return std::exception_ptr{};
      } catch (...) {
        return std::current_exception();
      }
    };
    QFuture<std::exception_ptr> future = QtConcurrent::run(std::move(job));
    std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
  } else {
    struct Outcome {
      std::optional<Result> value;
      std::exception_ptr error;
    };
    auto job = [work = std::move(work)]() mutable {
      Outcome result;
      try {
        result.value.emplace(work());
      } catch (...) {
        result.error = std::current_exception();
      }
      return result;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    Outcome outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
  }
}

}  // namespace background
