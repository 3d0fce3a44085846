/*
 * Feeds the course list into a row model and opens the scope sheet for a chosen course. Both
 * constructors go through the same start step, which subscribes once; later changes of the list
 * then reach the rows through that listener.
 */
#include "features/review/presentation/review_view_model.h"

#include "models/course_providers.h"
#include "shared/dialogs/quiz_scope_sheet.h"

#include <QVariantMap>

ReviewViewModel::ReviewViewModel(QObject* parent)
    : ScreenViewModel(parent), courses_({QStringLiteral("courseId"), QStringLiteral("name")}) {
  start();
}

ReviewViewModel::ReviewViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), courses_({QStringLiteral("courseId"), QStringLiteral("name")}) {
  start();
}

void ReviewViewModel::start() {
  // Keyed by course, so that the cards of unchanged courses (and their own view models) stay.
  courses_.setRowKey(QStringLiteral("courseId"));
  // Firing immediately hands over the provider's present state at once, so the rows need not wait
  // for its next change.
  listen(
      coursesListProvider,
      [this](const rx::AsyncValue<std::vector<Course>>& value) {
        courses_.show(value, [](const Course& course) {
          return QVariantMap{{QStringLiteral("courseId"), course.id()}, {QStringLiteral("name"), course.name()}};
        });
      },
      {.fireImmediately = true});
}

void ReviewViewModel::startReview(qint64 courseId) { runFlow(showQuizScopeSheet(context(), courseId)); }
