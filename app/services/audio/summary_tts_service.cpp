#include "services/audio/summary_tts_service.h"

#include "core/text_trim.h"

SummaryTtsService::SummaryTtsService(std::unique_ptr<TextToSpeechEngine> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {
  const auto ended = [this] { setSpeaking(false); };
  QObject::connect(engine_.get(), &TextToSpeechEngine::completed, this, ended);
  QObject::connect(engine_.get(), &TextToSpeechEngine::cancelled, this, ended);
  QObject::connect(engine_.get(), &TextToSpeechEngine::failed, this, ended);
}

SummaryTtsService::~SummaryTtsService() = default;

QCoro::Task<void> SummaryTtsService::speak(QString language, QString text, double rate) {
  const QString trimmed = trimText(text);
  if (trimmed.isEmpty()) co_return;
  co_await stop();
  if (!language.isEmpty()) co_await engine_->setLanguage(language);
  co_await engine_->setSpeechRate(rate);
  co_await engine_->setPitch(1.0);
  setSpeaking(true);
  const int answer = co_await engine_->speak(trimmed);
  if (answer != 1) setSpeaking(false);
}

QCoro::Task<void> SummaryTtsService::stop() {
  setSpeaking(false);
  co_await engine_->stop();
}

QCoro::Task<void> SummaryTtsService::dispose() {
  co_await stop();
  disposed_ = true;
}

void SummaryTtsService::setSpeaking(bool speaking) {
  if (disposed_ || speaking_ == speaking) return;
  speaking_ = speaking;
  emit speakingChanged(speaking);
}
