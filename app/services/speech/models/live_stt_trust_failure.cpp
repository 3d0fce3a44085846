/*
 * Turns a failed path check into the error for the student: the verdict picks the wording and the
 * cause, and the breach adds the standing. Both wordings are marked futile to retry.
 */
#include "services/speech/models/live_stt_trust_failure.h"

#include <string>

LiveSttDownloadError liveSttTrustFailure(const model_trust::PathCheck& check) {
  // Each verdict other than `untrusted` is worded as unknown, so pass only checks that did not
  // succeed.
  const bool unknown = check.verdict != model_trust::Verdict::untrusted;
  LiveSttDownloadError error(
      unknown ? "who may change " + check.where.toStdString() + " cannot be checked, so no model is loaded from there"
              : check.where.toStdString() + " is another account's or another account may change it, so no model "
                                            "is loaded from there",
      LiveSttDownloadError::Retry::futile,
      unknown ? LiveSttDownloadError::Cause::cannotCheck : LiveSttDownloadError::Cause::untrustedFolder);
  error.setFile(check.where);
  if (check.breach == model_trust::Breach::notPlain) error.setStanding(LiveSttDownloadError::Standing::link);
  if (check.breach == model_trust::Breach::othersMayChange) error.setStanding(LiveSttDownloadError::Standing::openToOthers);
  return error;
}
