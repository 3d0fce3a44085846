/*
 * Builds the playback and speech services over their back ends and ties their end to the
 * provider's. Each service's create function registers a callback on the ref that shares ownership
 * of the service and starts its asynchronous dispose. The player factory registers none, since it
 * hands its players over and keeps none.
 */
#include "services/audio/playback_providers.h"

#include "platform/tts/qt_text_to_speech_engine.h"
#include "platform/player/audio_playback_backend.h"

namespace {

// Each disposal holds its service until it has finished.
QCoro::Task<void> disposePlayback(std::shared_ptr<AudioPlaybackService> service) { co_await service->dispose(); }
QCoro::Task<void> disposeSpeech(std::shared_ptr<SummaryTtsService> service) { co_await service->dispose(); }

}  // namespace

std::shared_ptr<AudioPlaybackService> createAudioPlaybackService(rx::Ref& ref) {
  auto service = std::make_shared<AudioPlaybackService>(AudioPlaybackBackend::createPlayer());
  // Nothing awaits the returned task; the coroutine's by-value parameter keeps the service alive
  // while its dispose is suspended, even after this callback is gone.
  ref.onDispose([service] { disposePlayback(service); });
  return service;
}

AudioPlaybackService::PlayerFactory createAudioPlayerFactory() {
  return [] { return AudioPlaybackBackend::createSilentPlayer(); };
}

std::shared_ptr<SummaryTtsService> createSummaryTtsService(rx::Ref& ref) {
  auto service = std::make_shared<SummaryTtsService>(std::make_unique<QtTextToSpeechEngine>());
  ref.onDispose([service] { disposeSpeech(service); });
  return service;
}

const rx::Provider<AudioPlaybackService::PlayerFactory> audioPlayerFactoryProvider(
    "audioPlayerFactoryProvider", [](rx::Ref&) { return createAudioPlayerFactory(); });

const rx::Provider<std::shared_ptr<AudioPlaybackService>> audioPlaybackServiceProvider(
    "audioPlaybackServiceProvider", [](rx::Ref& ref) { return createAudioPlaybackService(ref); });

const rx::Provider<std::shared_ptr<SummaryTtsService>> summaryTtsServiceProvider(
    "summaryTtsServiceProvider", [](rx::Ref& ref) { return createSummaryTtsService(ref); });
