#include "features/today/presentation/today_view_model.h"

#include "core/router/routes.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"

#include <QVariantMap>

TodayViewModel::TodayViewModel(QObject* parent) : ScreenViewModel(parent) { start(); }

TodayViewModel::TodayViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  start();
}

void TodayViewModel::start() {
  listen(coursesListProvider, [this](const auto&) { recompute(); });
  listen(todayDueProvider, [this](const auto&) { recompute(); });
  recompute();
}

void TodayViewModel::recompute() {
  const rx::AsyncValue<std::vector<Course>> courses = read(coursesListProvider);
  const rx::AsyncValue<QMap<qint64, int>> due = read(todayDueProvider);
  // The due counts only decorate the page: before they first arrive and when they failed they count as
  // none; a reload keeps the counts shown until the new ones arrive.
  const QMap<qint64, int> dueMap = due.hasValue() && !due.hasError() ? due.value() : QMap<qint64, int>();

  // A reload keeps the courses shown; only a list that never arrived counts as loading.
  loading_ = !courses.hasValue() && !courses.hasError();
  error_ = courses.hasError() ? courses.errorMessage() : QString();
  const std::vector<Course> none;
  content_ = todayContent(courses.hasValue() && !courses.hasError() ? courses.value() : none, dueMap);
  emit contentChanged();
}

QVariantList TodayViewModel::recentCourses() const {
  QVariantList rows;
  for (const TodayRecentCourse& course : content_.recentCourses) {
    rows.append(QVariantMap{{QStringLiteral("id"), course.id},
                            {QStringLiteral("name"), course.name},
                            {QStringLiteral("subtitle"), course.subtitle}});
  }
  return rows;
}

void TodayViewModel::openReview() { context()->nav()->go(routes::review()); }

void TodayViewModel::openCourses() { context()->nav()->go(routes::lectures()); }

void TodayViewModel::openCourse(qint64 courseId) { context()->nav()->push(routes::course(courseId)); }

void TodayViewModel::refresh() {
  container().invalidate(coursesListProvider);
  container().invalidate(todayDueProvider);
}
