#pragma once

// An audio player the test drives: it records what it was asked to do and moves its position and
// playing flag only when the test says so.

#include "platform/player/audio_player.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <stdexcept>

namespace test_support {

struct FakeAudioPlayerLog {
  QStringList loads;                                    // each load: the path, or the joined sequence
  QList<QPair<qint64, std::optional<int>>> seeks;       // position and item of each seek
  int plays = 0;
  int pauses = 0;
  int stops = 0;
  int releases = 0;
  // Called at each stop, before it counts: lets a test see the state of the world at that moment.
  std::function<void()> onStop;
};

class FakeAudioPlayer final : public AudioPlayer {
 public:
  explicit FakeAudioPlayer(std::shared_ptr<FakeAudioPlayerLog> log = std::make_shared<FakeAudioPlayerLog>())
      : log_(std::move(log)) {}

  // The duration a load reports; a load fails when `failLoad` is set.
  std::optional<qint64> loadDuration = 60'000;
  bool failLoad = false;

  QCoro::Task<std::optional<qint64>> load(QString path) override {
    log_->loads.append(path);
    if (failLoad) throw std::runtime_error("cannot open");
    items_ = 1;
    duration_ = loadDuration;
    index_ = 0;
    position_ = 0;
    co_return duration_;
  }
  QCoro::Task<void> loadSequence(QStringList paths) override {
    log_->loads.append(paths.join(QLatin1Char('|')));
    if (failLoad) throw std::runtime_error("cannot open");
    items_ = static_cast<int>(paths.size());
    index_ = 0;
    position_ = 0;
    co_return;
  }
  QCoro::Task<void> play() override {
    ++log_->plays;
    setPlaying(true);
    co_return;
  }
  QCoro::Task<void> pause() override {
    ++log_->pauses;
    setPlaying(false);
    co_return;
  }
  QCoro::Task<void> stop() override {
    if (log_->onStop) log_->onStop();
    ++log_->stops;
    setPlaying(false);
    co_return;
  }
  QCoro::Task<void> seek(qint64 ms, std::optional<int> index) override {
    log_->seeks.append({ms, index});
    if (index) index_ = *index;
    position_ = ms;
    co_return;
  }
  bool hasSource() const override { return items_ > 0; }
  int itemCount() const override { return items_; }
  qint64 positionMs() const override { return position_; }
  std::optional<int> currentIndex() const override { return index_; }
  std::optional<qint64> durationMs() const override { return duration_; }
  bool isPlaying() const override { return playing_; }
  bool isWaiting() const override { return waiting_; }
  QCoro::Task<void> release() override {
    ++log_->releases;
    items_ = 0;
    co_return;
  }

  // What the real player reports while it plays.
  void reachPosition(std::optional<int> index, qint64 ms) {
    index_ = index;
    position_ = ms;
    emit positionChanged(ms);
  }
  void setPlaying(bool playing) {
    playing_ = playing;
    emit playingChanged(playing);
  }

  // What the real player reports when the sound system stops or starts answering.
  void setWaiting(bool waiting) {
    waiting_ = waiting;
    emit waitingChanged(waiting);
  }

  FakeAudioPlayerLog& log() { return *log_; }

 private:
  std::shared_ptr<FakeAudioPlayerLog> log_;
  int items_ = 0;
  std::optional<int> index_;
  qint64 position_ = 0;
  std::optional<qint64> duration_;
  bool playing_ = false;
  bool waiting_ = false;
};

}  // namespace test_support
