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

// The configuration of the Silero voice-activity detector: threshold 0.5, segments end after 0.5 s of
// silence, need 0.25 s of speech and last at most 20 s; 512-sample windows at 16 kHz on one CPU thread.
class DetectorSettings {
 public:
  static constexpr float kBufferSeconds = 60.0f;

  explicit DetectorSettings(const QString& vadModel);
  DetectorSettings(const DetectorSettings&) = delete;
  DetectorSettings& operator=(const DetectorSettings&) = delete;

  const SherpaOnnxVadModelConfig& config() const { return config_; }
  SherpaOnnxVadModelConfig& config() { return config_; }

 private:
  std::string model_;
  SherpaOnnxVadModelConfig config_{};
};
