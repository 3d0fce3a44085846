#pragma once

#include <QString>

#include "services/ai/lecture_summary_result.h"

// The longest text the summary keeps in one field: sentences up to its limit, each numbered so that no
// two lines of a long list look alike.
inline QString longestSummaryText() {
  QString text;
  for (int i = 0; text.size() < LectureSummaryResult::kMaxTextLength; ++i) {
    text += QStringLiteral("Entropy grows in an isolated system, step %1. ").arg(i);
  }
  text.truncate(LectureSummaryResult::kMaxTextLength);
  return text;
}
