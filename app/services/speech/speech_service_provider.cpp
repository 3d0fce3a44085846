/*
 * Wires the speech service to the preference store. The engine loader and both factories capture
 * the store by shared pointer, so it lives as long as they do. The factories run only when
 * SttProviders::create() is called, which SpeechService does in initialize(), so a changed setting
 * takes effect there and not in a provider already built.
 */
#include "services/speech/speech_service_provider.h"

#include "platform/platform_providers.h"
#include "services/speech/cloud/cloud_whisper_speech_provider.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/models/live_stt_settling.h"
#include "services/speech/transcription_settings.h"

SttProviders applicationSttProviders(std::shared_ptr<PreferenceStore> store,
                                     std::shared_ptr<LiveSttSettlingGate> settled) {
  return SttProviders(
      [store, settled]() -> std::shared_ptr<SpeechProvider> {
        WorkerBackendFactory::Options backends;
        // Dereferences the captured store at build time, so `store` must not be null even though
        // the wiring itself would not notice.
        backends.model.sources = LiveSttModelSources::load(*store);
        backends.model.settled = settled;
        backends.store = store;
        LiveSttSpeechProvider::Options provider;
        provider.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
        return LiveSttSpeechProvider::create(std::move(provider));
      },
      [store]() -> std::shared_ptr<CloudSpeechProvider> {
        CloudWhisperSpeechProvider::Options cloud;
        cloud.store = store;
        return CloudWhisperSpeechProvider::create(std::move(cloud));
      });
}

std::shared_ptr<SpeechService> createSpeechService(rx::Ref& ref) {
  const std::shared_ptr<PreferenceStore> store = ref.read(preferenceStoreProvider);
  SpeechService::Options options;
  options.loadEngine = [store] { return TranscriptionSettings::loadEngine(*store); };
  // initialProvider stays unset, which makes the SpeechService constructor fall back to
  // LocalSpeechProvider.
  options.providers = applicationSttProviders(store, ref.read(liveSttSettlingProvider));
  return std::make_shared<SpeechService>(std::move(options));
}

const rx::Provider<std::shared_ptr<SpeechService>> speechServiceProvider(
    "speechServiceProvider", [](rx::Ref& ref) { return createSpeechService(ref); });
