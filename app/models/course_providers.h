#pragma once

// The courses and their lectures as the screens read them; CourseActions (models/) changes them.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "models/course_actions.h"
#include "models/lecture_course_name.h"

#include <QMap>

#include <memory>
#include <optional>
#include <vector>

// Every course, newest first; answers only once the one-time seeding has finished.
extern const rx::FutureProvider<std::vector<Course>> coursesListProvider;

// The course of that id in a reading of coursesListProvider: null while the list loads, when its reading
// failed (also while it keeps the courses of an earlier one) and when it has no such course.
const Course* courseIn(const rx::AsyncValue<std::vector<Course>>& courses, qint64 courseId);

// The listed lectures of a course (recordings without a deletion time), newest first.
extern const rx::Family<rx::FutureProvider<std::vector<Recording>>, qint64> courseLecturesProvider;

// The course id of a recording, or nothing when it belongs to no course.
extern const rx::Family<rx::FutureProvider<std::optional<qint64>>, qint64> lectureCourseIdProvider;

// Every linked recording (deleted ones too) to its course id and course name.
extern const rx::FutureProvider<QMap<qint64, LectureCourseName>> lectureCourseNamesProvider;
