#pragma once

#include "core/clock.h"
#include "platform/speech/system_speech_recognizer.h"
#include "services/speech/speech_provider.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The speech provider over the operating system's recogniser in dictation mode. The recogniser listens
// in cycles of at most 45 s and stops on its own after a pause or an error; the provider restarts it for
// as long as the user records, tells the listener about each restart (a cycle-reset event), and runs its
// operations one after the other, so a stop never overtakes a start.
//
// Created with create(): timers and queued operations hold it weakly.
class LocalSpeechProvider final : public SpeechProvider, public std::enable_shared_from_this<LocalSpeechProvider> {
 public:
  static constexpr std::chrono::milliseconds kRestartDelay{350};
  static constexpr std::chrono::milliseconds kRetryDelay{800};
  static constexpr std::chrono::milliseconds kCycle{45'000};
  static constexpr std::chrono::milliseconds kStopSettle{150};

  struct Options {
    // The system recogniser; SystemSpeechRecognizer::system() when not set.
    std::shared_ptr<SystemSpeechRecognizer> recognizer;
    // Runs the restart and cycle timers and the pause after a stop; a Qt timer when not set.
    std::shared_ptr<Sleeper> sleeper;
  };

  static std::shared_ptr<LocalSpeechProvider> create();
  static std::shared_ptr<LocalSpeechProvider> create(Options options);
  ~LocalSpeechProvider() override;

  QCoro::Task<void> initialize(QString language) override;
  std::shared_ptr<TranscriptStream> startListening() override;
  QCoro::Task<void> stopListening() override;
  QCoro::Task<void> pauseListening() override;
  QCoro::Task<void> resumeListening() override;
  QCoro::Task<void> setLanguage(QString language) override;
  QCoro::Task<void> dispose() override;

  const std::optional<QString>& localeId() const { return localeId_; }
  bool isActive() const { return active_; }

 private:
  // Completion of one queued operation; the next one waits for it.
  struct Step {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    void finish();
  };
  // Awaits a step through a pointer: the compiler may copy an awaiter, never the step itself.
  struct StepAwaiter {
    Step* step;
    bool await_ready() const noexcept { return step->done; }
    void await_suspend(std::coroutine_handle<> handle) { step->waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };
  using Operation = std::function<QCoro::Task<void>(LocalSpeechProvider&)>;

  explicit LocalSpeechProvider(Options options);

  QCoro::Task<void> enqueue(Operation operation);
  QCoro::Task<void> initializeRecognizer();
  QCoro::Task<void> resolveLocale();
  QCoro::Task<bool> beginListen();
  QCoro::Task<void> restartIfNeeded();
  QCoro::Task<void> safeStopListen();
  QCoro::Task<void> pauseImpl();
  QCoro::Task<void> resumeImpl();
  QCoro::Task<void> stopSessionImpl();
  void scheduleRestart(std::chrono::milliseconds delay);
  void armCycleTimer();
  void cancelRestartTimer() { ++restartTimer_; }
  void cancelCycleTimer() { ++cycleTimer_; }
  void onStatus(const QString& status);
  void onResult(const SystemSpeechResult& result);
  void onSystemAudioEvent(const QVariantMap& event);
  void emitReset();

  Options options_;
  QObject systemAudioContext_;
  std::shared_ptr<TranscriptStream> stream_;
  QString speechCode_ = QStringLiteral("zh-TW");
  std::optional<QString> localeId_;
  bool active_ = false;
  bool paused_ = false;
  bool initialised_ = false;
  bool starting_ = false;
  bool heardListening_ = false;
  bool onSystemAudio_ = false;
  bool systemAudioSupported_ = false;
  bool systemAudioFailed_ = false;
  std::shared_ptr<Step> chain_;
  // Timers are generations: arming or cancelling one moves it on, and a pending wait that finds another
  // generation when it ends does nothing.
  quint64 restartTimer_ = 0;
  quint64 cycleTimer_ = 0;
  QMetaObject::Connection systemAudio_;
  int failures_ = 0;
};
