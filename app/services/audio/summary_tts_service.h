#pragma once

// Reads a summary aloud with the system's text-to-speech engine and publishes whether it is speaking, and
// whether that speech waits for the sound system. Used on the UI thread; `speakingChanged` and
// `waitingChanged` are the streams views listen to.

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
  // Speaking was asked for and the engine waits for the speech or sound system (a server that hangs);
  // the speech starts once it answers.
  bool waiting() const { return speaking_ && engine_->isWaiting(); }
  // While it waits: whether the sound system is what does not answer (else the speech service).
  bool waitingForSound() const { return waiting() && engine_->waitsForSoundSystem(); }

 signals:
  void speakingChanged(bool speaking);
  void waitingChanged(bool waiting);
  // `waitingForSound` changed.
  void waitingForChanged();

 private:
  void setSpeaking(bool speaking);
  void publishWaiting();

  std::unique_ptr<TextToSpeechEngine> engine_;
  bool speaking_ = false;
  bool waiting_ = false;  // as last published
  bool waitingForSound_ = false;  // as last published
  bool disposed_ = false;
  // Each speak and stop counts one up: a speak that a later one or a stop overtook while it awaited the
  // engine goes no further.
  quint64 request_ = 0;
};
