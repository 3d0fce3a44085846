#include "data/database/database_worker.h"

#include "data/data_exceptions.h"

#include <QCoreApplication>
#include <QEvent>

std::exception_ptr databaseClosedError() {
  return std::make_exception_ptr(DataException(QStringLiteral("the database has been closed")));
}

DatabaseWorker::DatabaseWorker() = default;

DatabaseWorker::~DatabaseWorker() { stop(); }

void DatabaseWorker::start() {
  std::lock_guard lock(mutex_);
  if (started_ || stopping_) return;
  started_ = true;
  thread_ = std::thread([this] { loop(); });
}

void DatabaseWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // The connection is closed by the last task, after every request sent before.
    queue_.push_back([this] { connection_.close(); });
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  } else {
    // Never started: nothing was opened, and the queued requests are dropped with their callers, which
    // are only resumed by a running worker.
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
}

bool DatabaseWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void DatabaseWorker::resumeFinished() { QCoreApplication::sendPostedEvents(&resumer_, QEvent::MetaCall); }

void DatabaseWorker::resumeOnOwner(std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(&resumer_, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void DatabaseWorker::loop() {
  // The connection's statements run on this thread only: one sent from elsewhere is refused.
  connection_.bindToCurrentThread();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      task = std::move(queue_.front());
      queue_.pop_front();
      if (stopping_ && queue_.empty()) {
        lock.unlock();
        task();
        return;
      }
    }
    task();
  }
}
