/*
 * Keeps one card's texts and flags in step with two per-course providers. Changing the course
 * swaps the listeners, and each notification leads to the same recomputation, which reads both
 * providers afresh and signals only a visible change.
 */
#include "features/review/presentation/review_course_card_view_model.h"

#include "features/review/presentation/review_rules.h"
#include "models/quiz_providers.h"

// With the initial id of -1 no provider is read, so the card starts with the loading line, no due
// points and no start.
ReviewCourseCardViewModel::ReviewCourseCardViewModel(QObject* parent) : rx::ViewModel(parent) { update(); }

ReviewCourseCardViewModel::ReviewCourseCardViewModel(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent) {
  update();
}

void ReviewCourseCardViewModel::setCourseId(qint64 courseId) {
  if (courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  watch();
}

void ReviewCourseCardViewModel::watch() {
  // Drops the previous course's listeners first; otherwise they would pile up and keep triggering
  // updates for a course no longer shown.
  stopListening();
  listen(courseQuizStatsProvider(courseId_), [this](const auto&) { update(); });
  listen(courseDueCountProvider(courseId_), [this](const auto&) { update(); });
  update();
}

void ReviewCourseCardViewModel::update() {
  std::optional<CourseQuizStats> stats;
  int due = 0;
  if (courseId_ >= 0) {
    // A reload keeps the last value, so the card's numbers stay until the new ones arrive.
    const rx::AsyncValue<CourseQuizStats> statsValue = read(courseQuizStatsProvider(courseId_));
    // A value kept beside an error is not used: the line goes back to loading and the start is
    // disabled.
    if (statsValue.hasValue() && !statsValue.hasError()) stats = statsValue.value();
    const rx::AsyncValue<int> dueValue = read(courseDueCountProvider(courseId_));
    if (dueValue.hasValue() && !dueValue.hasError()) due = dueValue.value();
  }
  const review_rules::DueHint hint = review_rules::dueHint(due);
  const QString line = review_rules::statsLine(stats);
  const bool canStart = review_rules::canStart(stats);
  if (line == statsLine_ && hint.text == dueText_ && hint.highlighted == dueHighlighted_ && canStart == canStart_) return;
  statsLine_ = line;
  dueText_ = hint.text;
  dueHighlighted_ = hint.highlighted;
  canStart_ = canStart;
  emit cardChanged();
}
