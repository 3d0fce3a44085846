/*
 * Chooses the recorder once per call, trying PulseAudio first; the caller owns the new, parentless
 * object.
 */
#include "platform/recorder/system_audio_recorder.h"

#include "platform/recorder/pulse_audio_recorder.h"
#include "platform/recorder/qt_audio_recorder.h"

std::unique_ptr<AudioRecorder> createSystemAudioRecorder() {
  if (PulseAudioRecorder::available()) return std::make_unique<PulseAudioRecorder>();
  return std::make_unique<QtAudioRecorder>();
}
