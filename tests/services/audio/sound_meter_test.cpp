// What the sound meter counts as heard: windows of 100 ms above the floor, also when the PCM arrives in
// pieces that do not end on a window (as Qt and the sound server deliver it).

#include "services/audio/sound_meter.h"

#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <random>

namespace {

// Samples of -1, 0 and 1 at random: the dither of a muted input.
QByteArray ditherPcm(double seconds) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> step(-1, 1);
  QByteArray out;
  for (int i = 0; i < int(seconds * 16000); ++i) {
    char bytes[2];
    qToLittleEndian<qint16>(qint16(step(random)), bytes);
    out.append(bytes, 2);
  }
  return out;
}

struct MeterCase {
  const char* name;
  QByteArray pcm;
  qsizetype pieceBytes;
  int heardWindows;
};

class SoundMeterCases : public ::testing::TestWithParam<MeterCase> {};

TEST_P(SoundMeterCases, CountsTheWindowsAboveTheFloorWhateverThePieces) {
  const MeterCase& c = GetParam();
  SoundMeter meter;
  int heard = 0;
  for (qsizetype at = 0; at < c.pcm.size(); at += c.pieceBytes) heard += meter.add(QByteArrayView(c.pcm).sliced(at, std::min(c.pieceBytes, c.pcm.size() - at)));
  EXPECT_EQ(heard, c.heardWindows);
}

const QByteArray kTone = test_support::tonePcm(1.0, 0.1);
const QByteArray kZeros(32000, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundMeterCases,
    ::testing::Values(MeterCase{"zeros", kZeros, 3200, 0}, MeterCase{"toneInWindows", kTone, 3200, 10},
                      // Pieces that straddle the windows: each window is judged whole, once.
                      MeterCase{"toneInPiecesOf3000", kTone, 3000, 10},
                      MeterCase{"toneInPiecesOf2240", kTone, 2240, 10},
                      MeterCase{"toneInOnePiece", kTone, 32000, 10},
                      MeterCase{"toneInSamples", kTone, 2, 10},
                      // The last 50 ms wait for the rest of their window.
                      MeterCase{"anIncompleteWindowWaits", test_support::tonePcm(0.95, 0.1), 4800, 9},
                      // Half a second of tone, then zeros, in pieces of 4,800: the window that holds the
                      // end of the tone is heard, the zeros are not.
                      MeterCase{"toneThenZerosAcrossAPiece", test_support::tonePcm(0.5, 0.1) + QByteArray(16000, '\0'), 4800, 5},
                      MeterCase{"aMutedInputsDither", ditherPcm(1.0), 3000, 0},
                      MeterCase{"hissBelowTheFloor", test_support::hissPcm(1.0, -88), 3000, 0},
                      MeterCase{"aQuietRoom", test_support::hissPcm(1.0, -70), 2240, 10},
                      MeterCase{"aLouderRoom", test_support::hissPcm(1.0, -55), 3000, 10}),
    [](const ::testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

TEST(SoundMeter, ResetDropsAnIncompleteWindow) {
  SoundMeter meter;
  EXPECT_EQ(meter.add(kTone.first(1600)), 0);
  meter.reset();
  EXPECT_EQ(meter.add(kZeros.first(1600)), 0);  // would complete the tone's window without the reset
  EXPECT_EQ(meter.add(kZeros.first(1600)), 0);
  EXPECT_EQ(meter.add(kTone.first(3200)), 1);
}

}  // namespace
