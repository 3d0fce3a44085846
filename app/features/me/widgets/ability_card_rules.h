#pragma once

#include "data/schema/courses_table.h"

#include <QMap>
#include <QString>

#include <vector>

// One course of the ability card: its name, its exam readiness as a whole percentage (0 for a course
// the readiness map has no entry for) and the fill of its bar (percent / 100, within 0 and 1).
struct ReadinessRow {
  qint64 courseId = 0;
  QString name;
  int percent = 0;
  double fill = 0;

  bool operator==(const ReadinessRow&) const = default;
};

// The rows in the course list's order.
std::vector<ReadinessRow> readinessRows(const std::vector<Course>& courses, const QMap<qint64, int>& readiness);

// Which of the card's two buttons react: both need a course; explain is also off while it runs.
struct AbilityButtons {
  bool explain = false;
  bool reset = false;

  bool operator==(const AbilityButtons&) const = default;
};

AbilityButtons abilityButtons(bool hasCourses, bool explaining);
