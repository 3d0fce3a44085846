#pragma once

#include <QList>
#include <QString>

// One key point of one lecture summary of a course: the summary's recording, that lecture's title, the
// key point (trimmed) and the transcript segments the summary names as its sources.
struct CourseKeyPointRow {
  qint64 recordingId = 0;
  QString lectureTitle;
  QString text;
  QList<qint64> sourceSegmentIds;

  friend bool operator==(const CourseKeyPointRow&, const CourseKeyPointRow&) = default;
};
