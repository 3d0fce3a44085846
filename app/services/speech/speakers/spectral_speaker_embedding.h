#pragma once

#include "services/speech/speakers/speaker_embedding_engine.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The fallback speaker embedding: a small hand-made vector of frame features (energy, zero crossings,
// amplitude centroid, roll-off and 13 band levels), their means and standard deviations over 25 ms
// frames every 10 ms, scaled to unit length. It has no state; one constant object serves everyone.
class SpectralSpeakerEmbedding final : public SpeakerEmbeddingEngine {
 public:
  static constexpr double kMatchThreshold = 0.88;
  static constexpr std::size_t kMinSamples = 6400;  // 0.4 s at 16 kHz
  static constexpr std::size_t kFrameLength = 400;  // 25 ms
  static constexpr std::size_t kHop = 160;          // 10 ms
  static constexpr std::size_t kBands = 13;
  static constexpr std::size_t kFrameFeatures = 4 + kBands;
  static constexpr std::size_t kDimension = 2 * kFrameFeatures;

  using FrameFeatures = std::array<double, kFrameFeatures>;

  // The 17 features of one frame, in order: ln(Σx² + 1e-9), the zero-crossing rate (sign reversals
  // between neighbours that are both non-zero, ÷ 400), the amplitude centroid (Σ i|x_i| ÷ Σ|x_i| ÷ 400,
  // 0 for silence), the roll-off (the fewest leading bands holding 0.85 of the band total, ÷ 13; 0 for
  // silence, 1 when never reached) and ln(Σ|x| + 1e-9) of each band (sample i is in band i × 13 ÷ 400).
  static FrameFeatures frameFeatures(std::span<const float, kFrameLength> frame);

  // How many whole frames the samples hold.
  static std::size_t frameCount(std::size_t samples);

  // The 34-value embedding, computed on the calling thread; none below kMinSamples.
  static std::optional<std::vector<double>> compute(const std::vector<float>& samples);

  // compute() on the thread pool.
  QCoro::Task<std::optional<std::vector<double>>> extract(std::vector<float> samples) override;
  double matchThreshold() const override { return kMatchThreshold; }
};
