#pragma once

#include <QString>

// One timed piece of a transcription answer; times in milliseconds from the start of the sent file.
struct HttpWhisperSegment {
  QString text;
  qint64 startMs = 0;
  qint64 endMs = 0;

  friend bool operator==(const HttpWhisperSegment&, const HttpWhisperSegment&) = default;
};
