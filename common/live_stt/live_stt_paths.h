#pragma once

#include "live_stt/live_stt_engine.h"

#include <QString>

// Full paths of one complete on-device model set, as the recogniser worker is started with them. The
// two model fields that the engine does not use are empty.
struct LiveSttPaths {
  LiveSttEngine engine = LiveSttEngine::whisperBase;
  QString tokens;
  QString vad;
  QString senseVoiceModel;
  QString whisperEncoder;
  QString whisperDecoder;

  // The paths of the engine's set inside `folder`.
  static LiveSttPaths inFolder(LiveSttEngine engine, const QString& folder);

  friend bool operator==(const LiveSttPaths&, const LiveSttPaths&) = default;
};
