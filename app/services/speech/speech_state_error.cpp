/*
 * Looks the translated text up while the base class is constructed; a value outside the enum would
 * give an empty message.
 */
#include "services/speech/speech_state_error.h"

#include "l10n/l10n.h"

namespace {

QString speechReasonText(SpeechStateError::Reason reason) {
  switch (reason) {
    case SpeechStateError::Reason::alreadyRunning:
      return l10n::tr().sttAlreadyRunning();
    case SpeechStateError::Reason::permissionOff:
      return l10n::tr().micPermissionOff();
  }
  return {};
}

}  // namespace

SpeechStateError::SpeechStateError(Reason reason) : AppError(speechReasonText(reason)), reason_(reason) {}
