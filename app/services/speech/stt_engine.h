#pragma once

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

}  // namespace SttEngineX
