/*
 * Looks up the localized text for a failure reason while the error is being constructed and hands
 * it to the base class as the message.
 */
#include "services/audio/recording_state_error.h"

#include "l10n/l10n.h"

namespace {

QString recordingReasonText(RecordingStateError::Reason reason) {
  const AppLocalizations& texts = l10n::tr();
  switch (reason) {
    case RecordingStateError::Reason::recordingInProgress:
      return texts.recordingInProgress();
    case RecordingStateError::Reason::micPermissionDenied:
      return texts.micPermissionDenied();
    case RecordingStateError::Reason::noActiveRecording:
      return texts.noActiveRecording();
  }
  // Reached only by a value outside the enumerators.
  return {};
}

}  // namespace

RecordingStateError::RecordingStateError(Reason reason) : AppError(recordingReasonText(reason)), reason_(reason) {}
