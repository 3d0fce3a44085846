#pragma once

#include "core/app_error.h"

#include <QString>

// The Whisper server cannot be used right now: its port does not accept a connection
// (`whisperCloudUnreachable`), or a transcription broke off in transit (`whisperCloudTimeout` and the
// failure's text). The message is ready to show.
class WhisperStateError : public AppError {
 public:
  explicit WhisperStateError(const QString& message) : AppError(message.toStdString()) {}

  QString message() const { return QString::fromUtf8(what()); }
};
