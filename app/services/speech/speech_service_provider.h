#pragma once

// The speech service of this run, built on first read; the engine is read from the preference store
// at each initialize().

#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "services/speech/speech_service.h"
#include "services/speech/transcription_settings.h"

#include <memory>

inline const rx::Provider<std::shared_ptr<SpeechService>> speechServiceProvider(
    "speechServiceProvider", [](rx::Ref& ref) {
      const std::shared_ptr<PreferenceStore> store = ref.read(preferenceStoreProvider);
      SpeechService::Options options;
      options.loadEngine = [store] { return TranscriptionSettings::loadEngine(*store); };
      return std::make_shared<SpeechService>(std::move(options));
    });
