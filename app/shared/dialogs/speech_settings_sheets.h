#pragma once

#include "services/speech/stt_engine.h"
#include "services/speech/whisper_model.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>

#include <optional>

// The four speech settings sheets, each opened over the caller's view with its dialog port. The engine,
// Whisper-model and segment-length sheets can be dismissed (Escape, a tap outside), which answers
// nothing; the caller then keeps its old value.

// The engine chosen from those this platform runs (the current one checked); the caller stores it.
QCoro::Task<std::optional<SttEngine>> showSttEngineSheet(const ViewContext& context, SttEngine current);

// The on-device speech model of the stored speech language, with its download. The sheet closes only
// through its own close button, which a running download hides (cancel first); closing it cancels a
// download still running. Opens nothing when the caller's view is gone after the language was read.
QCoro::Task<void> showSpeechModelSheet(const ViewContext& context);

// The Whisper model activated in the sheet, which stores it and the engine "whisper" itself.
QCoro::Task<std::optional<WhisperModel>> showWhisperModelSheet(const ViewContext& context, WhisperModel current);

// The segment length chosen (80, 120 or 200 characters); the caller stores it.
QCoro::Task<std::optional<int>> showPauseSettingSheet(const ViewContext& context, int current);

// The sheets' QML files below the module's root.
namespace speech_sheet_files {
inline constexpr auto kEngine = "shared/dialogs/SttEngineSheet.qml";
inline constexpr auto kSpeechModel = "shared/dialogs/SpeechModelSheet.qml";
inline constexpr auto kWhisperModel = "shared/dialogs/WhisperModelSheet.qml";
inline constexpr auto kSegmentLength = "shared/dialogs/PauseSettingSheet.qml";
}  // namespace speech_sheet_files
