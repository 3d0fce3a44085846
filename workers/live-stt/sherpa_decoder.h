#pragma once

#include "segment_decoder.h"
#include "sherpa_runtime.h"

// The sherpa-onnx offline recogniser (Whisper base or SenseVoice) behind the decoder seam.
class SherpaDecoder final : public SegmentDecoder {
 public:
  // Throws std::runtime_error when the library refuses the configuration or the model files.
  SherpaDecoder(const SherpaRuntime& runtime, const LiveSttPaths& paths, const QString& language);
  ~SherpaDecoder() override;

  QString decode(const std::vector<float>& samples) override;

  static std::unique_ptr<SegmentDecoder> create(const SherpaRuntime& runtime, const LiveSttPaths& paths,
                                                const QString& language);

 private:
  const SherpaRuntime& runtime_;
  const SherpaOnnxOfflineRecognizer* recognizer_ = nullptr;
  bool whisper_ = false;
};
