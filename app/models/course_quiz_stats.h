#pragma once

#include "data/app_database.h"

#include <QCoroTask>

#include <memory>

// How much of a course's question bank has been practised: its questions, the answers given to them and
// how many of those were right.
struct CourseQuizStats {
  int itemCount = 0;
  int attemptCount = 0;
  int correctCount = 0;

  friend bool operator==(const CourseQuizStats&, const CourseQuizStats&) = default;
};

// Counts the questions hanging on any node of the course and the answers given to them; 0, 0, 0 for a
// course without nodes.
QCoro::Task<CourseQuizStats> loadCourseQuizStats(std::shared_ptr<AppDatabase> database, qint64 courseId);
