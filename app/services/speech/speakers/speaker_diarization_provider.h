#pragma once

// The speaker separation of this run: the platform's speaker audio, the CAM++ engine with the spectral
// engine as its fallback, and the two repositories.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "platform/speaker_audio/unavailable_speaker_audio.h"
#include "services/speech/speakers/speaker_diarization_service.h"

#include <memory>

std::shared_ptr<SpeakerDiarizationService> createSpeakerDiarizationService(rx::Ref& ref);

extern const rx::Provider<std::shared_ptr<SpeakerDiarizationService>> speakerDiarizationProvider;
