#pragma once

#include "data/schema/recordings_table.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The course hub's rules: the lecture rows' duration and subtitle, the app bar's lines, when the quiz
// figure reacts, and the merge controls of the lecture block. Texts in the current interface language.
namespace course_hub {

// Seconds as "m:ss" under an hour ("4:05") and "h:mm:ss" from an hour on ("1:02:05"); negative counts
// as 0.
QString formatDuration(qint64 seconds);

// The probed length of the audio file when it is at least a second, else the stored duration.
qint64 durationSeconds(int probedSeconds, qint64 storedSeconds);

// A point in time in local time as "M/d HH:mm", in ASCII digits in every language.
QString shortDateTime(const QDateTime& time);

// A lecture row's subtitle: its creation time as shortDateTime, "  ·  " and the duration.
QString lectureSubtitle(const QDateTime& createdAt, qint64 seconds);

// The course's name, or `course` when no course has the hub's id.
QString title(const std::optional<QString>& courseName);

// The newest lecture's title once the lectures are loaded (newest first); empty otherwise.
QString subtitle(const std::optional<std::vector<Recording>>& lectures);

// The quiz figure opens the scope sheet from one question on.
bool quizFigureTappable(int questionCount);

// The header's merge button exists from two lectures on.
bool mergeToggleShown(int lectureCount);

// The header's merge button reads `merge` outside select mode and `cancel` in it.
QString mergeToggleLabel(bool selectMode);

// "Merge selected (n)" works from two selected lectures on while no merge runs.
bool mergeSelectedEnabled(int selectedCount, bool merging);

// The selected lectures that are still listed, in list order; ids selected earlier but gone since are
// left out.
QList<qint64> selectedInListOrder(const std::vector<Recording>& lectures, const QSet<qint64>& selected);

}  // namespace course_hub
