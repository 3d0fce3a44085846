#pragma once

#include "features/recording/recording_session_state.h"
#include "services/audio/recording_service.h"

#include <QString>

#include <exception>

// What the recording session says of a failure, in its log and on the screen.

// The text of a failure: a state error reads "Bad state: " and its message, an application error its
// message, any other exception what it says of itself.
QString sessionFailureText(std::exception_ptr failure);

// What the screen shows for a start that failed with `failure`, whose text is `text`: a refused microphone
// or speech recognition is told as such. It is known by the error's reason, or by words of permission in
// the text, as a text is in the interface language and names the permission in words of its own.
QString startFailureMessage(std::exception_ptr failure, const QString& text);

// The notice of a capture that ended by itself for `reason`.
CaptureIssue captureIssueOf(RecordingService::CaptureFailure reason);
