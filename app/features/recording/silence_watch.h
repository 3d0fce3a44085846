#pragma once

#include "features/recording/recording_session_state.h"

#include <chrono>

// The watch on a microphone that delivers nothing to hear, run at every tick of the elapsed time.
struct SilenceWatch {
  CaptureIssue current = CaptureIssue::none;  // the notice shown now
  // Whether the capture has heard sound since the start (RecordingSessionEnvironment::soundToHear).
  bool heard = false;
  std::chrono::milliseconds elapsed{0};       // the recording time without pauses
  std::chrono::milliseconds noAudioAfter{0};  // RecordingSessionEnvironment::noAudioAfter
  bool capturing = false;                     // the session records (not paused) and its capture runs
};

// The notice after the tick: `noAudio` when nothing was heard `noAudioAfter` into a capture that runs
// and nothing else is told; `none` again once sound is heard; otherwise the current notice stays (the one
// of a capture that ended by itself is not the watch's to clear).
CaptureIssue watchSilence(const SilenceWatch& watch);
