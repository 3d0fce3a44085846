// The watch on a microphone that delivers nothing: when it says so, when it takes the notice back, and
// that it leaves alone the notice of a capture that ended by itself.

#include "features/recording/silence_watch.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One call of the watch and the issue it must return. The inner braces fill SilenceWatch by
// position, so reordering its fields would shift the values in the rows below.
struct WatchCase {
  const char* name;
  SilenceWatch watch;
  CaptureIssue after;
};

class SilenceWatchCases : public ::testing::TestWithParam<WatchCase> {};

// A row is a single call with the notice shown so far passed in as current, so a sequence such as
// quiet followed by sound is played by starting from noAudio. The limit is inclusive: with
// noAudioAfter at 5s, 5s without sound turns none into noAudio, while 4999ms leaves none.
TEST_P(SilenceWatchCases, TellsAndClearsOnlyItsOwnNotice) {
  // Both sides are cast to int, so a failure prints issue numbers; the row's name tells which case
  // it was.
  EXPECT_EQ(int(watchSilence(GetParam().watch)), int(GetParam().after));
}

constexpr CaptureIssue kNone = CaptureIssue::none;
constexpr CaptureIssue kNoAudio = CaptureIssue::noAudio;
constexpr CaptureIssue kNoInput = CaptureIssue::noInput;
// A notice the watch did not set: it must come back unchanged both after 60s with nothing arriving
// and when sound is heard at 0ms.
constexpr CaptureIssue kDiskFull = CaptureIssue::diskFull;

// Fields: current, sinceHeard, soundArriving, noAudioAfter, capturing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceWatchCases,
    ::testing::Values(WatchCase{"quietAtTheLimit", {kNone, 5s, true, 5s, true}, kNoAudio},
                      WatchCase{"quietJustBeforeTheLimit", {kNone, 4999ms, true, 5s, true}, kNone},
                      WatchCase{"heardRecently", {kNone, 300ms, true, 5s, true}, kNone},
                      WatchCase{"stillQuiet", {kNoAudio, 60s, true, 5s, true}, kNoAudio},
                      WatchCase{"soundClearsIt", {kNoAudio, 100ms, true, 5s, true}, kNone},
                      WatchCase{"nothingArrives", {kNone, 2s, false, 5s, true}, kNoInput},
                      WatchCase{"nothingArrivesAfterQuiet", {kNoAudio, 60s, false, 5s, true}, kNoInput},
                      WatchCase{"audioArrivesAgainButQuiet", {kNoInput, 60s, true, 5s, true}, kNoAudio},
                      WatchCase{"audioArrivesAgainWithSound", {kNoInput, 0ms, true, 5s, true}, kNone},
                      WatchCase{"pausedKeepsNone", {kNone, 60s, false, 5s, false}, kNone},
                      WatchCase{"pausedKeepsTheNotice", {kNoInput, 0ms, true, 5s, false}, kNoInput},
                      WatchCase{"anEndedCaptureKeepsItsNotice", {kDiskFull, 60s, false, 5s, true}, kDiskFull},
                      WatchCase{"anEndedCaptureKeepsItsNoticeAfterSound", {kDiskFull, 0ms, true, 5s, true}, kDiskFull}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

}  // namespace
