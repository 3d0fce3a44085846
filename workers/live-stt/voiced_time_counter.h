#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

// Counts how many milliseconds of PCM chunks (16-bit signed little-endian mono at 16 kHz) a detector
// hears as speech. Samples go to the detector in windows of 512; the samples behind the last whole
// window of a chunk are carried over to the next chunk. After every chunk the detector's finished
// segments are thrown away, so its memory stays small over a long recording.
class VoicedTimeCounter {
 public:
  static constexpr int kWindowSamples = 512;
  static constexpr int kSampleRate = 16000;

  struct Detector {
    // Takes one window and answers whether the detector hears speech now.
    std::function<bool(const float* samples, int count)> acceptWindow;
    // Drops every finished segment the detector holds.
    std::function<void()> discardSegments;
  };

  explicit VoicedTimeCounter(Detector detector);

  // The voiced milliseconds of the chunk: 512 samples per window heard as speech, as whole
  // milliseconds (rounded down); 0 for an empty chunk. A trailing odd byte is not a sample.
  qint64 measure(const QByteArray& pcm);

  // Samples waiting for the next chunk (always fewer than 512).
  int carried() const { return static_cast<int>(carry_.size()); }

 private:
  Detector detector_;
  std::vector<float> carry_;
};
