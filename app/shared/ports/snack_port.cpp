/*
 * Sums a reading time over the text's characters and clamps it between a lower and an upper bound.
 */
#include "shared/ports/snack_port.h"

#include <QList>

#include <algorithm>

namespace {

bool ideographic(char32_t c) {
  switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
      return true;
    default:
      return false;
  }
}

}  // namespace

int snackDisplayMs(SnackDuration duration, const QString& text, bool hasAction) {
  constexpr int kWithActionMs = 10000;
  const int timed = snackDurationMs(duration);
  // Returned before the action minimum applies, which would otherwise put a time limit on it.
  if (timed == 0) return 0;
  const int least = hasAction ? std::max(timed, kWithActionMs) : timed;
  constexpr int kLatinMs = 60;
  constexpr int kIdeographMs = 150;
  constexpr int kLongestMs = 15000;
  qint64 reading = 0;
  for (const char32_t c : text.toUcs4()) reading += ideographic(c) ? kIdeographMs : kLatinMs;
  // For a standard snack without action, 10 Latin characters (600) give 4000 and 100 give 6000.
  return static_cast<int>(std::clamp<qint64>(reading, least, std::max(least, kLongestMs)));
}
