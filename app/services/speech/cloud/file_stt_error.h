#pragma once

#include "core/app_error.h"

#include <QString>

// A whole-recording transcription that cannot go on: the recording, its audio or any transcribed text is
// missing, the file is too large to send, or the backend could not be reached. The message is ready to
// show.
class FileSttError : public AppError {
 public:
  explicit FileSttError(const QString& message) : AppError(message) {}
};
