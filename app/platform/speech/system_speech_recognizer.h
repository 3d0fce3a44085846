#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// One recognition of the operating system's speech recogniser: its alternatives, best first.
struct SystemSpeechAlternative {
  QString words;
  double confidence = 0;
};

struct SystemSpeechResult {
  std::vector<SystemSpeechAlternative> alternatives;
  bool isFinal = false;
};

// How one listen runs: dictation with partial results and automatic punctuation, for at most
// `listenFor`, ending after `pauseFor` of silence.
struct SystemListenOptions {
  bool dictation = true;
  bool partialResults = true;
  bool onDeviceOnly = false;
  bool autoPunctuation = true;
  bool hapticFeedback = false;
  bool cancelOnError = false;
  int sampleRate = 0;  // 0: the recogniser's default
  std::chrono::milliseconds listenFor = std::chrono::seconds(45);
  std::chrono::milliseconds pauseFor = std::chrono::seconds(3);
  QString localeId;
  std::function<void(const SystemSpeechResult&)> onResult;
};

// The operating system's speech recogniser in dictation mode. Callbacks arrive on the UI thread.
class SystemSpeechRecognizer {
 public:
  virtual ~SystemSpeechRecognizer() = default;

  // Prepares the recogniser; false when it cannot be used (no permission, no recogniser). `onError`
  // receives its error reports, `onStatus` its states ("listening", "notListening", "done").
  virtual QCoro::Task<bool> initialize(std::function<void(const QString& error)> onError,
                                       std::function<void(const QString& status)> onStatus) = 0;
  // The ids of the installed recognition locales.
  virtual QCoro::Task<QStringList> localeIds() = 0;
  virtual QCoro::Task<void> listen(SystemListenOptions options) = 0;
  virtual QCoro::Task<void> stop() = 0;
  virtual bool isListening() const = 0;
  virtual bool isAvailable() const = 0;

  // The recogniser of this process.
  static std::shared_ptr<SystemSpeechRecognizer> system();
};
