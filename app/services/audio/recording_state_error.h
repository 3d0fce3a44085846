#pragma once

#include "core/app_error.h"

// The failures of the capture that the user may see: a second start, a refused microphone, a stop
// without a capture. The message is the text of the interface language in effect when it is thrown.

#include <QString>

#include <stdexcept>

class RecordingStateError : public AppError {
 public:
  enum class Reason { recordingInProgress, micPermissionDenied, noActiveRecording };

  explicit RecordingStateError(Reason reason);

  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};
