#pragma once

#include "core/app_error.h"

// A recording refused for a reason the user can act on (no workspace, no segment to correct). The
// message is localized; callers show it as it is, and the recording session shows it after "Bad state: "
// (an audio import has its own AudioImportError).
class RecordingSessionStateError : public AppError {
 public:
  explicit RecordingSessionStateError(const QString& message) : AppError(message) {}
};
