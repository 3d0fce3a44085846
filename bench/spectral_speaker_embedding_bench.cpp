// Spectral speaker embedding of 8 s of speech-like audio (128,000 samples at 16 kHz), the most speaker
// separation sends per embedding, beside one pass that sums the squares of the same samples (the floor
// any computation over the samples pays). Aim: the embedding in 3 ms or less.

#include "services/speech/speakers/spectral_speaker_embedding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<float> speech(std::size_t count) {
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
    samples[i] = static_cast<float>(envelope * (0.3 * std::sin(2 * M_PI * 140 * t) + 0.1 * std::sin(2 * M_PI * 980 * t))) +
                 noise(random);
  }
  return samples;
}

const std::vector<float>& eightSeconds() {
  static const std::vector<float> samples = speech(128000);
  return samples;
}

void BM_SumOfSquares(benchmark::State& state) {
  const std::vector<float>& samples = eightSeconds();
  for (auto _ : state) {
    double sum = 0.0;
    for (const float x : samples) sum += static_cast<double>(x) * x;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SumOfSquares)->Unit(benchmark::kMicrosecond);

void BM_SpectralEmbedding(benchmark::State& state) {
  const std::vector<float>& samples = eightSeconds();
  for (auto _ : state) {
    auto embedding = SpectralSpeakerEmbedding::compute(samples);
    benchmark::DoNotOptimize(embedding);
  }
}
BENCHMARK(BM_SpectralEmbedding)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
