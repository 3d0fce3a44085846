#pragma once

#include "features/lecture/providers/lecture_workflow_store.h"

#include <QString>

#include <array>
#include <optional>

// The two processing steps of a recording, in order: the whole recording transcribed again by the AI
// speech service (may be skipped), then the AI content generated. A step's number is its position + 1.
enum class LectureWorkflowStep { whisper, generate };

// "whisper" or "generate": the step's name in object names and in QML.
QString workflowStepName(LectureWorkflowStep step);

// What the workflow guide is shown from.
struct WorkflowGuideInputs {
  LectureWorkflowFlags flags;
  bool audioAvailable = false;
  bool transcriptPresent = false;
  bool summaryPresent = false;
  // The step whose action runs now; any running step disables every action of the guide.
  std::optional<LectureWorkflowStep> busyStep;
  // The text on the running step's button; empty: the generic "processing" text.
  QString busyLabel;
};

enum class WorkflowRowState { done, current, pending };

// One step row of the guide, everything it shows and enables.
struct WorkflowStepRow {
  LectureWorkflowStep step = LectureWorkflowStep::whisper;
  WorkflowRowState state = WorkflowRowState::pending;
  QString title;
  QString description;
  QString doneLabel;
  QString actionLabel;
  // Whether the row has an action at all (the filled button is disabled without one; Redo needs one).
  bool hasAction = false;
  // A done row with an action offers Redo.
  bool showRedo = false;
  // A current row's skip button (step 1 with a transcript).
  bool showSkip = false;
  // A current row's extra button and output-language block (step 2).
  bool showExtra = false;
  // This row's step is the busy step: a current row's button shows a spinner and `busyLabel` (the
  // input's, else "processing"; empty on a row that is not running).
  bool running = false;
  QString busyLabel;
  // The filled button: no step running and the row has an action.
  bool actionEnabled = false;

  friend bool operator==(const WorkflowStepRow&, const WorkflowStepRow&) = default;
};

struct WorkflowGuideState {
  // Both steps settled and a summary present.
  bool allDone = false;
  // "Processing complete", or "Processing: step n of 2".
  QString headerText;
  std::optional<LectureWorkflowStep> current;
  // Some step runs: Redo, skip, the language drop-down and the extra button are disabled.
  bool anyRunning = false;
  std::array<WorkflowStepRow, 2> rows;

  friend bool operator==(const WorkflowGuideState&, const WorkflowGuideState&) = default;
};

// The guide's state in the interface language. Step 1 is settled when it is done or skipped, or when
// there is no audio but a transcript; the current step is then step 2 until a summary exists.
WorkflowGuideState workflowGuideState(const WorkflowGuideInputs& inputs);
