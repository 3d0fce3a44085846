// The watch on a microphone that delivers nothing: when it says so, when it takes the notice back, and
// that it leaves alone the notice of a capture that ended by itself.

#include "features/recording/silence_watch.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct WatchCase {
  const char* name;
  SilenceWatch watch;
  CaptureIssue after;
};

class SilenceWatchCases : public ::testing::TestWithParam<WatchCase> {};

TEST_P(SilenceWatchCases, TellsAndClearsOnlyItsOwnNotice) {
  EXPECT_EQ(int(watchSilence(GetParam().watch)), int(GetParam().after));
}

constexpr CaptureIssue kNone = CaptureIssue::none;
constexpr CaptureIssue kNoAudio = CaptureIssue::noAudio;
constexpr CaptureIssue kDiskFull = CaptureIssue::diskFull;

INSTANTIATE_TEST_SUITE_P(
    Cases, SilenceWatchCases,
    ::testing::Values(WatchCase{"silentAtTheLimit", {kNone, false, 5s, 5s, true}, kNoAudio},
                      WatchCase{"silentJustBeforeTheLimit", {kNone, false, 4999ms, 5s, true}, kNone},
                      WatchCase{"heardFromTheStart", {kNone, true, 60s, 5s, true}, kNone},
                      WatchCase{"pausedOrNoCaptureRunning", {kNone, false, 60s, 5s, false}, kNone},
                      WatchCase{"stillSilent", {kNoAudio, false, 60s, 5s, true}, kNoAudio},
                      WatchCase{"firstSoundClearsIt", {kNoAudio, true, 60s, 5s, true}, kNone},
                      WatchCase{"firstSoundWhilePaused", {kNoAudio, true, 60s, 5s, false}, kNone},
                      WatchCase{"anEndedCaptureKeepsItsNotice", {kDiskFull, false, 60s, 5s, true}, kDiskFull},
                      WatchCase{"anEndedCaptureKeepsItsNoticeAfterSound", {kDiskFull, true, 60s, 5s, true}, kDiskFull}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

}  // namespace
