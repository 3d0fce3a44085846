/*
 * Builds the parts of a course tile that need a rule: its line of text and its accent colour.
 */
#include "features/course_list/presentation/course_tile_rules.h"

#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"

#include <array>

QString courseTileLine(const std::vector<Recording>& lectures) {
  const AppLocalizations& t = l10n::tr();
  const int count = int(lectures.size());
  if (lectures.empty()) return t.lectureCount(count);
  return t.lectureCountLatest(count, l10n::displayText(lectures.front().title()));
}

QColor accentFor(int position) {
  static const std::array<QColor, 3> accents{QColor(0xFF00897B), QColor(0xFF1E3A8A), QColor(0xFF7B1FA2)};
  // With three colours, position 4 gives 1, the dark blue, and -1 gives -1 + 3 = 2, the purple.
  const int count = int(accents.size());
  // A negative position (none is expected) still picks a colour.
  return accents[std::size_t(((position % count) + count) % count)];
}
