#pragma once

#include "services/speech/whisper_model.h"

#include <QString>

#include <optional>

// The speech engines, in their stored order.
enum class SttEngine { appleAnalyzer, whisper, whisperCloud, onDevice };

namespace SttEngineX {

// The id an engine is stored under: its name.
QString id(SttEngine engine);

// "whisper", "onDevice" and the cloud ids ("whisperCloud", "whisperHttp", "whisperLargeV3") name their
// engines; anything else, also no value, reads as appleAnalyzer.
SttEngine fromId(const std::optional<QString>& id);

// The engine's short name on the recording screen: "Analyzer", "Whisper" (with " Base", " Small" or
// " Medium" when a model is given), "Cloud v3", or the interface language's `engineOnDevice`.
QString shortLabelFor(SttEngine engine, std::optional<WhisperModel> model = std::nullopt);

}  // namespace SttEngineX
