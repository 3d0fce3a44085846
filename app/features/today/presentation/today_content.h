#pragma once

#include "data/schema/courses_table.h"

#include <QMap>
#include <QString>

#include <vector>

// What the today page shows with the course list at hand: the review tile's title (with the number of
// points due across all courses), the courses tile's subtitle and the newest courses with their own
// due counts.
struct TodayRecentCourse {
  qint64 id = 0;
  QString name;
  QString subtitle;  // openCourseHub, or dueForReview with the course's count

  bool operator==(const TodayRecentCourse&) const = default;
};

struct TodayContent {
  int totalDue = 0;
  QString reviewTitle;
  QString coursesSubtitle;
  // The first (newest) courses of the list, at most kTodayRecentCourses; empty without courses.
  std::vector<TodayRecentCourse> recentCourses;
};

inline constexpr int kTodayRecentCourses = 5;

// `courses` newest first; `dueMap` course id to the number of its points due now (a course missing from
// it has none). Texts in the current interface language.
TodayContent todayContent(const std::vector<Course>& courses, const QMap<qint64, int>& dueMap);
