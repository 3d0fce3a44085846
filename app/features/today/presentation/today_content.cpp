#include "features/today/presentation/today_content.h"

#include "l10n/l10n.h"

#include <algorithm>

TodayContent todayContent(const std::vector<Course>& courses, const QMap<qint64, int>& dueMap) {
  const AppLocalizations& t = l10n::tr();
  TodayContent content;
  // Every course counts, also those beyond the recent ones and those the due map knows but the list
  // does not (yet).
  for (const int due : dueMap) content.totalDue += due;
  content.reviewTitle = content.totalDue < 1 ? t.todayReview() : t.todayReviewCount(content.totalDue);
  content.coursesSubtitle = courses.empty() ? t.addFirstCourse() : t.courseCount(int(courses.size()));

  const std::size_t shown = std::min(courses.size(), std::size_t(kTodayRecentCourses));
  content.recentCourses.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    const Course& course = courses[i];
    const int due = dueMap.value(course.id(), 0);
    content.recentCourses.push_back(
        {course.id(), course.name(), due < 1 ? t.openCourseHub() : t.dueForReview(due)});
  }
  return content;
}
