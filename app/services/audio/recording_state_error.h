#pragma once

// The failures of the capture that the user may see: a second start, a refused microphone, a stop
// without a capture. The message is the user's text for the reason.

#include <QString>

#include <stdexcept>

class RecordingStateError : public std::runtime_error {
 public:
  enum class Reason { recordingInProgress, micPermissionDenied, noActiveRecording };

  RecordingStateError(Reason reason, const QString& message)
      : std::runtime_error(message.toStdString()), reason_(reason) {}

  Reason reason() const { return reason_; }
  QString message() const { return QString::fromUtf8(what()); }

  // The English text of each reason.
  static QString englishText(Reason reason) {
    switch (reason) {
      case Reason::recordingInProgress:
        return QStringLiteral("A recording is already in progress");
      case Reason::micPermissionDenied:
        return QStringLiteral("Microphone permission was not granted");
      case Reason::noActiveRecording:
        return QStringLiteral("There is no recording in progress");
    }
    return {};
  }

 private:
  Reason reason_;
};
