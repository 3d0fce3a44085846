#pragma once

#include <QString>

// The outcome of a connection test of the Whisper server: whether it answered, and the text to show.
struct WhisperProbeResult {
  bool ok = false;
  QString message;

  friend bool operator==(const WhisperProbeResult&, const WhisperProbeResult&) = default;
};
