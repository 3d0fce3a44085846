/*
 * Picks the microphone notice by priority: a failure notice or an idle capture keeps the current
 * one, then missing audio outranks silence, which counts from exactly noAudioAfter.
 */
#include "features/recording/silence_watch.h"

CaptureIssue watchSilence(const SilenceWatch& watch) {
  const bool watchOwnsTheNotice = watch.current == CaptureIssue::none || watch.current == CaptureIssue::noAudio ||
                                  watch.current == CaptureIssue::noInput;
  if (!watchOwnsTheNotice || !watch.capturing) return watch.current;
  if (!watch.soundArriving) return CaptureIssue::noInput;
  if (watch.sinceHeard >= watch.noAudioAfter) return CaptureIssue::noAudio;
  return CaptureIssue::none;
}
