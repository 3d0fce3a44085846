// The audio handed to the recogniser around a speech segment: the ring of recent samples and the cut of
// pre-roll and tail, which must never hand the same audio over twice.

#include "segment_audio.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Samples whose value is their index in the recording, so a copy shows where it came from.
std::vector<float> indices(qint64 from, qint64 to) {
  std::vector<float> values(static_cast<size_t>(to - from));
  std::iota(values.begin(), values.end(), static_cast<float>(from));
  return values;
}

std::vector<float> copied(const SampleHistory& history, qint64 from, qint64 to) {
  std::vector<float> out;
  history.copyTo(from, to, out);
  return out;
}

TEST(SampleHistory, KeepsTheNewestSamplesAcrossTheRingsEnd) {
  SampleHistory history(10);
  history.restartAt(100);
  const std::vector<float> first = indices(100, 107);
  history.append(first.data(), 7);
  EXPECT_EQ(history.begin(), 100);
  EXPECT_EQ(history.end(), 107);
  EXPECT_EQ(copied(history, 102, 105), indices(102, 105));

  const std::vector<float> second = indices(107, 115);  // wraps: 100..104 fall out
  history.append(second.data(), 8);
  EXPECT_EQ(history.begin(), 105);
  EXPECT_EQ(history.end(), 115);
  EXPECT_EQ(copied(history, 105, 115), indices(105, 115));
  // Only the part that is still kept is copied.
  EXPECT_EQ(copied(history, 90, 108), indices(105, 108));
  EXPECT_EQ(copied(history, 113, 200), indices(113, 115));
  EXPECT_TRUE(copied(history, 108, 108).empty());
}

TEST(SampleHistory, AnAppendLargerThanTheRingKeepsItsNewestSamples) {
  SampleHistory history(4);
  const std::vector<float> samples = indices(0, 11);
  history.append(samples.data(), 11);
  EXPECT_EQ(history.begin(), 7);
  EXPECT_EQ(copied(history, 0, 11), indices(7, 11));

  history.restartAt(50);  // a gap in the recording: nothing before it is kept
  EXPECT_EQ(history.begin(), 50);
  EXPECT_EQ(history.end(), 50);
  EXPECT_TRUE(copied(history, 0, 60).empty());
}

struct CutCase {
  const char* name;
  qint64 start, end, decodedUpTo, historyBegin, historyEnd;
  qint64 from, speechFrom, to;
  bool empty;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class SegmentCutting : public ::testing::TestWithParam<CutCase> {};

// Pre-roll 300 and tail 200 samples throughout.
TEST_P(SegmentCutting, TakesPreRollAndTailWithoutHandingAudioOverTwice) {
  const CutCase& c = GetParam();
  const SegmentCut cut = cutSegment(c.start, c.end, c.decodedUpTo, c.historyBegin, c.historyEnd, 300, 200);
  EXPECT_EQ(cut.from, c.from);
  EXPECT_EQ(cut.speechFrom, c.speechFrom);
  EXPECT_EQ(cut.to, c.to);
  EXPECT_EQ(cut.empty(), c.empty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentCutting,
    ::testing::Values(
        CutCase{"wholePreRollAndTail", 1000, 2000, 0, 0, 3000, 700, 1000, 2200, false},
        CutCase{"preRollStopsAtThePreviousCut", 1000, 2000, 900, 0, 3000, 900, 1000, 2200, false},
        CutCase{"previousCutEndsRightAtTheStart", 1000, 2000, 1000, 0, 3000, 1000, 1000, 2200, false},
        CutCase{"headAlreadyHandedOverWithTheTail", 1000, 2000, 1150, 0, 3000, 1150, 1150, 2200, false},
        CutCase{"preRollStopsAtTheOldestKeptSample", 1000, 2000, 0, 850, 3000, 850, 1000, 2200, false},
        CutCase{"historyStartsAfterTheSegmentStart", 1000, 2000, 0, 1500, 3000, 1000, 1000, 2200, false},
        CutCase{"recordingStartsInsidePreRoll", 100, 900, 0, 0, 1500, 0, 100, 1100, false},
        CutCase{"tailStopsAtTheNewestSample", 1000, 2000, 0, 0, 2050, 700, 1000, 2050, false},
        CutCase{"noSampleAfterTheEnd", 1000, 2000, 0, 0, 2000, 700, 1000, 2000, false},
        CutCase{"segmentWhollyHandedOverBefore", 1000, 2000, 2100, 0, 3000, 2000, 2000, 2000, true},
        CutCase{"segmentEndsWhereThePreviousCutEnds", 1000, 2000, 2000, 0, 3000, 2000, 2000, 2000, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
