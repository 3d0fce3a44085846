#pragma once

#include "platform/recorder/audio_recorder.h"

#include <memory>

// The recorder of the system's default input: PulseAudioRecorder where the build has libpulse (so that a
// sound server that restarts does not leave the application unable to record), else Qt's
// (QtAudioRecorder).
std::unique_ptr<AudioRecorder> createSystemAudioRecorder();
