#pragma once

// The one time seam of the application. Services that read the time or wait take a `Clock` (and a
// `Sleeper` for pauses between attempts), so tests of long time-outs and retry loops run in
// milliseconds with `test_support::FakeClock` (tests/support/fake_clock.h). Product code uses
// `Clock::system()` and `Sleeper::real()`.

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <memory>

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since the Unix epoch (wall time: stored dates, expiry times, file names).
  virtual qint64 epochMs() const = 0;
  // A monotonic millisecond count for measuring durations; never goes back.
  virtual qint64 monotonicMs() const = 0;

  // The process's real clock (shared, stateless).
  static std::shared_ptr<const Clock> system();
};

// Waits without blocking the UI thread.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;

  // Waits on a Qt timer.
  static std::shared_ptr<Sleeper> real();
};
