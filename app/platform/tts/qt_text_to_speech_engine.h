#pragma once

// The text-to-speech port over Qt TextToSpeech. Without a named engine it takes speech-dispatcher where
// that serves, else flite: Qt 6.4's flite plug-in ends about half of all utterances early
// (docs/toolchain-notes.md), so it is only the fallback. Qt speaks at rates
// and pitches from -1 to 1 with 0 as normal; the card's values are mapped onto them on a doubling scale:
// the normal rate 0.48 (and the pitch 1.0) give 0, twice as fast (or high) gives 1, half gives -1.

#include "platform/tts/text_to_speech_engine.h"

#include <QString>

#include <memory>

class QTextToSpeech;

class QtTextToSpeechEngine final : public TextToSpeechEngine {
 public:
  // `engine` names a Qt plug-in ("flite"); empty takes "speechd" when it connects, else "flite", else
  // Qt's default.
  explicit QtTextToSpeechEngine(const QString& engine = {}, QObject* parent = nullptr);
  ~QtTextToSpeechEngine() override;

  QCoro::Task<void> setLanguage(QString tag) override;
  QCoro::Task<void> setSpeechRate(double rate) override;
  QCoro::Task<void> setPitch(double pitch) override;
  QCoro::Task<int> speak(QString text) override;
  QCoro::Task<void> stop() override;

  // The Qt plug-in that speaks ("speechd", "flite").
  QString engineName() const;

  // Qt's rate for a card rate, and Qt's pitch for a card pitch: monotonic, clamped to -1..1.
  static double qtRate(double rate);
  static double qtPitch(double pitch);

 private:
  std::unique_ptr<QTextToSpeech> speech_;
  bool speaking_ = false;
  bool stopping_ = false;
  // An utterance was handed to Qt and has not ended or been stopped. Only then does `stop()` reach the
  // plug-in: speech-dispatcher's stop cancels the speech of every client of the daemon (a screen
  // reader's too), not only this engine's.
  bool uttering_ = false;
};
