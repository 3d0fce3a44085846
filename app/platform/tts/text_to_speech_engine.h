#pragma once

// Port to the system's text-to-speech engine. Rates and pitches are those of the summary card: a speech
// rate of 0.48 is the normal pace, a pitch of 1.0 the normal voice; an adaptor maps them onto its engine.

#include <QCoroTask>
#include <QObject>
#include <QString>

class TextToSpeechEngine : public QObject {
  Q_OBJECT

 public:
  // The rate at which the engine speaks at its normal pace.
  static constexpr double kNormalRate = 0.48;

  using QObject::QObject;
  ~TextToSpeechEngine() override = default;

  // A locale tag such as "zh-TW" or "en-US".
  virtual QCoro::Task<void> setLanguage(QString tag) = 0;
  virtual QCoro::Task<void> setSpeechRate(double rate) = 0;
  virtual QCoro::Task<void> setPitch(double pitch) = 0;
  // Starts speaking; 1 when the engine accepted the utterance.
  virtual QCoro::Task<int> speak(QString text) = 0;
  virtual QCoro::Task<void> stop() = 0;

 signals:
  // The utterance ended by itself.
  void completed();
  // The utterance was stopped.
  void cancelled();
  // The engine failed while speaking.
  void failed(QString message);
};
