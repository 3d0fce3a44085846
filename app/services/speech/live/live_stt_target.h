#pragma once

#include "live_stt/live_stt_engine.h"

#include <QString>

// What the on-device recogniser runs for one speech language: the model set, the recogniser's language
// code (empty lets the model detect it) and whether results are converted to Traditional Chinese.
struct LiveSttTarget {
  LiveSttEngine engine = LiveSttEngine::whisperBase;
  QString language;
  bool needsTraditional = false;

  // From a speech-language code such as "zh-TW", "en-US" or "auto".
  static LiveSttTarget forLanguage(const QString& speechCode);

  friend bool operator==(const LiveSttTarget&, const LiveSttTarget&) = default;
};
