#pragma once

#include "models/course_quiz_stats.h"

#include <QString>

#include <optional>

// The review tab's rules for one course card: its statistics line, its due hint and whether a review can
// start. Texts in the current interface language.
namespace review_rules {

// part / whole in percent, rounded to the nearest whole number with halves up; 0 when whole is not
// positive.
int percentHalfUp(int part, int whole);

// `loading` while the statistics have no value (also when they failed); without an answer the number
// of questions and answers; with answers also the share of right ones.
QString statsLine(const std::optional<CourseQuizStats>& stats);

struct DueHint {
  QString text;
  // Shown in blue: something is due.
  bool highlighted = false;

  bool operator==(const DueHint&) const = default;
};

// `nothingDue` below one due point, else `dueToday(count)`.
DueHint dueHint(int dueCount);

// A review starts only with statistics at hand and at least one question.
bool canStart(const std::optional<CourseQuizStats>& stats);

}  // namespace review_rules
