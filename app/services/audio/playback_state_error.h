#pragma once

#include "core/app_error.h"

#include <QString>

// Playback cannot start as asked (no playable audio parts). The message is ready to show.
class PlaybackStateError : public AppError {
 public:
  explicit PlaybackStateError(const QString& message) : AppError(message.toStdString()) {}

  QString message() const { return QString::fromUtf8(what()); }
};
