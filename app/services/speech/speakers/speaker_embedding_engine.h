#pragma once

#include <QCoroTask>

#include <optional>
#include <vector>

// An engine that turns a stretch of one speaker's audio into a vector describing the voice; two
// stretches of the same speaker give vectors with a high cosine similarity. Samples are 32-bit floats in
// -1..1 at 16,000 Hz, mono.
class SpeakerEmbeddingEngine {
 public:
  virtual ~SpeakerEmbeddingEngine() = default;

  // The embedding of the samples, or none when this engine cannot give one (too little audio, the engine
  // is not ready, a failure). Never fails.
  virtual QCoro::Task<std::optional<std::vector<double>>> extract(std::vector<float> samples) = 0;

  // The cosine similarity from which two embeddings of this engine count as the same speaker.
  virtual double matchThreshold() const = 0;
};
