#pragma once

#include "data/sqlite_connection.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// The failure of a statement sent after the database was closed.
std::exception_ptr databaseClosedError();

// The database worker: one thread that owns the one SQLite connection and runs requests in the order
// they were sent. A request is a function of the connection; its caller awaits it with `call`, which
// suspends the calling coroutine and resumes it on the UI thread once the worker has run the request.
// The UI thread never touches the connection.
class DatabaseWorker {
 public:
  DatabaseWorker();
  // Runs the requests already sent, closes the connection and ends the thread.
  ~DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;

  // Starts the thread; requests sent before wait for it.
  void start();
  // Sends the last request (closing the connection) and waits for the thread to end. Requests sent
  // afterwards fail.
  void stop();
  // On the thread that created the worker, after stop(): resumes now the callers of the requests the
  // worker has run, whose resumption would otherwise wait for a later turn of that thread's event loop.
  void resumeFinished();

  template <typename R>
  class Call;

  // Awaitable: runs `job` on the worker and yields its result (or rethrows its exception) on the thread
  // that awaited, which must run a Qt event loop.
  template <typename Job>
  auto call(Job job) {
    using R = std::invoke_result_t<Job, SqliteConnection&>;
    return Call<R>(this, std::function<R(SqliteConnection&)>(std::move(job)));
  }

 private:
  // Queues a task for the thread; false when the worker has been stopped.
  bool post(std::function<void()> task);
  // Resumes a coroutine on the thread that owns `resumer_`.
  void resumeOnOwner(std::coroutine_handle<> handle);
  void loop();

  SqliteConnection connection_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool started_ = false;
  // Lives on the thread that created the worker: queued resumptions are delivered through it.
  QObject resumer_;
};

template <typename R>
class DatabaseWorker::Call {
 public:
  Call(DatabaseWorker* worker, std::function<R(SqliteConnection&)> job) : worker_(worker), job_(std::move(job)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> handle) {
    const bool posted = worker_->post([this, handle] {
      try {
        if constexpr (std::is_void_v<R>) {
          job_(worker_->connection_);
        } else {
          result_.emplace(job_(worker_->connection_));
        }
      } catch (...) {
        error_ = std::current_exception();
      }
      worker_->resumeOnOwner(handle);
    });
    if (!posted) error_ = databaseClosedError();
    return posted;  // not posted: resume at once with the error
  }

  R await_resume() {
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<R>) return std::move(*result_);
  }

 private:
  DatabaseWorker* worker_;
  std::function<R(SqliteConnection&)> job_;
  std::conditional_t<std::is_void_v<R>, std::optional<bool>, std::optional<R>> result_;
  std::exception_ptr error_;
};

