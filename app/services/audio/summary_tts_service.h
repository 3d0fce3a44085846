#pragma once

// Reads a summary aloud with the system's text-to-speech engine and publishes whether it is speaking.
// Used on the UI thread; `speakingChanged` is the stream views listen to.

#include "platform/tts/text_to_speech_engine.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class SummaryTtsService : public QObject {
  Q_OBJECT

 public:
  explicit SummaryTtsService(std::unique_ptr<TextToSpeechEngine> engine, QObject* parent = nullptr);
  ~SummaryTtsService() override;

  // Speaks the trimmed text (blank: nothing happens) after stopping what is being spoken. `language` is a
  // locale tag ("zh-TW") or empty to keep the engine's; `rate` as TextToSpeechEngine takes it.
  QCoro::Task<void> speak(QString language, QString text, double rate);
  QCoro::Task<void> stop();
  // Stops; the service is not used again.
  QCoro::Task<void> dispose();

  bool speaking() const { return speaking_; }

 signals:
  void speakingChanged(bool speaking);

 private:
  void setSpeaking(bool speaking);

  std::unique_ptr<TextToSpeechEngine> engine_;
  bool speaking_ = false;
  bool disposed_ = false;
};
