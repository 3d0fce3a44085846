#pragma once

#include "features/lecture/widgets/lecture_workflow_guide_state.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The workflow guide's state for QML: the guide's inputs as writable properties, and what
// workflowGuideState makes of them (header, rows) plus the output-language choices. Rows are maps with
// the keys step ("whisper"/"generate"), number, state ("done"/"current"/"pending"), title, description,
// doneLabel, actionLabel, hasAction, showRedo, showSkip, showExtra, running, busyLabel, actionEnabled and
// last.
class LectureWorkflowGuideViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool whisperDone READ whisperDone WRITE setWhisperDone NOTIFY inputsChanged)
  Q_PROPERTY(bool whisperSkipped READ whisperSkipped WRITE setWhisperSkipped NOTIFY inputsChanged)
  Q_PROPERTY(bool audioAvailable READ audioAvailable WRITE setAudioAvailable NOTIFY inputsChanged)
  Q_PROPERTY(bool transcriptPresent READ transcriptPresent WRITE setTranscriptPresent NOTIFY inputsChanged)
  Q_PROPERTY(bool summaryPresent READ summaryPresent WRITE setSummaryPresent NOTIFY inputsChanged)
  // "whisper", "generate", or empty while nothing runs.
  Q_PROPERTY(QString busyStep READ busyStep WRITE setBusyStep NOTIFY inputsChanged)
  Q_PROPERTY(QString busyLabel READ busyLabel WRITE setBusyLabel NOTIFY inputsChanged)
  // The tag of the AI output language the drop-down shows.
  Q_PROPERTY(QString outputLanguageTag READ outputLanguageTag WRITE setOutputLanguageTag NOTIFY inputsChanged)

  Q_PROPERTY(bool allDone READ allDone NOTIFY stateChanged)
  Q_PROPERTY(QString headerText READ headerText NOTIFY stateChanged)
  Q_PROPERTY(bool anyRunning READ anyRunning NOTIFY stateChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
  // The eleven languages in table order, each {tag, nativeName}.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  // The position of outputLanguageTag in `languages`, -1 when it is none of them.
  Q_PROPERTY(int languageIndex READ languageIndex NOTIFY inputsChanged)

 public:
  explicit LectureWorkflowGuideViewModel(QObject* parent = nullptr);

  bool whisperDone() const { return whisperDone_; }
  bool whisperSkipped() const { return whisperSkipped_; }
  bool audioAvailable() const { return audioAvailable_; }
  bool transcriptPresent() const { return transcriptPresent_; }
  bool summaryPresent() const { return summaryPresent_; }
  const QString& busyStep() const { return busyStep_; }
  const QString& busyLabel() const { return busyLabel_; }
  const QString& outputLanguageTag() const { return outputLanguageTag_; }

  void setWhisperDone(bool value);
  void setWhisperSkipped(bool value);
  void setAudioAvailable(bool value);
  void setTranscriptPresent(bool value);
  void setSummaryPresent(bool value);
  void setBusyStep(const QString& value);
  void setBusyLabel(const QString& value);
  void setOutputLanguageTag(const QString& value);

  bool allDone() const { return state_.allDone; }
  const QString& headerText() const { return state_.headerText; }
  bool anyRunning() const { return state_.anyRunning; }
  QVariantList rows() const;
  static QVariantList languages();
  int languageIndex() const;

  // The tag of the language at `index` of `languages`, empty when out of range.
  Q_INVOKABLE QString languageTagAt(int index) const;

  const WorkflowGuideState& state() const { return state_; }

 signals:
  void inputsChanged();
  void stateChanged();

 private:
  template <typename T>
  void update(T& member, const T& value);
  void recompute();

  bool whisperDone_ = false;
  bool whisperSkipped_ = false;
  bool audioAvailable_ = false;
  bool transcriptPresent_ = false;
  bool summaryPresent_ = false;
  QString busyStep_;
  QString busyLabel_;
  QString outputLanguageTag_;
  WorkflowGuideState state_;
};
