// The voiced-time count of the detector-only worker: windows of 512 samples, the samples behind the last
// whole window carried to the next chunk, and the detector's segments dropped after every chunk; a
// scripted detector stands in for Silero.

#include "voiced_time_counter.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <vector>

namespace {

// `samples` 16-bit samples of the same value.
QByteArray pcmOf(int samples, qint16 value = 1000) {
  QByteArray pcm(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) qToLittleEndian<qint16>(value, pcm.data() + 2 * i);
  return pcm;
}

struct ScriptedDetector {
  std::vector<int> windowSizes;
  std::vector<float> firstSamples;
  int discards = 0;
  bool speech = true;

  VoicedTimeCounter::Detector detector() {
    return {[this](const float* samples, int count) {
              windowSizes.push_back(count);
              firstSamples.push_back(samples[0]);
              return speech;
            },
            [this] { ++discards; }};
  }
};

struct ChunkCase {
  const char* name;
  std::vector<int> chunkBytes;      // fed in order
  std::vector<qint64> voicedMs;     // the answer to each chunk, every window heard as speech
  std::vector<int> carriedAfter;    // samples carried after each chunk
  int windows;                      // windows given to the detector in all
};

void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

class VoicedTimeCounterChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(VoicedTimeCounterChunks, CountsWholeWindowsAndCarriesTheRest) {
  const ChunkCase& c = GetParam();
  ScriptedDetector scripted;
  VoicedTimeCounter counter(scripted.detector());
  for (size_t i = 0; i < c.chunkBytes.size(); ++i) {
    QByteArray chunk = pcmOf(c.chunkBytes[i] / 2);
    if (c.chunkBytes[i] % 2 != 0) chunk.append('\x7f');
    EXPECT_EQ(counter.measure(chunk), c.voicedMs[i]) << "chunk " << i;
    EXPECT_EQ(counter.carried(), c.carriedAfter[i]) << "chunk " << i;
  }
  EXPECT_EQ(static_cast<int>(scripted.windowSizes.size()), c.windows);
  for (int size : scripted.windowSizes) EXPECT_EQ(size, VoicedTimeCounter::kWindowSamples);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoicedTimeCounterChunks,
    ::testing::Values(
        // 1,000 samples: one window now, 488 samples wait; 24 more complete the second window.
        ChunkCase{"thousandSamplesCarry488", {2000, 48}, {32, 32}, {488, 0}, 2},
        // One second: 31 windows (992 ms), 128 samples wait.
        ChunkCase{"oneSecond", {32000}, {992}, {128}, 31},
        ChunkCase{"emptyChunk", {0}, {0}, {0}, 0},
        // A chunk under one window only waits; a trailing odd byte is not a sample.
        ChunkCase{"shortChunksAddUp", {600, 425, 1}, {0, 32, 0}, {300, 0, 0}, 1},
        // 100 ms chunks: 1,600 samples give 3 windows and 64 left over, which add up over the chunks
        // until the eighth chunk has a fourth window.
        ChunkCase{"hundredMsChunks",
                  {3200, 3200, 3200, 3200, 3200, 3200, 3200, 3200},
                  {96, 96, 96, 96, 96, 96, 96, 128},
                  {64, 128, 192, 256, 320, 384, 448, 0},
                  25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoicedTimeCounter, CountsOnlyWindowsHeardAsSpeechAndScalesSamples) {
  ScriptedDetector scripted;
  scripted.speech = false;
  VoicedTimeCounter counter(scripted.detector());
  EXPECT_EQ(counter.measure(pcmOf(16000)), 0);
  EXPECT_EQ(scripted.discards, 1) << "the detector's segments go after every chunk";

  // Samples reach the detector as value / 32768: the extremes of 16 bits give -1 and just under 1.
  ScriptedDetector extremes;
  VoicedTimeCounter scaled(extremes.detector());
  scaled.measure(pcmOf(512, -32768) + pcmOf(512, 32767));
  ASSERT_EQ(extremes.firstSamples.size(), 2u);
  EXPECT_FLOAT_EQ(extremes.firstSamples[0], -1.0f);
  EXPECT_FLOAT_EQ(extremes.firstSamples[1], 32767.0f / 32768.0f);
}

}  // namespace
