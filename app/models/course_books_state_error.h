#pragma once

#include "core/app_error.h"

// An import of course materials refused: an unsupported or unreadable file, the course's limit reached,
// nothing stored. The message is localized and meant for the user.
class CourseBooksStateError : public AppError {
 public:
  explicit CourseBooksStateError(const QString& message) : AppError(message) {}
};
