/*
 * Holds the guide's inputs as separate properties and keeps a computed state beside them for QML
 * to bind to. Each setter goes through update, which stores a changed value, announces it and
 * recomputes; recompute gathers the inputs, calls workflowGuideState and announces the state only
 * if it differs. The rows are turned into maps when read, while the language look-ups work on the
 * application's language table and the stored tag.
 */
#include "features/lecture/widgets/lecture_workflow_guide_view_model.h"

#include "core/language/app_languages.h"

#include <QVariantMap>

namespace {

// Without a default case, the compiler can warn when a new state has no name here. A value outside
// the enum must not reach the end.
QString rowStateName(WorkflowRowState state) {
  switch (state) {
    case WorkflowRowState::done:
      return QStringLiteral("done");
    case WorkflowRowState::current:
      return QStringLiteral("current");
    case WorkflowRowState::pending:
      return QStringLiteral("pending");
  }
  Q_UNREACHABLE();
}

// The reverse of workflowStepName, found by comparing its results, so the spellings stay in one
// place. An empty or unknown name gives no step, which the guide treats as nothing running.
std::optional<LectureWorkflowStep> stepNamed(const QString& name) {
  for (const LectureWorkflowStep step : {LectureWorkflowStep::whisper, LectureWorkflowStep::generate}) {
    if (workflowStepName(step) == name) return step;
  }
  return std::nullopt;
}

}  // namespace

// Computes once at the start, so the header and both rows are filled before QML sets its first
// input.
LectureWorkflowGuideViewModel::LectureWorkflowGuideViewModel(QObject* parent) : QObject(parent) { recompute(); }

// An unchanged value emits nothing. inputsChanged goes out before the recompute, so a handler that
// reads rows or headerText at that moment still gets the previous state; stateChanged follows if
// they differ.
template <typename T>
void LectureWorkflowGuideViewModel::update(T& member, const T& value) {
  if (member == value) return;
  member = value;
  emit inputsChanged();
  recompute();
}

void LectureWorkflowGuideViewModel::setWhisperDone(bool value) { update(whisperDone_, value); }
void LectureWorkflowGuideViewModel::setWhisperSkipped(bool value) { update(whisperSkipped_, value); }
void LectureWorkflowGuideViewModel::setAudioAvailable(bool value) { update(audioAvailable_, value); }
void LectureWorkflowGuideViewModel::setTranscriptPresent(bool value) { update(transcriptPresent_, value); }
void LectureWorkflowGuideViewModel::setSummaryPresent(bool value) { update(summaryPresent_, value); }
void LectureWorkflowGuideViewModel::setBusyStep(const QString& value) { update(busyStep_, value); }
void LectureWorkflowGuideViewModel::setBusyLabel(const QString& value) { update(busyLabel_, value); }
// The tag is no part of the guide's state, so this change reaches QML through inputsChanged, which
// languageIndex also notifies with.
void LectureWorkflowGuideViewModel::setOutputLanguageTag(const QString& value) { update(outputLanguageTag_, value); }

void LectureWorkflowGuideViewModel::recompute() {
  WorkflowGuideInputs inputs;
  inputs.flags = LectureWorkflowFlags{.whisperDone = whisperDone_, .whisperSkipped = whisperSkipped_};
  inputs.audioAvailable = audioAvailable_;
  inputs.transcriptPresent = transcriptPresent_;
  inputs.summaryPresent = summaryPresent_;
  inputs.busyStep = stepNamed(busyStep_);
  inputs.busyLabel = busyLabel_;
  WorkflowGuideState next = workflowGuideState(inputs);
  // Spares QML from rebuilding the rows when an input has no visible effect, such as a new
  // busyLabel while no step runs.
  if (next == state_) return;
  state_ = std::move(next);
  emit stateChanged();
}

// Builds a new list on each read. The numbers are 1 and 2, and only the second row has last set,
// since 1 + 1 equals the array's size.
QVariantList LectureWorkflowGuideViewModel::rows() const {
  QVariantList rows;
  for (std::size_t i = 0; i < state_.rows.size(); ++i) {
    const WorkflowStepRow& row = state_.rows[i];
    rows.append(QVariantMap{{QStringLiteral("step"), workflowStepName(row.step)},
                            {QStringLiteral("number"), static_cast<int>(i) + 1},
                            {QStringLiteral("state"), rowStateName(row.state)},
                            {QStringLiteral("title"), row.title},
                            {QStringLiteral("description"), row.description},
                            {QStringLiteral("doneLabel"), row.doneLabel},
                            {QStringLiteral("actionLabel"), row.actionLabel},
                            {QStringLiteral("hasAction"), row.hasAction},
                            {QStringLiteral("showRedo"), row.showRedo},
                            {QStringLiteral("showSkip"), row.showSkip},
                            {QStringLiteral("showExtra"), row.showExtra},
                            {QStringLiteral("running"), row.running},
                            {QStringLiteral("busyLabel"), row.busyLabel},
                            {QStringLiteral("actionEnabled"), row.actionEnabled},
                            {QStringLiteral("last"), i + 1 == state_.rows.size()}});
  }
  return rows;
}

QVariantList LectureWorkflowGuideViewModel::languages() {
  QVariantList languages;
  for (const AppLanguage& language : AppLanguages::all()) {
    languages.append(QVariantMap{{QStringLiteral("tag"), language.tag},
                                 {QStringLiteral("nativeName"), language.nativeName}});
  }
  return languages;
}

// The tag must match a table entry exactly.
int LectureWorkflowGuideViewModel::languageIndex() const {
  const QList<AppLanguage>& all = AppLanguages::all();
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (all[i].tag == outputLanguageTag_) return static_cast<int>(i);
  }
  return -1;
}

// The -1 that languageIndex gives for an unknown tag comes back as an empty tag here.
QString LectureWorkflowGuideViewModel::languageTagAt(int index) const {
  const QList<AppLanguage>& all = AppLanguages::all();
  return index >= 0 && index < all.size() ? all[index].tag : QString();
}
