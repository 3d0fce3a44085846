/*
 * Turns samples into a fixed-length voice vector using plain arithmetic on the waveform. compute
 * cuts the samples into overlapping frames, has frameFeatures describe each one, and joins the
 * mean and the standard deviation of every feature into one vector of length 1. extract runs the
 * same computation in the background, and since nothing is kept between calls, calls do not affect
 * one another.
 */
#include "services/speech/speakers/spectral_speaker_embedding.h"

#include "core/background_call.h"

#include <cmath>

namespace {

// Keeps the logarithms finite: a silent frame gives ln(1e-9), about -20.7, instead of minus
// infinity.
constexpr double kFloor = 1e-9;
constexpr double kRollOffShare = 0.85;

}  // namespace

SpectralSpeakerEmbedding::FrameFeatures SpectralSpeakerEmbedding::frameFeatures(
    std::span<const float, kFrameLength> frame) {
  double energy = 0.0;
  double absolute = 0.0;
  double weighted = 0.0;
  int crossings = 0;
  std::array<double, kBands> bands{};
  for (std::size_t i = 0; i < kFrameLength; ++i) {
    const double x = frame[i];
    const double magnitude = std::fabs(x);
    energy += x * x;
    absolute += magnitude;
    weighted += static_cast<double>(i) * magnitude;
    // Bands divide the frame by sample position, not by frequency: samples 0 to 30 fall in band 0,
    // sample 31 in band 1 (403 / 400) and sample 399 in band 12.
    bands[std::min(i * kBands / kFrameLength, kBands - 1)] += magnitude;
    if (i > 0) {
      const float previous = frame[i - 1];
      if ((previous > 0.0f && frame[i] < 0.0f) || (previous < 0.0f && frame[i] > 0.0f)) ++crossings;
    }
  }

  FrameFeatures features{};
  features[0] = std::log(energy + kFloor);
  features[1] = static_cast<double>(crossings) / kFrameLength;
  features[2] = absolute == 0.0 ? 0.0 : weighted / absolute / kFrameLength;

  double total = 0.0;
  for (const double band : bands) total += band;
  double rollOff = 1.0;  // stays when the share is never reached (a frame holding NaN)
  if (total == 0.0) {
    rollOff = 0.0;
  } else {
    double sum = 0.0;
    for (std::size_t j = 0; j < kBands; ++j) {
      sum += bands[j];
      // With 13 equal bands the share is 11.05 bands, so the twelfth reaches it and the roll-off
      // is 12 / 13.
      if (sum >= kRollOffShare * total) {
        rollOff = static_cast<double>(j + 1) / kBands;
        break;
      }
    }
  }
  features[3] = rollOff;
  for (std::size_t b = 0; b < kBands; ++b) features[4 + b] = std::log(bands[b] + kFloor);
  return features;
}

std::size_t SpectralSpeakerEmbedding::frameCount(std::size_t samples) {
  // The length check comes first because the unsigned subtraction would wrap. 6400 samples give
  // 6000 / 160 + 1 = 38 frames; the last 80 samples fill no further frame and are not used.
  return samples < kFrameLength ? 0 : (samples - kFrameLength) / kHop + 1;
}

std::optional<std::vector<double>> SpectralSpeakerEmbedding::compute(const std::vector<float>& samples) {
  // Also guarantees at least 38 frames, so the divisions by the frame count below cannot be by
  // zero.
  if (samples.size() < kMinSamples) return std::nullopt;
  const std::size_t frames = frameCount(samples.size());
  std::vector<FrameFeatures> rows(frames);
  FrameFeatures mean{};
  for (std::size_t f = 0; f < frames; ++f) {
    rows[f] = frameFeatures(std::span<const float, kFrameLength>(samples.data() + f * kHop, kFrameLength));
    for (std::size_t k = 0; k < kFrameFeatures; ++k) mean[k] += rows[f][k];
  }
  for (double& value : mean) value /= static_cast<double>(frames);
  FrameFeatures variance{};
  // A second pass over the stored rows, because the deviations need the finished means.
  for (const FrameFeatures& row : rows) {
    for (std::size_t k = 0; k < kFrameFeatures; ++k) {
      const double deviation = row[k] - mean[k];
      variance[k] += deviation * deviation;
    }
  }

  std::vector<double> vector(kDimension);
  double length = 0.0;
  for (std::size_t k = 0; k < kFrameFeatures; ++k) {
    vector[k] = mean[k];
    // Means occupy positions 0 to 16 and the matching deviations 17 to 33; vectors can only be
    // compared while this order stays the same.
    vector[kFrameFeatures + k] = std::sqrt(variance[k] / static_cast<double>(frames));
  }
  for (const double value : vector) length += value * value;
  length = std::sqrt(length);
  if (length > 0.0) {
    for (double& value : vector) value /= length;
  }
  return vector;
}

QCoro::Task<std::optional<std::vector<double>>> SpectralSpeakerEmbedding::extract(std::vector<float> samples) {
  // The closure owns the samples, so they stay alive for as long as the background work needs
  // them.
  auto work = [samples = std::move(samples)] { return compute(samples); };
  co_return co_await background::run(std::move(work));
}
