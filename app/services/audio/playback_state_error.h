#pragma once

#include <QString>

#include <stdexcept>

// Playback cannot start as asked (no playable audio parts). The message is ready to show.
class PlaybackStateError : public std::runtime_error {
 public:
  explicit PlaybackStateError(const QString& message) : std::runtime_error(message.toStdString()) {}

  QString message() const { return QString::fromUtf8(what()); }
};
