// What the workflow guide shows for a recording's flags and facts, and what it enables while a step runs.

#include "features/lecture/widgets/lecture_workflow_guide_state.h"

#include "l10n/l10n.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

// The guard is a member, so English is set before a test body runs and stays set until the fixture
// is destroyed. Expected texts come from l10n::tr() and workflowGuideState takes no locale among
// its inputs, so both sides must read the same language for the comparisons to hold.
class WorkflowGuideStateTest : public ::testing::Test {
 private:
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

// The flags a recording has after it was skipped and then transcribed in the cloud, through the store.
LectureWorkflowFlags flagsAfterSkipThenCloud() {
  // All three calls use recording 4, so load reads back what the two writes left. The order is the
  // point: the skip is stored first and the cloud result second, and the table expects the label
  // "done" rather than "skipped" from these flags.
  LectureWorkflowStore store(std::make_shared<test_support::InMemoryPreferenceStore>());
  awaitTask(store.skipWhisper(4));
  awaitTask(store.markWhisperDone(4));
  return awaitTask(store.load(4));
}

// What one row shows; empty texts where the row shows none.
struct RowView {
  // Compared for every row, and it also decides which of the two labels below is compared at all.
  WorkflowRowState state;
  QString doneLabel;    // compared only for done rows
  QString actionLabel;  // compared only for current rows
  bool redo;
  bool skip;
  // Compared in every state, so pending rows need a true value here too: step 2 is pending but
  // enabled when a transcript exists, and pending and disabled when there is none.
  bool actionEnabled;
  // Doubles as the expectation for running: a non-empty text means the row must report that it
  // runs.
  QString busyLabel;  // the running row's, else empty
};

TEST_F(WorkflowGuideStateTest, FollowsTheFlagsAndFactsOfTheRecording) {
  const AppLocalizations& t = l10n::tr();
  const LectureWorkflowFlags none;
  // Designated initialisers must follow the order in which the struct declares its members, so
  // whisperDone comes first.
  const LectureWorkflowFlags skipped{.whisperDone = false, .whisperSkipped = true};
  const LectureWorkflowFlags afterCloud = flagsAfterSkipThenCloud();
  using S = WorkflowRowState;
  using Step = LectureWorkflowStep;

  // Inputs that a case leaves out keep their defaults, so a case without busyStep expects nothing
  // to run. The rows are positional: {S::current, {}, label, false, true, true, {}} is a current
  // row with that action label, no Redo, a Skip, an enabled action and no busy text.
  const struct {
    const char* name;
    WorkflowGuideInputs inputs;
    QString header;
    bool anyRunning;
    RowView whisper;
    RowView generate;
  } cases[] = {
      {"new recording with audio and transcript",
       {.flags = none, .audioAvailable = true, .transcriptPresent = true},
       t.workflowStep(1), false,
       {S::current, {}, t.startChatgptTranscription(), false, true, true, {}},
       {S::pending, {}, {}, false, false, true, {}}},
      {"the same after skipping",
       {.flags = skipped, .audioAvailable = true, .transcriptPresent = true},
       t.workflowStep(2), false,
       {S::done, t.skipped(), {}, true, false, true, {}},
       {S::current, {}, t.generateAiContent(), false, false, true, {}}},
      {"transcript without audio, no flags: no action, so no Redo",
       {.flags = none, .audioAvailable = false, .transcriptPresent = true},
       t.workflowStep(2), false,
       {S::done, t.done(), {}, false, false, false, {}},
       {S::current, {}, t.generateAiContent(), false, false, true, {}}},
      {"audio without transcript: no skip, and nothing to generate from yet",
       {.flags = none, .audioAvailable = true, .transcriptPresent = false},
       t.workflowStep(1), false,
       {S::current, {}, t.startTranscription(), false, false, true, {}},
       {S::pending, {}, {}, false, false, false, {}}},
      {"after the cloud transcription a stored skip is gone",
       {.flags = afterCloud, .audioAvailable = true, .transcriptPresent = true},
       t.workflowStep(2), false,
       {S::done, t.done(), {}, true, false, true, {}},
       {S::current, {}, t.generateAiContent(), false, false, true, {}}},
      {"while the generation runs",
       {.flags = skipped, .audioAvailable = true, .transcriptPresent = true, .busyStep = Step::generate,
        .busyLabel = QStringLiteral("Generating summary…")},
       t.workflowStep(2), true,
       {S::done, t.skipped(), {}, true, false, false, {}},
       {S::current, {}, t.generateAiContent(), false, false, false, QStringLiteral("Generating summary…")}},
      {"a running step without a label of its own",
       {.flags = none, .audioAvailable = true, .transcriptPresent = true, .busyStep = Step::whisper},
       t.workflowStep(1), true,
       {S::current, {}, t.startChatgptTranscription(), false, true, false, t.processing()},
       {S::pending, {}, {}, false, false, false, {}}},
      {"summary present and step 1 settled",
       {.flags = skipped, .audioAvailable = true, .transcriptPresent = true, .summaryPresent = true},
       t.workflowDone(), false,
       {S::done, t.skipped(), {}, true, false, true, {}},
       {S::done, t.done(), {}, true, false, true, {}}},
      {"a summary does not settle step 1",
       {.flags = none, .audioAvailable = true, .transcriptPresent = true, .summaryPresent = true},
       t.workflowStep(1), false,
       {S::current, {}, t.startChatgptTranscription(), false, true, true, {}},
       {S::pending, {}, {}, false, false, true, {}}},
  };

  for (const auto& c : cases) {
    // The checks below do not stop at a failure, so the case name has to travel with each message
    // to tell the cases apart.
    SCOPED_TRACE(c.name);
    const WorkflowGuideState state = workflowGuideState(c.inputs);
    EXPECT_EQ(state.headerText, c.header);
    // allDone has no column of its own. It is derived from the header, so only the case with the
    // summary and a skipped step 1 expects true.
    EXPECT_EQ(state.allDone, c.header == t.workflowDone());
    EXPECT_EQ(state.anyRunning, c.anyRunning);
    // The order matches state.rows: index 0 is the transcription step, index 1 the generation
    // step.
    const RowView* expected[] = {&c.whisper, &c.generate};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "step 1" : "step 2");
      const WorkflowStepRow& row = state.rows[i];
      const RowView& want = *expected[i];
      EXPECT_EQ(row.step, i == 0 ? Step::whisper : Step::generate);
      EXPECT_EQ(row.state, want.state);
      if (want.state == S::done) {
        EXPECT_EQ(row.doneLabel, want.doneLabel);
      }
      if (want.state == S::current) {
        EXPECT_EQ(row.actionLabel, want.actionLabel);
      }
      EXPECT_EQ(row.showRedo, want.redo);
      EXPECT_EQ(row.showSkip, want.skip);
      EXPECT_EQ(row.actionEnabled, want.actionEnabled);
      // A step that runs without a label of its own still expects text here, the general
      // processing text, so the derived value is true for it as well.
      EXPECT_EQ(row.running, !want.busyLabel.isEmpty());
      EXPECT_EQ(row.busyLabel, want.busyLabel);
      // Step 2's language drop-down and extra button belong to it while it is current.
      EXPECT_EQ(row.showExtra, i == 1 && want.state == S::current);
    }
    // Ties current to the rows: when it is set, the row it names must be in the current state, and
    // it may be unset only when everything is done.
    if (state.current) {
      EXPECT_EQ(state.rows[*state.current == Step::whisper ? 0 : 1].state, S::current);
    } else {
      EXPECT_TRUE(state.allDone);
    }
  }
}

