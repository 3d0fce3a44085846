#pragma once

#include <QString>

#include <optional>

// Sizes of the cloud Whisper model, stored by name.
enum class WhisperModel { base, small, medium };

namespace WhisperModelX {

// "base", "small" or "medium".
QString name(WhisperModel model);

// The model's name on screen, the same in every language: "Base", "Small" or "Medium".
QString displayName(WhisperModel model);

// A leading "openai_whisper-" is dropped and the rest lower-cased: "small" and "medium" name their
// models; anything else, also no value, reads as base.
WhisperModel fromId(const std::optional<QString>& id);

}  // namespace WhisperModelX
