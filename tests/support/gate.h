#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace test_support {

// A latch that coroutines await until the test opens it; lets a test decide exactly when an
// asynchronous step finishes, without timers. Waiters are resumed inside open().
class Gate {
 public:
  bool isOpen() const { return open_; }
  int waiting() const { return int(waiters_.size()); }

  void open() {
    open_ = true;
    for (const auto handle : std::exchange(waiters_, {})) handle.resume();
  }

  auto operator co_await() {
    struct Awaiter {
      Gate& gate;
      bool await_ready() const noexcept { return gate.open_; }
      void await_suspend(std::coroutine_handle<> handle) { gate.waiters_.push_back(handle); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace test_support
