/*
 * Stateless functions that turn course data into the texts and on/off decisions of the course hub.
 * CourseHubViewModel calls them for its lecture rows and its properties.
 */
#include "features/courses/presentation/course_hub_rules.h"

#include "l10n/l10n.h"

#include <algorithm>

namespace course_hub {

QString formatDuration(qint64 seconds) {
  const qint64 total = std::max<qint64>(0, seconds);
  const qint64 hours = total / 3600;
  // The whole count of minutes, not yet the part within the hour: 3725 seconds give 62, shown as
  // is under an hour and as 62 % 60 = 2 in "1:02:05".
  const qint64 minutes = total / 60;
  const QLatin1Char zero('0');
  if (hours == 0) return QStringLiteral("%1:%2").arg(minutes).arg(total % 60, 2, 10, zero);
  return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes % 60, 2, 10, zero).arg(total % 60, 2, 10, zero);
}

qint64 durationSeconds(int probedSeconds, qint64 storedSeconds) {
  return probedSeconds >= 1 ? probedSeconds : storedSeconds;
}

QString shortDateTime(const QDateTime& time) {
  // Converted before the parts are read, so that day and hour both follow the local zone; 7 March,
  // 09:05 local gives "3/7 09:05".
  const QDateTime local = time.toLocalTime();
  const QLatin1Char zero('0');
  // QString::arg writes ASCII digits whatever the interface language.
  return QStringLiteral("%1/%2 %3:%4")
      .arg(local.date().month())
      .arg(local.date().day())
      .arg(local.time().hour(), 2, 10, zero)
      .arg(local.time().minute(), 2, 10, zero);
}

QString lectureSubtitle(const QDateTime& createdAt, qint64 seconds) {
  return shortDateTime(createdAt) + QStringLiteral("  ·  ") + formatDuration(seconds);
}

QString title(const std::optional<QString>& courseName) {
  return courseName ? *courseName : l10n::tr().course();
}

QString subtitle(const std::optional<std::vector<Recording>>& lectures) {
  if (!lectures || lectures->empty()) return {};
  return lectures->front().title();
}

bool quizFigureTappable(int questionCount) { return questionCount >= 1; }

bool mergeToggleShown(int lectureCount) { return lectureCount > 1; }

QString mergeToggleLabel(bool selectMode) { return selectMode ? l10n::tr().cancel() : l10n::tr().merge(); }

bool mergeSelectedEnabled(int selectedCount, bool merging) { return selectedCount >= 2 && !merging; }

QList<qint64> selectedInListOrder(const std::vector<Recording>& lectures, const QSet<qint64>& selected) {
  QList<qint64> ids;
  // Walks the list because a QSet has no dependable order: lectures 7, 5, 3 with {3, 9, 7}
  // selected give 7, 3.
  for (const Recording& lecture : lectures) {
    if (selected.contains(lecture.id()) && !ids.contains(lecture.id())) ids.append(lecture.id());
  }
  return ids;
}

}  // namespace course_hub
