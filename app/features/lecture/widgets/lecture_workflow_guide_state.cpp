/*
 * Works out from a few flags which of two processing steps is current and everything each step's
 * row shows. The current step is decided first, then the header, then each row's fixed texts and
 * conditions, and a last pass narrows these by the row's state and the busy step. The result
 * depends only on the inputs and the interface language.
 */
#include "features/lecture/widgets/lecture_workflow_guide_state.h"

#include "l10n/l10n.h"

namespace {

int stepNumber(LectureWorkflowStep step) { return step == LectureWorkflowStep::whisper ? 1 : 2; }

// No current step means every row is done. With generate current, whisper is done (1 < 2); with
// whisper current, generate is pending (2 > 1).
WorkflowRowState rowState(LectureWorkflowStep step, std::optional<LectureWorkflowStep> current) {
  if (!current) return WorkflowRowState::done;
  if (step == *current) return WorkflowRowState::current;
  return stepNumber(step) < stepNumber(*current) ? WorkflowRowState::done : WorkflowRowState::pending;
}

}  // namespace

QString workflowStepName(LectureWorkflowStep step) {
  return step == LectureWorkflowStep::whisper ? QStringLiteral("whisper") : QStringLiteral("generate");
}

WorkflowGuideState workflowGuideState(const WorkflowGuideInputs& inputs) {
  const AppLocalizations& t = l10n::tr();
  const bool whisperSettled = inputs.flags.whisperDone || inputs.flags.whisperSkipped ||
                              (!inputs.audioAvailable && inputs.transcriptPresent);

  WorkflowGuideState state;
  // The order matters: while step 1 is unsettled it stays current even if a summary already
  // exists.
  if (!whisperSettled) {
    state.current = LectureWorkflowStep::whisper;
  } else if (!inputs.summaryPresent) {
    state.current = LectureWorkflowStep::generate;
  }
  state.allDone = !state.current.has_value();
  // The current step is read only when allDone is false, which is exactly when it holds a value.
  state.headerText = state.allDone ? t.workflowDone() : t.workflowStep(stepNumber(*state.current));
  state.anyRunning = inputs.busyStep.has_value();
  const QString busyLabel = inputs.busyLabel.isEmpty() ? t.processing() : inputs.busyLabel;

  WorkflowStepRow& whisper = state.rows[0];
  whisper.step = LectureWorkflowStep::whisper;
  whisper.title = t.stepCloudTitle();
  whisper.description = inputs.audioAvailable ? t.stepCloudDesc() : t.stepCloudNoAudio();
  whisper.doneLabel = inputs.flags.whisperSkipped ? t.skipped() : t.done();
  whisper.actionLabel = inputs.transcriptPresent ? t.startChatgptTranscription() : t.startTranscription();
  whisper.hasAction = inputs.audioAvailable;
  // Only the condition from the inputs; the loop below also requires the row to be current.
  whisper.showSkip = inputs.transcriptPresent;

  WorkflowStepRow& generate = state.rows[1];
  generate.step = LectureWorkflowStep::generate;
  generate.title = t.stepGenerateTitle();
  generate.description = t.stepGenerateDesc();
  generate.doneLabel = t.done();
  generate.actionLabel = t.generateAiContent();
  generate.hasAction = inputs.transcriptPresent;
  generate.showExtra = true;

  // Runs after the rows are filled, because it reads their hasAction, showSkip and showExtra.
  for (WorkflowStepRow& row : state.rows) {
    row.state = rowState(row.step, state.current);
    const bool current = row.state == WorkflowRowState::current;
    row.showRedo = row.state == WorkflowRowState::done && row.hasAction;
    row.showSkip = current && row.showSkip;
    row.showExtra = current && row.showExtra;
    // An empty busyStep equals no step, so no row runs then.
    row.running = inputs.busyStep == row.step;
    row.busyLabel = row.running ? busyLabel : QString();
    row.actionEnabled = !state.anyRunning && row.hasAction;
  }
  return state;
}
