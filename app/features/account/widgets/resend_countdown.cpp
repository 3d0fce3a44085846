#include "features/account/widgets/resend_countdown.h"

#include "features/account/widgets/account_failure.h"

#include <QPointer>

#include <chrono>
#include <exception>

namespace {

// One countdown: a tick a second until the seconds run out, the countdown is replaced (another
// generation) or the object is gone. Nobody awaits it; QCoro frees it when it ends.
QCoro::Task<void> countDown(QPointer<ResendCountdown> countdown, std::shared_ptr<Sleeper> sleeper,
                            quint64 generation, std::function<bool(quint64)> tick) {
  while (true) {
    co_await sleeper->sleep(std::chrono::seconds(1));
    if (!countdown || !tick(generation)) co_return;
  }
}

}  // namespace

ResendCountdown::ResendCountdown(QObject* parent) : QObject(parent) {}

void ResendCountdown::start(int seconds) {
  const quint64 generation = ++generation_;
  left_ = seconds;
  emit changed();
  if (left_ < 1) return;
  QPointer<ResendCountdown> self(this);
  std::function<bool(quint64)> tick = [self](quint64 of) {
    if (!self || self->generation_ != of) return false;
    --self->left_;
    emit self->changed();
    return self->left_ >= 1;
  };
  countDown(self, sleeper_, generation, std::move(tick));
}

void ResendCountdown::stop() { ++generation_; }

void ResendCountdown::press() { pressFlow(); }

QCoro::Task<void> ResendCountdown::pressFlow() {
  if (!ready() || !action_) co_return;
  sending_ = true;
  emit changed();
  QPointer<ResendCountdown> self(this);
  const Action action = action_;
  std::optional<int> seconds;
  try {
    QCoro::Task<std::optional<int>> sending = action();
    seconds = co_await std::move(sending);
  } catch (...) {
    // The action reports its own failures; one that escaped it still ends the sending state.
    logAccountFailure("resend", std::current_exception());
  }
  if (!self) co_return;
  sending_ = false;
  if (seconds) {
    start(*seconds);
  } else {
    emit changed();
  }
}
