/*
 * Keeps a tile's line current: a new course id swaps the subscription, and both that and each
 * notification recompute the line from a fresh read of the lectures.
 */
#include "features/course_list/presentation/course_tile_view_model.h"

#include "features/course_list/presentation/course_tile_rules.h"
#include "models/course_providers.h"

CourseTileViewModel::CourseTileViewModel(QObject* parent) : rx::ViewModel(parent) { update(); }

CourseTileViewModel::CourseTileViewModel(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent) {
  update();
}

void CourseTileViewModel::setCourseId(qint64 courseId) {
  if (courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  watch();
}

void CourseTileViewModel::watch() {
  stopListening();
  listen(courseLecturesProvider(courseId_), [this](const auto&) { update(); });
  // The listener is registered without an immediate call, so the first line for the new course is
  // computed here.
  update();
}

void CourseTileViewModel::update() {
  std::vector<Recording> lectures;
  if (courseId_ >= 0) {
    const rx::AsyncValue<std::vector<Recording>> value = read(courseLecturesProvider(courseId_));
    // An error counts as no lectures even when an older value is present.
    if (value.hasValue() && !value.hasError()) lectures = value.value();
  }
  const QString line = courseTileLine(lectures);
  if (line == line_) return;
  line_ = line;
  emit lineChanged();
}
