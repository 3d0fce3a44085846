#pragma once

#include "live_stt/live_stt_engine.h"

#include <QString>

#include <vector>

// Full paths of one complete on-device model set, as the recogniser worker is started with them. The
// two model fields that the engine does not use are empty.
struct LiveSttPaths {
  LiveSttEngine engine = LiveSttEngine::whisperBase;
  QString tokens;
  QString vad;
  QString senseVoiceModel;
  QString whisperEncoder;
  QString whisperDecoder;
  // The files lie in a model root that other accounts can write: whoever loads them (the worker, at its
  // start and at each change of language) first checks each one against the rule of model_file_trust.h
  // and loads none when one fails it.
  bool onlyTrusted = false;

  // The paths of the engine's set inside `folder`.
  static LiveSttPaths inFolder(LiveSttEngine engine, const QString& folder);
  // The set's files that are not empty paths: the recogniser's files and the voice detector.
  std::vector<QString> files() const;

  friend bool operator==(const LiveSttPaths&, const LiveSttPaths&) = default;
};
