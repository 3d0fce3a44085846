#include "features/recording/silence_watch.h"

CaptureIssue watchSilence(const SilenceWatch& watch) {
  if (watch.current == CaptureIssue::none && !watch.heard && watch.elapsed >= watch.noAudioAfter && watch.capturing) {
    return CaptureIssue::noAudio;
  }
  if (watch.current == CaptureIssue::noAudio && watch.heard) return CaptureIssue::none;
  return watch.current;
}
