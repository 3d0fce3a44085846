#pragma once

// Port to the system's text-to-speech engine. Rates and pitches are those of the summary card: a speech
// rate of 0.48 is the normal pace, a pitch of 1.0 the normal voice; an adaptor maps them onto its engine.
// No call makes the calling thread wait for the speech or sound system: the tasks finish without it.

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
  // Whether the engine has been waiting a while for the speech or sound system (a sound server that
  // hangs): a call or the start of an utterance is outstanding. What waits is carried out once it answers.
  virtual bool isWaiting() const { return false; }
  // While it waits: whether the sound system is what does not answer (else the speech service).
  virtual bool waitsForSoundSystem() const { return false; }

 signals:
  // The utterance ended by itself.
  void completed();
  // The utterance was stopped.
  void cancelled();
  // The engine failed while speaking.
  void failed(QString message);
  // The engine began or ended waiting for the speech or sound system.
  void waitingChanged(bool waiting);
  // What it waits for changed (`waitsForSoundSystem`).
  void waitingForChanged();
};
