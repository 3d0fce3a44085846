#pragma once

// A sleeper whose waits end only when the test moves its time on: `advance` resumes, in deadline order,
// every wait whose deadline it reaches (also waits begun by the resumed code).

#include "core/clock.h"

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <map>
#include <utility>
#include <vector>

namespace test_support {

class ManualSleeper final : public Sleeper {
 public:
  QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
    pauses.push_back(duration);
    co_await Wait{*this, nowMs_ + duration.count()};
  }

  void advance(std::chrono::milliseconds by) {
    const qint64 until = nowMs_ + by.count();
    while (!waits_.empty() && waits_.begin()->first <= until) {
      const auto first = waits_.begin();
      nowMs_ = first->first;
      const std::coroutine_handle<> handle = first->second;
      waits_.erase(first);
      handle.resume();
    }
    nowMs_ = until;
  }

  qint64 nowMs() const { return nowMs_; }
  int pending() const { return int(waits_.size()); }

  std::vector<std::chrono::milliseconds> pauses;

 private:
  struct Wait {
    ManualSleeper& sleeper;
    qint64 deadline;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { sleeper.waits_.emplace(deadline, handle); }
    void await_resume() const noexcept {}
  };

  qint64 nowMs_ = 0;
  std::multimap<qint64, std::coroutine_handle<>> waits_;
};

}  // namespace test_support
