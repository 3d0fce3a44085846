#pragma once

#include <QString>

// One finished piece of a whole-recording transcription; times in milliseconds from the recording's start.
struct TranscriptPiece {
  QString text;
  qint64 startMs = 0;
  qint64 endMs = 0;

  friend bool operator==(const TranscriptPiece&, const TranscriptPiece&) = default;
};
