#pragma once

#include <QString>

// The two on-device model sets for live transcription: SenseVoice for Chinese, Japanese and Korean,
// Whisper base for every other language. The order (and so each member's index) is fixed.
enum class LiveSttEngine {
  senseVoice = 0,
  whisperBase = 1,
};

// "senseVoice" or "whisperBase".
QString liveSttEngineName(LiveSttEngine engine);

// "LiveSttEngine." followed by the member's name.
QString toString(LiveSttEngine engine);
