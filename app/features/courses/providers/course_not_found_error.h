#pragma once

#include "core/app_error.h"

// An operation on a course whose row does not exist (deleted meanwhile, or never there).
class CourseNotFoundError : public AppError {
 public:
  explicit CourseNotFoundError(qint64 courseId) : AppError(QStringLiteral("No course with id %1").arg(courseId)) {}
};
