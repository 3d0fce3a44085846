// How a recording judges a move of its record stream (the student's choice is followed, the server's
// rescue onto the speakers' monitor after an unplug is not, a check that cannot tell ends the waiting),
// and what becomes of the audio that waits meanwhile, at a stop too.

#include "platform/recorder/moved_source.h"

#include "support/audio_fixtures.h"

#include <gtest/gtest.h>

using moved_source::Hold;
using moved_source::judge;
using moved_source::Known;
using moved_source::Verdict;

namespace {

TEST(MovedSource, TheStudentsMoveIsFollowedAndTheRescueOntoAMonitorIsNot) {
  struct Case {
    const char* name;
    bool onMicrophone;
    Known newIsMonitor;
    std::optional<Known> previousThere;
    Verdict verdict;
  };
  const Case cases[] = {
      {"first whether the source the recording was on is still there", true, Known::no, std::nullopt,
       Verdict::askPrevious},
      {"to a monitor while the microphone is there: the student's choice", true, Known::yes, Known::yes,
       Verdict::follow},
      {"to another microphone while the microphone is there: the student's choice", true, Known::no, Known::yes,
       Verdict::follow},
      {"to a monitor after the microphone went: the server's rescue", true, Known::yes, Known::no, Verdict::refuse},
      {"to another microphone after the microphone went: the rescue, followed", true, Known::no, Known::no,
       Verdict::followRescue},
      {"to a monitor, and whether the microphone is there cannot be told", true, Known::yes, Known::unknown,
       Verdict::refuse},
      {"to another microphone, and whether the microphone is there cannot be told", true, Known::no,
       Known::unknown, Verdict::followRescue},
      {"to a source that cannot be checked, the microphone there", true, Known::unknown, Known::yes,
       Verdict::refuse},
      {"to a source that cannot be checked, the microphone gone", true, Known::unknown, Known::no,
       Verdict::refuse},
      {"a recording on a monitor, to another monitor by the student", false, Known::yes, Known::yes,
       Verdict::follow},
      {"a recording on a monitor, rescued to another monitor", false, Known::yes, Known::no,
       Verdict::followRescue},
      {"a recording on a monitor, to a source that cannot be checked", false, Known::unknown, Known::unknown,
       Verdict::followRescue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(judge(c.onMicrophone, c.newIsMonitor, c.previousThere), c.verdict);
  }
}

// What arrives while a move is judged waits, and what comes of it: passed on in order when followed,
// left out with everything after it when refused, and handed over at a stop that came meanwhile.
TEST(MovedSource, WhatArrivesWhileAMoveIsJudgedWaitsForTheVerdict) {
  const QByteArray before = test_support::pcmPattern(3200, 1);
  const QByteArray during = test_support::pcmPattern(3200, 2);
  const QByteArray after = test_support::pcmPattern(3200, 3);

  Hold opening;
  EXPECT_TRUE(opening.holding()) << "a stream holds until its source is known";
  EXPECT_TRUE(opening.arrived(before).isEmpty());
  EXPECT_EQ(opening.follow(), before);
  EXPECT_EQ(opening.arrived(during), during);

  Hold followed;
  followed.follow();
  EXPECT_EQ(followed.arrived(before), before);
  followed.hold();
  EXPECT_TRUE(followed.arrived(during).isEmpty());
  EXPECT_TRUE(followed.arrived(after).isEmpty());
  EXPECT_EQ(followed.follow(), during + after);
  EXPECT_FALSE(followed.holding());
  EXPECT_EQ(followed.arrived(before), before);

  Hold refused;
  refused.follow();
  refused.hold();
  refused.arrived(during);
  refused.refuse();
  EXPECT_FALSE(refused.holding()) << "a refusal ends the waiting";
  EXPECT_TRUE(refused.arrived(after).isEmpty());
  refused.hold();
  EXPECT_TRUE(refused.follow().isEmpty());
  EXPECT_TRUE(refused.stopped().isEmpty()) << "the speakers reached the recording at its stop";

  Hold stopped;
  stopped.follow();
  stopped.hold();
  stopped.arrived(during);
  stopped.arrived(after);
  EXPECT_EQ(stopped.stopped(), during + after) << "a stop dropped what waited";
  EXPECT_FALSE(stopped.holding());
  EXPECT_TRUE(stopped.stopped().isEmpty());
}

}  // namespace
