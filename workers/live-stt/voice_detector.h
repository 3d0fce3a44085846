#pragma once

#include "recognizer_settings.h"
#include "sherpa_runtime.h"

#include <QString>

#include <cstdint>
#include <vector>

// The Silero voice-activity detector of the sherpa-onnx runtime. It cuts the audio it is given into
// speech segments; a segment's start counts samples from the detector's last reset.
class VoiceDetector {
 public:
  struct Segment {
    int32_t start = 0;
    std::vector<float> samples;
  };

  // Throws std::runtime_error when the library refuses the model.
  VoiceDetector(const SherpaRuntime& runtime, const QString& vadModel, DetectorUse use = DetectorUse::segments);
  ~VoiceDetector();
  VoiceDetector(const VoiceDetector&) = delete;
  VoiceDetector& operator=(const VoiceDetector&) = delete;

  void acceptWaveform(const float* samples, int32_t count);
  // True when no complete segment is waiting.
  bool empty() const;
  // True while the detector hears speech in the audio given so far.
  bool detected() const;
  // Takes the front segment and removes it from the detector. Only when !empty().
  Segment takeFront();
  // Ends speech still open, so that it becomes a segment.
  void flush();
  // Forgets everything; the sample count starts again at 0.
  void reset();

 private:
  const SherpaRuntime& runtime_;
  const SherpaOnnxVoiceActivityDetector* detector_ = nullptr;
};
