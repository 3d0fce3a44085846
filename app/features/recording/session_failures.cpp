/*
 * Turns exceptions and capture failures into what the session shows. sessionFailureText rethrows
 * the stored exception to learn its type; startFailureMessage takes that text with the same
 * exception and replaces it with the localized permission notice when either one points to a
 * refusal. Both need a non-null exception_ptr, as rethrowing a null one is undefined.
 */
#include "features/recording/session_failures.h"

#include "features/recording/recording_session_state_error.h"
#include "l10n/l10n.h"
#include "services/audio/recording_state_error.h"
#include "services/speech/speech_state_error.h"

namespace {

// Whether a failure is a refused microphone or speech recognition, told by the error's reason.
bool isRefusedPermission(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RecordingStateError& error) {
    return error.reason() == RecordingStateError::Reason::micPermissionDenied;
  } catch (const SpeechStateError& error) {
    return error.reason() == SpeechStateError::Reason::permissionOff;
  } catch (...) {
    return false;
  }
}

// Whether a failure text speaks of a refused permission (microphone or speech recognition).
bool mentionsPermission(const QString& text) {
  // Only the Latin words need the lowered copy: "Access Denied" matches through "denied".
  const QString lower = text.toLower();
  return lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("denied")) ||
         lower.contains(QStringLiteral("notauthorized")) || text.contains(QStringLiteral("權限")) ||
         text.contains(QStringLiteral("不支援語音辨識"));
}

}  // namespace

// The handlers are tried in order, so RecordingSessionStateError must stay ahead of its base
// AppError, or its text would lose the "Bad state: " prefix.
QString sessionFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RecordingSessionStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const RecordingStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const SpeechStateError& error) {
    return QStringLiteral("Bad state: ") + error.message();
  } catch (const AppError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString startFailureMessage(std::exception_ptr failure, const QString& text) {
  if (isRefusedPermission(failure) || mentionsPermission(text)) return l10n::tr().micPermissionOff();
  return text;
}

CaptureIssue captureIssueOf(RecordingService::CaptureFailure reason) {
  switch (reason) {
    case RecordingService::CaptureFailure::diskFull:
      return CaptureIssue::diskFull;
    case RecordingService::CaptureFailure::writeFailed:
      // Leaves the switch for the shared return, so a value outside the enumerators also reads as
      // a failed write.
      break;
  }
  return CaptureIssue::writeFailed;
}
