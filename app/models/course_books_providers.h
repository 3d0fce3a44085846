#pragma once

// The course materials as the screens read them, and the actions that change them.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "models/course_books_actions.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

extern const rx::Provider<std::shared_ptr<CourseBooksActions>> courseBooksActionsProvider;

// A course's materials, newest first (the materials of one import share their creation time).
extern const rx::Family<rx::FutureProvider<std::vector<CourseBook>>, qint64> courseBooksProvider;

// One material by its id, or nothing when there is no such row.
extern const rx::Family<rx::FutureProvider<std::optional<CourseBook>>, qint64> courseBookProvider;

// The ids of the materials ticked for a lecture.
extern const rx::Family<rx::FutureProvider<QSet<qint64>>, qint64> recordingMaterialIdsProvider;

// The busy text of a course's running import, set by the screen that runs it; nothing while idle.
extern const rx::Family<rx::StateProvider<std::optional<QString>>, qint64> courseBooksBusyProvider;
