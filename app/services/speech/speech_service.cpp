/*
 * Keeps one current provider and routes the listening calls to it. Calls that need a provider go
 * through provider(), which fills an empty slot on demand; the attach, prompt and capture methods
 * look at the slot itself and do nothing while it is empty. initialize() exchanges the slot's
 * content, so later calls reach the replacement.
 */
#include "services/speech/speech_service.h"

#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/local_speech_provider.h"

SpeechService::SpeechService(Options options) : options_(std::move(options)) {
  if (!options_.initialProvider) options_.initialProvider = [] { return LocalSpeechProvider::create(); };
}

std::shared_ptr<SpeechProvider> SpeechService::provider() {
  if (!provider_) provider_ = options_.initialProvider();
  return provider_;
}

QCoro::Task<void> SpeechService::initialize(QString language) {
  const SttEngine engine = options_.loadEngine ? options_.loadEngine() : SttEngine::onDevice;
  // Built before the old provider is disposed, so a factory that throws leaves the current one in
  // place and in use.
  std::shared_ptr<SpeechProvider> next = options_.providers.create(engine);
  // The local copy keeps the old provider alive across the await. If dispose() throws, provider_
  // still holds the old one and `next` is dropped.
  if (const std::shared_ptr<SpeechProvider> previous = provider_) {
    QCoro::Task<void> disposing = previous->dispose();
    co_await std::move(disposing);
  }
  provider_ = next;
  QCoro::Task<void> initializing = next->initialize(std::move(language));
  co_await std::move(initializing);
}

std::shared_ptr<TranscriptStream> SpeechService::startListening() { return provider()->startListening(); }

QCoro::Task<void> SpeechService::pauseListening() { return provider()->pauseListening(); }

QCoro::Task<void> SpeechService::resumeListening() { return provider()->resumeListening(); }

QCoro::Task<QString> SpeechService::stopListening() {
  const std::shared_ptr<SpeechProvider> current = provider();
  co_await current->stopListening();
  co_return QString();
}

QCoro::Task<void> SpeechService::setLanguage(QString language) { return provider()->setLanguage(std::move(language)); }

void SpeechService::attachPcm(const PcmSignal& pcm, qint64 startByteOffset) {
  // Uses provider_, not provider(), so no provider is built merely to be offered audio; the cast
  // of an empty pointer gives an empty pointer.
  if (const auto onDevice = std::dynamic_pointer_cast<LiveSttSpeechProvider>(provider_)) {
    onDevice->attachPcm(pcm, startByteOffset);
  }
}

void SpeechService::attachSttChunks(const SignalStream<SttAudioWindow>& windows) {
  if (const auto cloud = std::dynamic_pointer_cast<CloudSpeechProvider>(provider_)) cloud->attachChunks(windows);
}

void SpeechService::setLecturePrompt(QString courseName, QStringList terms) {
  if (const auto cloud = std::dynamic_pointer_cast<CloudSpeechProvider>(provider_)) {
    cloud->setLecturePrompt(std::move(courseName), std::move(terms));
  }
}

bool SpeechService::usesCloudCapture() { return std::dynamic_pointer_cast<CloudSpeechProvider>(provider_) != nullptr; }
