#pragma once

// A clock the test moves by hand, and a sleeper that records each pause and advances that clock
// instead of waiting.

#include "core/clock.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <vector>

namespace test_support {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(qint64 epochMs = 1'700'000'000'000) : epochMs_(epochMs) {}

  qint64 epochMs() const override { return epochMs_; }
  qint64 monotonicMs() const override { return monotonicMs_; }

  void advance(std::chrono::milliseconds by) {
    epochMs_ += by.count();
    monotonicMs_ += by.count();
  }
  void setEpochMs(qint64 value) { epochMs_ = value; }

 private:
  qint64 epochMs_;
  qint64 monotonicMs_ = 0;
};

class RecordingSleeper final : public Sleeper {
 public:
  explicit RecordingSleeper(std::shared_ptr<FakeClock> clock = nullptr) : clock_(std::move(clock)) {}

  QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
    pauses.push_back(duration);
    if (clock_) clock_->advance(duration);
    co_return;
  }

  std::vector<std::chrono::milliseconds> pauses;

 private:
  std::shared_ptr<FakeClock> clock_;
};

}  // namespace test_support
