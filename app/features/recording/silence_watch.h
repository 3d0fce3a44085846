#pragma once

#include "features/recording/recording_session_state.h"

#include <chrono>

// The watch on a microphone that delivers nothing to hear, run at every tick of the elapsed time.
struct SilenceWatch {
  CaptureIssue current = CaptureIssue::none;  // the notice shown now
  // The recording time since the capture last heard sound (RecordingService::sinceHeard).
  std::chrono::milliseconds sinceHeard{0};
  bool soundArriving = true;                  // RecordingService::soundArriving
  std::chrono::milliseconds noAudioAfter{0};  // RecordingSessionEnvironment::noAudioAfter
  bool capturing = false;                     // the session records (not paused) and its capture runs
};

// The notice after the tick while a capture runs: `noInput` while no PCM arrives at all, else `noAudio`
// when nothing was heard for `noAudioAfter` (at the start or at any later point), else none: each notice
// goes as soon as its cause does. While paused the notice stays as it is, and the notice of a capture
// that ended by itself is not the watch's to change.
CaptureIssue watchSilence(const SilenceWatch& watch);
