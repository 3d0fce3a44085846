#pragma once

#include "core/app_error.h"

// The failures of a speech provider that the user may see: a second start of listening, a system
// recogniser that cannot be used. The message is the text of the interface language in effect when it
// is thrown.
class SpeechStateError : public AppError {
 public:
  enum class Reason { alreadyRunning, permissionOff };

  explicit SpeechStateError(Reason reason);

  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};
