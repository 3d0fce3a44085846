#pragma once

#include <QString>

// The text of one speech segment and the segment's start in milliseconds from the recording's start.
struct LiveSttResult {
  QString text;
  qint64 startMs = 0;

  friend bool operator==(const LiveSttResult&, const LiveSttResult&) = default;
};
