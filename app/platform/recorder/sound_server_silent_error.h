#pragma once

#include "core/app_error.h"

// A start of the recorder that failed because the sound server did not answer within the start's time
// (hung or stalled), as opposed to a microphone that is missing or refused. The text is for the log only.
class SoundServerSilentError : public AppError {
 public:
  using AppError::AppError;
};
