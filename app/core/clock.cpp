#include "core/clock.h"

#include <QCoroTimer>
#include <QDateTime>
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

class TimerSleeper final : public Sleeper {
 public:
  QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
    if (duration.count() <= 0) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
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
