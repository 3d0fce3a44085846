#pragma once

#include <QString>

// The course a linked recording belongs to: the course's id and its name ("" when no course row has
// that id any more).
struct LectureCourseName {
  qint64 courseId = 0;
  QString name;

  friend bool operator==(const LectureCourseName&, const LectureCourseName&) = default;
};
