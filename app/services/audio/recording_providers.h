#pragma once

// The microphone capture of this run, built on first read. Its disposal stops a running capture (the
// WAV header is patched), closes the streams and releases the recorder.

#include "core/rx/rx.h"
#include "services/audio/recording_service.h"

#include <memory>

// Builds the service over the Qt Multimedia recorder, with its files under the data root.
std::shared_ptr<RecordingService> createRecordingService(rx::Ref& ref);

extern const rx::Provider<std::shared_ptr<RecordingService>> recordingServiceProvider;
