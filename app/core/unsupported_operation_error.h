#pragma once

#include "core/app_error.h"

#include <QString>

#include <stdexcept>

// An operation that this platform does not offer. The message is meant for the user.
class UnsupportedOperationError : public AppError {
 public:
  explicit UnsupportedOperationError(const QString& message) : AppError(message) {}
};
