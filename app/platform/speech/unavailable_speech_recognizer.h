#pragma once

#include "platform/speech/system_speech_recognizer.h"

// The system recogniser where the operating system offers no dictation (Linux): it never initialises,
// has no locales and cannot listen.
class UnavailableSpeechRecognizer final : public SystemSpeechRecognizer {
 public:
  QCoro::Task<bool> initialize(std::function<void(const QString&)> onError,
                               std::function<void(const QString&)> onStatus) override;
  QCoro::Task<QStringList> localeIds() override;
  QCoro::Task<void> listen(SystemListenOptions options) override;
  QCoro::Task<void> stop() override;
  bool isListening() const override { return false; }
  bool isAvailable() const override { return false; }
};
