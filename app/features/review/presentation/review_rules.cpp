/*
 * Turns raw counts into the card's texts and flags, with the percentage shared by the quiz score.
 */
#include "features/review/presentation/review_rules.h"

#include "l10n/l10n.h"

namespace review_rules {

// For 1 of 8 this is (200 + 8) / 16 = 13, from 12.5; for 1 of 3 it is 203 / 6 = 33. The 64-bit
// product keeps large counts from overflowing.
int percentHalfUp(int part, int whole) {
  if (whole <= 0) return 0;
  // (part * 100 / whole + 1/2) rounded down, in integers: no floating-point tie can round a half down.
  return int((200 * qint64(part) + whole) / (2 * qint64(whole)));
}

QString statsLine(const std::optional<CourseQuizStats>& stats) {
  const AppLocalizations& t = l10n::tr();
  if (!stats) return t.loading();
  // Without attempts there is no share to show, so no accuracy of 0 percent appears.
  if (stats->attemptCount <= 0) return t.reviewStats(stats->itemCount, 0);
  return t.reviewStatsWithAccuracy(stats->itemCount, stats->attemptCount,
                                   percentHalfUp(stats->correctCount, stats->attemptCount));
}

DueHint dueHint(int dueCount) {
  const AppLocalizations& t = l10n::tr();
  if (dueCount < 1) return {t.nothingDue(), false};
  return {t.dueToday(dueCount), true};
}

bool canStart(const std::optional<CourseQuizStats>& stats) { return stats && stats->itemCount > 0; }

}  // namespace review_rules
