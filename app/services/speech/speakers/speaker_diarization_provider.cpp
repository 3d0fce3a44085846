/*
 * Builds the diarization service: a composite embedding made of the Sherpa engine and the spectral
 * engine, the audio port, and the transcript and recording repositories, all handed over as shared
 * pointers.
 */
#include "services/speech/speakers/speaker_diarization_provider.h"

#include "platform/platform_providers.h"
#include "services/speech/models/speaker_model_file.h"

std::shared_ptr<SpeakerDiarizationService> createSpeakerDiarizationService(rx::Ref& ref) {
  SherpaSpeakerEmbeddingOptions options;
  // Loaded from the preferences before the engine is made, since the engine takes its options at
  // construction.
  options.source = SpeakerModelFile::loadSource(*ref.read(preferenceStoreProvider));
  auto embedding = std::make_shared<CompositeSpeakerEmbedding>(std::make_shared<SherpaSpeakerEmbedding>(options),
                                                               std::make_shared<SpectralSpeakerEmbedding>());
  return std::make_shared<SpeakerDiarizationService>(std::move(embedding), std::make_shared<UnavailableSpeakerAudio>(),
                                                     ref.watch(transcriptRepositoryProvider),
                                                     ref.watch(recordingRepositoryProvider));
}

const rx::Provider<std::shared_ptr<SpeakerDiarizationService>> speakerDiarizationProvider(
    "speakerDiarizationProvider", [](rx::Ref& ref) { return createSpeakerDiarizationService(ref); });