TEST_F(WorkflowGuideStateTest, DescribesStepOneByWhetherThereIsAudio) {
  const AppLocalizations& t = l10n::tr();
  for (const bool audio : {true, false}) {
    SCOPED_TRACE(audio ? "audio" : "no audio");
    // The flags are left out, so only the audio differs between the two passes. Step 1 changes its
    // description with it, while its title and both texts of step 2 stay the same.
    const WorkflowGuideState state = workflowGuideState({.audioAvailable = audio, .transcriptPresent = false});
    EXPECT_EQ(state.rows[0].title, t.stepCloudTitle());
    EXPECT_EQ(state.rows[0].description, audio ? t.stepCloudDesc() : t.stepCloudNoAudio());
    EXPECT_EQ(state.rows[1].title, t.stepGenerateTitle());
    EXPECT_EQ(state.rows[1].description, t.stepGenerateDesc());
  }
  // Neither audio nor transcript: step 1 stays current, with a disabled button and no way to skip.
  const WorkflowGuideState empty = workflowGuideState({});
  // With no transcript, step 1 cannot count as settled, so it stays current although there is no
  // audio to transcribe.
  EXPECT_EQ(empty.rows[0].state, WorkflowRowState::current);
  EXPECT_FALSE(empty.rows[0].actionEnabled);
  EXPECT_FALSE(empty.rows[0].showSkip);
}

}  // namespace
