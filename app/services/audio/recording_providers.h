#pragma once

// The microphone capture of this run, built on first read. Its disposal stops a running capture (the
// WAV header is patched), closes the streams and releases the recorder.

#include "core/rx/rx.h"
#include "services/audio/recording_service.h"

#include <memory>

// Builds the service over `recorder` (the Qt Multimedia recorder of the system's default input when not
// given), with its files under the data root.
std::shared_ptr<RecordingService> createRecordingService(rx::Ref& ref, std::unique_ptr<AudioRecorder> recorder = {});

extern const rx::Provider<std::shared_ptr<RecordingService>> recordingServiceProvider;
