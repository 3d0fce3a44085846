#pragma once

// Runs the Qt event loop until a QCoro::Task finishes, then returns its value or rethrows its exception.
// A task that does not finish in time fails with std::runtime_error; its state lives on the heap, so a
// late finish after the time-out writes nowhere it should not.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#ifndef TALLOWIN_TEST_TIME_SCALE
#define TALLOWIN_TEST_TIME_SCALE 1
#endif

namespace test_support {

// How much longer the waits of this build are: a sanitized program runs several times slower, and a wait
// sized for the normal build runs out there under load while the screen is still on its way.
inline constexpr int kTimeScale = TALLOWIN_TEST_TIME_SCALE;

inline std::chrono::milliseconds scaled(std::chrono::milliseconds time) { return time * kTimeScale; }

namespace detail {

template <typename T>
struct AwaitState {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::optional<Stored> value;
  std::exception_ptr error;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->value.emplace(true);
    } else {
      state->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
  if (state->loop != nullptr) {
    state->loop->quit();
  }
}

}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  auto state = std::make_shared<detail::AwaitState<T>>();
  auto driver = detail::drive<T>(std::move(task), state);
  if (!state->done) {
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(scaled(timeout), &loop, &QEventLoop::quit);
    loop.exec();
    state->loop = nullptr;
  }
  if (!state->done) {
    throw std::runtime_error("task did not finish in time");
  }
  if (state->error) {
    std::rethrow_exception(state->error);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*state->value);
  }
}

// Runs the event loop until `condition` holds or `timeout` passes; returns whether it held. The answer
// is the one the condition gave when it was met: asking again could give another (a window list read
// from the X server, a process that fails to start under load).
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (condition()) return true;
  bool held = false;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!held && condition()) {
      held = true;
      loop.quit();
    }
  });
  poll.start(10);
  QTimer::singleShot(scaled(timeout), &loop, &QEventLoop::quit);
  loop.exec();
  return held || condition();
}

// Runs the event loop for `time`, the same in every build: a wait that must end before a timer of the
// product runs out (a snack's life) is not stretched with the build's other waits.
inline void runEventsFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace test_support
