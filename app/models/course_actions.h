#pragma once

#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The one writer of "courses" and "lecture_courses" for the screens: create, rename, edit the professor
// and syllabus, assign a lecture, and delete a course with everything that hangs on it. It holds only
// the container, through which it reaches the database and the data root, and after each write it
// reloads every provider that reads what it wrote (DataReaders). Database failures reach the caller as
// they were raised.
class CourseActions {
 public:
  explicit CourseActions(rx::ProviderContainer& container) : container_(container) {}

  // Inserts a course into the first workspace (made first when there is none) and gives its id. The name
  // is stored as passed; professor and syllabus trimmed; the semester stays empty.
  QCoro::Task<qint64> createCourse(QString name, QString professor, QString syllabus);

  // Sets the course's name to the trimmed name; a blank name writes and invalidates nothing.
  QCoro::Task<void> renameCourse(qint64 courseId, QString name);

  // Writes professor and syllabus, both trimmed and both always (an empty text clears the field).
  QCoro::Task<void> updateCourseMeta(qint64 courseId, QString professor, QString syllabus);

  // Links the recording to the course, moving it from any other course; the lecture lists of both
  // courses are read again.
  QCoro::Task<void> assignLecture(qint64 courseId, qint64 recordingId);

  // Deletes the course and every row that belongs to it in one transaction; its recordings stay, now
  // unassigned. Only after the commit are the material files deleted, and only those inside the
  // course's own folder; a file elsewhere or one that cannot be deleted is logged and left.
  QCoro::Task<void> deleteCourse(qint64 courseId);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<CourseActions>> courseActionsProvider;
