#pragma once

#include "core/app_error.h"

// A material's copy could not be written into the course folder (disk full, no permission, the source
// gone mid-copy). The message names what failed and carries the system's reason.
class CourseBookFileError : public AppError {
 public:
  explicit CourseBookFileError(const QString& message) : AppError(message) {}
};
