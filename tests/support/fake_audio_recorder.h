#pragma once

// A scripted audio recorder: the test decides the permission answer, whether starting fails, how long a
// start or stop takes, the level it reports, and pushes PCM chunks itself. Every call is recorded by name.
// `failStream` reports a failed stream as the port promises it: on its own, outside any call. `heldAtStop`
// is PCM the recorder still holds when it is stopped and hands over inside `stop`, as a real one does
// with the fragment under way. A stop waits for `stopGate` while one is set.

#include "platform/recorder/audio_recorder.h"

#include "support/gate.h"

#include <QCoroTimer>
#include <QStringList>

#include <chrono>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace test_support {

class FakeAudioRecorder final : public AudioRecorder {
 public:
  bool permission = true;
  std::optional<std::string> startFailure;
  std::optional<std::string> amplitudeFailure;
  double amplitudeDbfs = -160.0;
  QStringList calls;
  std::optional<RecordConfig> startedWith;
  std::chrono::milliseconds startDelay{0};
  std::chrono::milliseconds stopDelay{0};
  QByteArray heldAtStop;
  Gate* stopGate = nullptr;

  void push(const QByteArray& chunk) { emit pcm(chunk); }
  void failStream(const QString& message) { emit streamError(message); }

  QCoro::Task<bool> hasPermission() override {
    note(QStringLiteral("hasPermission"));
    co_return permission;
  }
  QCoro::Task<void> startStream(RecordConfig config) override {
    note(QStringLiteral("start"));
    if (startDelay.count() > 0) co_await QCoro::sleepFor(startDelay);
    if (startFailure) throw std::runtime_error(*startFailure);
    startedWith = config;
    co_return;
  }
  QCoro::Task<void> pause() override {
    note(QStringLiteral("pause"));
    co_return;
  }
  QCoro::Task<void> resume() override {
    note(QStringLiteral("resume"));
    co_return;
  }
  QCoro::Task<void> stop() override {
    note(QStringLiteral("stop"));
    if (stopDelay.count() > 0) co_await QCoro::sleepFor(stopDelay);
    if (stopGate) co_await *stopGate;
    if (!heldAtStop.isEmpty()) emit pcm(std::exchange(heldAtStop, {}));
    co_return;
  }
  QCoro::Task<double> currentAmplitudeDbfs() override {
    if (amplitudeFailure) throw std::runtime_error(*amplitudeFailure);
    co_return amplitudeDbfs;
  }
  void release() override { note(QStringLiteral("release")); }

 private:
  void note(const QString& call) { calls << call; }
};

}  // namespace test_support
