#pragma once

// One audio window of a running recording handed to the cloud live engine: a complete WAV file of the
// window's audio, its place in the recording, and whether it ends an utterance. The end marker is the
// window without a path.

#include <QMetaType>
#include <QString>

#include <optional>

struct SttAudioWindow {
  std::optional<QString> path;
  qint64 startMs = 0;
  qint64 durationMs = 0;
  bool isFinal = false;

  static SttAudioWindow endMarker() { return {std::nullopt, 0, 0, true}; }

  friend bool operator==(const SttAudioWindow&, const SttAudioWindow&) = default;
};

Q_DECLARE_METATYPE(SttAudioWindow)
