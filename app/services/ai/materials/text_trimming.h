#pragma once

#include <QString>
#include <QStringView>

// Trimming as material texts and prompts need it: white space (QChar::isSpace, which covers the
// Unicode White_Space set) and the byte-order mark U+FEFF go from both ends. QString::trimmed() keeps
// a leading byte-order mark, which a decoded text file may carry.
namespace text_trimming {

inline bool isTrimmable(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

inline QStringView trimmedView(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimmable(text[begin])) ++begin;
  while (end > begin && isTrimmable(text[end - 1])) --end;
  return text.sliced(begin, end - begin);
}

inline QString trimmed(QStringView text) { return trimmedView(text).toString(); }

}  // namespace text_trimming
