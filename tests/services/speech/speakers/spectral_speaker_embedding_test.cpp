// The spectral speaker embedding: the frame features one by one on small made-up frames, the framing of
// whole signals, and the vector's shape.

#include "services/speech/speakers/spectral_speaker_embedding.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

using test_support::awaitTask;

namespace {

using Frame = std::array<float, SpectralSpeakerEmbedding::kFrameLength>;

const double kSilentLog = std::log(1e-9);

Frame frameOf(const std::function<float(int)>& sample) {
  Frame frame{};
  for (int i = 0; i < static_cast<int>(frame.size()); ++i) frame[i] = sample(i);
  return frame;
}

std::vector<float> speechLike(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    samples[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 180 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))) +
                 noise(random);
  }
  return samples;
}

double length(const std::vector<double>& vector) {
  return std::sqrt(std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0));
}

struct FrameCase {
  const char* name;
  std::function<float(int)> sample;
  double energy;      // feature 0
  double crossings;   // feature 1
  double centroid;    // feature 2
  double rollOff;     // feature 3
  int loudBand;       // the one band holding all of |x|; -1: every band holds `bandSum`; -2: not checked
  double bandSum;     // Σ|x| of that band (or of each band)
};

class SpectralFrameFeatures : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SpectralFrameFeatures, MatchTheirDefinitions) {
  const FrameCase& c = GetParam();
  const Frame frame = frameOf(c.sample);
  const auto f = SpectralSpeakerEmbedding::frameFeatures(std::span<const float, 400>(frame));
  EXPECT_NEAR(f[0], c.energy, 1e-9);
  EXPECT_NEAR(f[1], c.crossings, 1e-12);
  EXPECT_NEAR(f[2], c.centroid, 1e-12);
  EXPECT_NEAR(f[3], c.rollOff, 1e-12);
  for (int band = 0; band < 13 && c.loudBand != -2; ++band) {
    const bool loud = c.loudBand == -1 || band == c.loudBand;
    EXPECT_NEAR(f[4 + band], loud ? std::log(c.bandSum + 1e-9) : kSilentLog, 1e-9) << "band " << band;
  }
}

