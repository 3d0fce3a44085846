#pragma once

#include "sherpa_onnx_c_api.h"
#include "live_stt/live_stt_paths.h"

#include <QString>

#include <string>

// The number of recogniser threads for a computer with `logicalProcessors`: 2 below 8, else 4.
int recognizerThreadCount(int logicalProcessors);

// The configuration of one offline recogniser for a model set and a language. It owns the strings the
// C struct points at, so it can be neither copied nor moved. Only the model of the set's engine is
// filled; every other model kind stays empty.
class RecognizerSettings {
 public:
  RecognizerSettings(const LiveSttPaths& paths, const QString& language, int threads);
  RecognizerSettings(const RecognizerSettings&) = delete;
  RecognizerSettings& operator=(const RecognizerSettings&) = delete;

  const SherpaOnnxOfflineRecognizerConfig& config() const { return config_; }
  SherpaOnnxOfflineRecognizerConfig& config() { return config_; }

 private:
  std::string tokens_;
  std::string model_;
  std::string encoder_;
  std::string decoder_;
  std::string language_;
  SherpaOnnxOfflineRecognizerConfig config_{};
};

// What a detector is made for: cutting speech segments for the recogniser, or only telling speech from
// silence for the voiced-time meter.
enum class DetectorUse { segments, meter };

// The configuration of the Silero voice-activity detector: threshold 0.5, segments end after 0.5 s of
// silence and need 0.25 s of speech; 512-sample windows at 16 kHz on one CPU thread. A segment lasts at
// most 20 s for the recogniser (buffer 60 s) and 60 s for the meter (buffer 30 s), which discards its
// segments after every chunk.
class DetectorSettings {
 public:
  static constexpr float kBufferSeconds = 60.0f;
  static constexpr float kMeterBufferSeconds = 30.0f;

  explicit DetectorSettings(const QString& vadModel, DetectorUse use = DetectorUse::segments);

  float bufferSeconds() const { return bufferSeconds_; }
  DetectorSettings(const DetectorSettings&) = delete;
  DetectorSettings& operator=(const DetectorSettings&) = delete;

  const SherpaOnnxVadModelConfig& config() const { return config_; }
  SherpaOnnxVadModelConfig& config() { return config_; }

 private:
  std::string model_;
  float bufferSeconds_ = kBufferSeconds;
  SherpaOnnxVadModelConfig config_{};
};
