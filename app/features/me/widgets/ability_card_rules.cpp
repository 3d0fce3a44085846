/*
 * Turns courses and their readiness percentages into card rows, and the card's state into the
 * buttons that react.
 */
#include "features/me/widgets/ability_card_rules.h"

#include <algorithm>

std::vector<ReadinessRow> readinessRows(const std::vector<Course>& courses, const QMap<qint64, int>& readiness) {
  std::vector<ReadinessRow> rows;
  rows.reserve(courses.size());
  for (const Course& course : courses) {
    const int percent = readiness.value(course.id(), 0);
    // The percentage is kept as given and only the fill is clamped: 120 gives percent 120, fill
    // 1.0.
    rows.push_back({.courseId = course.id(),
                    .name = course.name(),
                    .percent = percent,
                    .fill = std::clamp(percent / 100.0, 0.0, 1.0)});
  }
  return rows;
}

AbilityButtons abilityButtons(bool hasCourses, bool explaining) {
  return {.explain = hasCourses && !explaining, .reset = hasCourses};
}
