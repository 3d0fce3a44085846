/*
 * Measures the length of an audio file with a player made by the injected factory, keeping one
 * asynchronous result per stored path, and registers that result as a reader of the stored audio
 * files.
 */
#include "features/courses/providers/audio_duration_provider.h"

#include "models/data_readers.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"

const rx::Family<rx::FutureProvider<int>, QString> audioDurationProvider(
    "audioDurationProvider", [](rx::Ref& ref, QString storedPath) -> QCoro::Task<int> {
      AudioPlaybackService::PlayerFactory factory = ref.read(audioPlayerFactoryProvider);
      QCoro::Task<int> probe = AudioPlaybackService::probeDurationSec(std::move(storedPath), std::move(factory));
      co_return co_await std::move(probe);
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// Initialised after the provider above because it comes later in the same source file, so the name
// it passes on already exists.
[[maybe_unused]] const bool audioDurationProviderReadersDeclared =
    DataReaders::declare({audioDurationProvider.name(),
                          {StoredData::audioFiles},
                          DataReaders::perAudioPath(audioDurationProvider)});
}  // namespace
