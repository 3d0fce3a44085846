/*
 * Runs each request through the engine in steps and folds the engine's signals into published
 * flags, which are emitted only when they change. A request number, compared after each setup
 * step, lets a newer call end an older one.
 */
#include "services/audio/summary_tts_service.h"

#include "core/text_trim.h"

SummaryTtsService::SummaryTtsService(std::unique_ptr<TextToSpeechEngine> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
  const auto ended = [this] { setSpeaking(false); };
  QObject::connect(engine_.get(), &TextToSpeechEngine::completed, this, ended);
  QObject::connect(engine_.get(), &TextToSpeechEngine::cancelled, this, ended);
  QObject::connect(engine_.get(), &TextToSpeechEngine::failed, this, ended);
  QObject::connect(engine_.get(), &TextToSpeechEngine::waitingChanged, this, [this] { publishWaiting(); });
  QObject::connect(engine_.get(), &TextToSpeechEngine::waitingForChanged, this, [this] { publishWaiting(); });
}

SummaryTtsService::~SummaryTtsService() = default;

QCoro::Task<void> SummaryTtsService::speak(QString language, QString text, double rate) {
  const QString trimmed = trimText(text);
  if (trimmed.isEmpty()) co_return;
  co_await stop();
  // Taken after `stop`, which raises the counter itself; a number taken before it would already be
  // outdated.
  const quint64 request = ++request_;
  if (!language.isEmpty()) co_await engine_->setLanguage(language);
  if (request != request_) co_return;
  co_await engine_->setSpeechRate(rate);
  if (request != request_) co_return;
  co_await engine_->setPitch(1.0);
  if (request != request_) co_return;
  // Set before the engine is awaited, because `waiting` reads false unless speaking is set.
  setSpeaking(true);
  const int answer = co_await engine_->speak(trimmed);
  // An overtaken request must not clear the flag that now belongs to a later one.
  if (answer != 1 && request == request_) setSpeaking(false);
}

QCoro::Task<void> SummaryTtsService::stop() {
  ++request_;
  setSpeaking(false);
  co_await engine_->stop();
}

QCoro::Task<void> SummaryTtsService::dispose() {
  co_await stop();
  // Set last, since `setSpeaking` ignores calls once disposed and the final false would be lost.
  disposed_ = true;
}

void SummaryTtsService::setSpeaking(bool speaking) {
  if (disposed_ || speaking_ == speaking) return;
  speaking_ = speaking;
  emit speakingChanged(speaking);
  // The waiting state depends on `speaking_`, so it may have changed too.
  publishWaiting();
}

void SummaryTtsService::publishWaiting() {
  if (disposed_) return;
  if (waitingForSound_ != waitingForSound()) {
    waitingForSound_ = waitingForSound();
    emit waitingForChanged();
  }
  if (waiting_ == waiting()) return;
  waiting_ = waiting();
  emit waitingChanged(waiting_);
}
