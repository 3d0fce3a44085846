#pragma once

#include "core/app_error.h"

// An audio import refused for a reason the user can act on (an unreadable file, a file of another kind)
// or failed storing its copy. The message is localized where the user can act on it; callers show it as
// it is.
class AudioImportError : public AppError {
 public:
  explicit AudioImportError(const QString& message) : AppError(message) {}
};
