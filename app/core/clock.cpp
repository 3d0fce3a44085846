#include "core/clock.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QTimer>

namespace {

class SystemClock final : public Clock {
 public:
  qint64 epochMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  qint64 monotonicMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

// The timers of the waits still running. A wait that is still running when the process ends (a limit
// that lost its race, a retry delay) is pending work, not lost memory: through this list it stays
// reachable to the leak checker. Deliberately never destroyed, so it outlives every wait.
// Waits may run on any thread that has an event loop, hence the lock.
struct RunningTimers {
  QMutex lock;
  QSet<QTimer*> timers;
};

RunningTimers& runningTimers() {
  static auto* const running = new RunningTimers();
  return *running;
}

// Owns a wait's timer: removed from the list and deleted when the wait ends or its coroutine is
// destroyed without ending, so a timer never fires into a coroutine that is gone.
struct RunningTimer {
  QTimer* timer = new QTimer();
  RunningTimer() {
    const QMutexLocker locker(&runningTimers().lock);
    runningTimers().timers.insert(timer);
  }
  ~RunningTimer() {
    {
      const QMutexLocker locker(&runningTimers().lock);
      runningTimers().timers.remove(timer);
    }
    delete timer;
  }
  RunningTimer(const RunningTimer&) = delete;
  RunningTimer& operator=(const RunningTimer&) = delete;
};

class TimerSleeper final : public Sleeper {
 public:
  QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
    if (duration.count() <= 0) co_return;
    const RunningTimer running;
    running.timer->setSingleShot(true);
    running.timer->start(duration);
    co_await *running.timer;
  }
};

}  // namespace

std::shared_ptr<const Clock> Clock::system() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

std::shared_ptr<Sleeper> Sleeper::real() {
  static const auto sleeper = std::make_shared<TimerSleeper>();
  return sleeper;
}
