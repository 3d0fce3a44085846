#pragma once

#include "core/app_error.h"

// An AI settings write refused because the settings have not loaded yet. The message is localized and
// meant for the user.
class AiSettingsStateError : public AppError {
 public:
  explicit AiSettingsStateError(const QString& message) : AppError(message) {}
};
