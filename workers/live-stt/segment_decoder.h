#pragma once

#include "live_stt/live_stt_paths.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class SherpaRuntime;

// Turns the samples of one speech segment (16 kHz mono floats) into text. The worker's seam between
// voice-activity detection and recognition: the product uses the sherpa-onnx offline recogniser, the
// tests a scripted decoder.
class SegmentDecoder {
 public:
  virtual ~SegmentDecoder() = default;
  // The recognised text, untrimmed. Throws on failure.
  virtual QString decode(const std::vector<float>& samples) = 0;
};

// Builds the decoder for a model set and a language (empty = let the model detect it). Throws when the
// decoder cannot be built.
using SegmentDecoderFactory = std::function<std::unique_ptr<SegmentDecoder>(
    const SherpaRuntime& runtime, const LiveSttPaths& paths, const QString& language)>;
