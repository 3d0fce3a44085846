/*
 * Wraps the library's detector handle in an object that creates it, forwards calls to it and
 * destroys it. Audio goes in through acceptWaveform(), and finished segments are drained with
 * empty() and takeFront(). The runtime is held by reference and must outlive the detector.
 */
#include "voice_detector.h"

#include "model_refused_error.h"
#include "recognizer_settings.h"

#include <stdexcept>

VoiceDetector::VoiceDetector(const SherpaRuntime& runtime, const QString& vadModel, DetectorUse use)
    : runtime_(runtime) {
  // Kept as a local because the create call receives a pointer to its config.
  DetectorSettings settings(vadModel, use);
  detector_ = runtime_.createVoiceActivityDetector(&settings.config(), settings.bufferSeconds());
  if (detector_ == nullptr) {
    throw ModelRefusedError("sherpa-onnx refused the voice-activity model " + vadModel.toStdString());
  }
}

VoiceDetector::~VoiceDetector() {
  if (detector_ != nullptr) {
    runtime_.destroyVoiceActivityDetector(detector_);
    detector_ = nullptr;
  }
}

void VoiceDetector::acceptWaveform(const float* samples, int32_t count) {
  runtime_.voiceActivityDetectorAcceptWaveform(detector_, samples, count);
}

bool VoiceDetector::empty() const { return runtime_.voiceActivityDetectorEmpty(detector_) != 0; }

bool VoiceDetector::detected() const { return runtime_.voiceActivityDetectorDetected(detector_) != 0; }

// The samples are copied out before the library's segment is destroyed. Reading the front does not
// remove it, so without the pop the same segment would come back next time.
VoiceDetector::Segment VoiceDetector::takeFront() {
  const SherpaOnnxSpeechSegment* front = runtime_.voiceActivityDetectorFront(detector_);
  Segment segment;
  if (front != nullptr) {
    segment.start = front->start;
    if (front->samples != nullptr && front->n > 0) {
      segment.samples.assign(front->samples, front->samples + front->n);
    }
    runtime_.destroySpeechSegment(front);
  }
  runtime_.voiceActivityDetectorPop(detector_);
  return segment;
}

void VoiceDetector::flush() { runtime_.voiceActivityDetectorFlush(detector_); }

void VoiceDetector::reset() { runtime_.voiceActivityDetectorReset(detector_); }
