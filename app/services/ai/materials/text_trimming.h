#pragma once

#include "core/text_trim.h"

#include <QStringView>

// Trimming through a view, for the material texts, where a trimmed copy of a large body would only be
// clipped or tested for emptiness. What goes from both ends is what trimText removes (isTrimSpace: the
// Unicode white space and the byte-order mark a decoded text file may carry).
namespace text_trimming {

inline QStringView trimmedView(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimSpace(text[begin])) ++begin;
  while (end > begin && isTrimSpace(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

}  // namespace text_trimming
