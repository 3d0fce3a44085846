#pragma once

#include <QString>

// One audio part of a recording as playback sees it: its stored audio path and its length.
struct PlaybackClip {
  QString path;
  qint64 durationMs = 0;

  friend bool operator==(const PlaybackClip&, const PlaybackClip&) = default;
};
