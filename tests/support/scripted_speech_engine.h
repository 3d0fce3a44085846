#pragma once

#include "platform/tts/text_to_speech_engine.h"

#include <QStringList>

#include <memory>

namespace test_support {

// A text-to-speech engine that writes each call into a shared list ("language zh-TW", "rate 0.48",
// "pitch 1", "speak <text>", "stop") and accepts an utterance with `answer`; `setWaiting` plays an engine
// that begins or ends waiting for the sound system (or, after `setWaitingForSound(false)`, the speech
// service).
class ScriptedSpeechEngine final : public TextToSpeechEngine {
 public:
  explicit ScriptedSpeechEngine(std::shared_ptr<QStringList> calls) : calls_(std::move(calls)) {}

  int answer = 1;

  QCoro::Task<void> setLanguage(QString tag) override {
    calls_->append("language " + tag);
    co_return;
  }
  QCoro::Task<void> setSpeechRate(double rate) override {
    calls_->append("rate " + QString::number(rate));
    co_return;
  }
  QCoro::Task<void> setPitch(double pitch) override {
    calls_->append("pitch " + QString::number(pitch));
    co_return;
  }
  QCoro::Task<int> speak(QString text) override {
    calls_->append("speak " + text);
    co_return answer;
  }
  QCoro::Task<void> stop() override {
    calls_->append("stop");
    co_return;
  }
  bool isWaiting() const override { return waiting_; }
  bool waitsForSoundSystem() const override { return waiting_ && forSound_; }

  void setWaiting(bool waiting) {
    if (waiting_ == waiting) return;
    waiting_ = waiting;
    emit waitingChanged(waiting);
  }
  // Whether what it waits for is the sound system (else the speech service).
  void setWaitingForSound(bool forSound) {
    if (forSound_ == forSound) return;
    forSound_ = forSound;
    emit waitingForChanged();
  }

 private:
  std::shared_ptr<QStringList> calls_;
  bool waiting_ = false;
  bool forSound_ = true;
};

}  // namespace test_support