// Band k holds the samples i with i × 13 ÷ 400 = k: band 0 ends at 30, band 1 starts at 31, band 12 ends
// at 399. A constant frame reaches 0.85 of its band total (340) only with the 12th band (339 samples
// in the first 11, 370 in the first 12).
INSTANTIATE_TEST_SUITE_P(
    Frames, SpectralFrameFeatures,
    ::testing::Values(
        FrameCase{"silence", [](int) { return 0.0f; }, kSilentLog, 0, 0, 0, -1, 0},
        FrameCase{"alternating", [](int i) { return i % 2 == 0 ? 0.5f : -0.5f; }, std::log(100 + 1e-9), 399.0 / 400,
                  199.5 / 400, 12.0 / 13, -2, 0},
        FrameCase{"signsSeparatedByZeros", [](int i) { return i % 2 == 1 ? 0.0f : (i % 4 == 0 ? 0.5f : -0.5f); },
                  std::log(50 + 1e-9), 0, 199.0 / 400, 11.0 / 13, -2, 0},
        FrameCase{"impulseAtTheLastSampleOfBand0", [](int i) { return i == 30 ? -0.5f : 0.0f; },
                  std::log(0.25 + 1e-9), 0, 30.0 / 400, 1.0 / 13, 0, 0.5},
        FrameCase{"impulseAtTheFirstSampleOfBand1", [](int i) { return i == 31 ? 0.5f : 0.0f; },
                  std::log(0.25 + 1e-9), 0, 31.0 / 400, 2.0 / 13, 1, 0.5},
        FrameCase{"impulseAtTheLastSample", [](int i) { return i == 399 ? 1.0f : 0.0f; }, std::log(1 + 1e-9), 0,
                  399.0 / 400, 1.0, 12, 1.0},
        FrameCase{"constant", [](int) { return 1.0f; }, std::log(400 + 1e-9), 0, 199.5 / 400, 12.0 / 13, -2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpectralFrameFeatures, BandLevelsOfAConstantFrameFollowTheBandSizes) {
  const Frame frame = frameOf([](int) { return 1.0f; });
  const auto f = SpectralSpeakerEmbedding::frameFeatures(std::span<const float, 400>(frame));
  for (int band = 0; band < 13; ++band) {
    int members = 0;
    for (int i = 0; i < 400; ++i) members += std::min(i * 13 / 400, 12) == band ? 1 : 0;
    EXPECT_NEAR(f[4 + band], std::log(members + 1e-9), 1e-9) << "band " << band;
  }
  // 31 samples in band 0 and 30 in band 4: the bands are not all alike.
  EXPECT_GT(f[4], f[8]);
}

TEST(SpectralFrameFeatures, RollOffIsOneWhenTheShareIsNeverReached) {
  Frame frame = frameOf([](int) { return 0.1f; });
  frame[5] = std::numeric_limits<float>::quiet_NaN();
  const auto f = SpectralSpeakerEmbedding::frameFeatures(std::span<const float, 400>(frame));
  EXPECT_EQ(f[3], 1.0);
}

struct LengthCase {
  std::size_t samples;
  bool embedded;
  std::size_t frames;
};

class SpectralEmbeddingLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SpectralEmbeddingLength, NeedsSixThousandFourHundredSamples) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(SpectralSpeakerEmbedding::frameCount(c.samples), c.frames);
  SpectralSpeakerEmbedding engine;
  const std::optional<std::vector<double>> vector = awaitTask(engine.extract(speechLike(c.samples, 3)));
  ASSERT_EQ(vector.has_value(), c.embedded);
  if (!vector) return;
  ASSERT_EQ(vector->size(), 34u);
  EXPECT_NEAR(length(*vector), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SpectralEmbeddingLength,
                         ::testing::Values(LengthCase{0, false, 0}, LengthCase{399, false, 0},
                                           LengthCase{6399, false, 38}, LengthCase{6400, true, 38},
                                           LengthCase{6479, true, 38}, LengthCase{6480, true, 39},
                                           LengthCase{128000, true, 798}));

// 6,400 samples make 38 frames, the last one starting at 5,920: sample 6,319 is in it, 6,320 and later
// are in none.
TEST(SpectralEmbedding, UsesExactlyTheSamplesOfWholeFrames) {
  const std::vector<float> base = speechLike(6400, 5);
  const std::vector<double> reference = *SpectralSpeakerEmbedding::compute(base);

  std::vector<float> outside = base;
  for (std::size_t i = 6320; i < outside.size(); ++i) outside[i] = 0.9f;
  EXPECT_EQ(*SpectralSpeakerEmbedding::compute(outside), reference);

  std::vector<float> lastFrame = base;
  lastFrame[6319] = 0.9f;
  EXPECT_NE(*SpectralSpeakerEmbedding::compute(lastFrame), reference);
}

// Mean and standard deviation over the frames, in that order, then unit length: a signal whose frames
// are all alike has no deviation, and its means point the way of one frame's features.
TEST(SpectralEmbedding, IsTheNormalisedMeansAndDeviationsOfTheFrames) {
  std::vector<float> samples(6400);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 160) < 80 ? 0.25f : -0.25f;
  const std::vector<double> vector = *SpectralSpeakerEmbedding::compute(samples);
  const Frame first = frameOf([&](int i) { return samples[i]; });
  const auto features = SpectralSpeakerEmbedding::frameFeatures(std::span<const float, 400>(first));
  double norm = 0;
  for (const double f : features) norm += f * f;
  norm = std::sqrt(norm);
  for (std::size_t k = 0; k < 17; ++k) {
    EXPECT_NEAR(vector[k], features[k] / norm, 1e-9) << "mean " << k;
    EXPECT_NEAR(vector[17 + k], 0.0, 1e-9) << "deviation " << k;
  }

  // Frames that differ give deviations: half the signal silent, half loud.
  std::vector<float> halves(6400, 0.0f);
  for (std::size_t i = 3200; i < halves.size(); ++i) halves[i] = (i % 2) ? 0.3f : -0.3f;
  const std::vector<double> mixed = *SpectralSpeakerEmbedding::compute(halves);
  EXPECT_GT(mixed[17], 0.05);  // the energy varies
}

TEST(SpectralEmbedding, TwoVoicesAreLessAlikeThanOneVoiceTwice) {
  auto voice = [](double pitch, double brightness, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / 16000.0;
      samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * pitch * t) +
                                      brightness * std::sin(2 * M_PI * pitch * 7 * t)) +
                   noise(random);
    }
    return *SpectralSpeakerEmbedding::compute(samples);
  };
  auto cosine = [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
  };
  const auto lowA = voice(110, 0.02, 1);
  const auto lowB = voice(112, 0.02, 2);
  const auto high = voice(260, 0.2, 3);
  EXPECT_GT(cosine(lowA, lowB), cosine(lowA, high));
  EXPECT_EQ(SpectralSpeakerEmbedding().matchThreshold(), 0.88);
}

}  // namespace
