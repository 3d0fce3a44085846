#pragma once

#include "features/recording/presentation/recording_screen_rules.h"
#include "features/recording/recording_session_state.h"
#include "features/recording/widgets/live_transcript_feed.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QProperty>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>
#include <vector>

class RecordingSessionNotifier;

// The recording screen's state and operations over the recording session (recordingSessionProvider,
// kept alive while this view model listens to it): the speech language, segment length and engine
// chosen before and during a recording, the recording consent, the assignment of a new lecture to the
// course the screen was opened for, the hand-off to the lecture when the recording ends, the segment
// actions and the session's error messages.
//
// The settings load runs after the page's first frame (`shown`); until it has ended the chips and the
// microphone stay disabled, so that no recording starts in the session's default language. Destroyed
// while a recording runs or is paused (the page left by another path than End or the cross), it stops
// the recording, keeping the session alive until the stop has completed the row.
class RecordingViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // Route arguments: "lang" (a speech code; used only when it is one of the transcription languages)
  // and "courseId" (an integer; anything else counts as none).
  Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY courseIdChanged)

  // Each value notifies when it changes, and only then: the level from its own connection to the
  // recording service (several times a second, re-evaluating the level bars alone), every other one as a
  // binding over the session's and the page's state that Qt evaluates again when what it reads changes.
  Q_PROPERTY(double amplitude READ amplitude NOTIFY amplitudeChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)

  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  // "list", "listening", "recordingOnly" (recording without a live transcript: no usable on-device model),
  // "waiting" (no audio arrives; the notice says so) or "ready".
  Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
  // The lines of the hint of "listening" or "recordingOnly".
  Q_PROPERTY(QStringList hintLines READ hintLines NOTIFY hintLinesChanged)
  Q_PROPERTY(QString readyLine READ readyLine NOTIFY readyLineChanged)
  Q_PROPERTY(QString sourceLang READ sourceLang NOTIFY sourceLangChanged)
  Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageLabelChanged)
  Q_PROPERTY(QString lengthLabel READ lengthLabel NOTIFY lengthLabelChanged)
  Q_PROPERTY(QString engineLabel READ engineLabel NOTIFY engineLabelChanged)
  // What the screen tells of the capture (no sound arriving, a recording that ended by itself, a stop that
  // could not complete the recording's row), else why no live transcript comes (the speech model could not
  // be downloaded or was refused, the recogniser did not start; kept while the session says so, until the
  // next recording or another engine); empty for nothing. `captureIssueIsError`: the recording
  // ended (else it goes on). `captureIssueIcon`: its icon.
  Q_PROPERTY(QString captureIssue READ captureIssue NOTIFY captureIssueChanged)
  Q_PROPERTY(bool captureIssueIsError READ captureIssueIsError NOTIFY captureIssueIsErrorChanged)
  Q_PROPERTY(QString captureIssueIcon READ captureIssueIcon NOTIFY captureIssueIconChanged)
  // The controls: chips, highlight, split, microphone, end, aiTranscription, redDot, levelBars,
  // levelBarsActive (booleans) and micLook ("start", "pause", "resume" or "busy").
  Q_PROPERTY(QVariantMap controls READ controls NOTIFY controlsChanged)
  // The transcription languages for the language menu: {code, label}.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  Q_PROPERTY(QObject* transcript READ transcript CONSTANT)
  // The platform's own word for the close button.
  Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

 public:
  explicit RecordingViewModel(QObject* parent = nullptr);
  explicit RecordingViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~RecordingViewModel() override;

  const QString& lang() const { return lang_; }
  void setLang(const QString& lang);
  QVariant courseIdValue() const;
  void setCourseIdValue(const QVariant& value);
  std::optional<qint64> courseId() const { return courseId_; }

  QString title() const { return title_.value(); }
  QString elapsedText() const { return elapsedText_.value(); }
  QString body() const { return body_.value(); }
  QStringList hintLines() const { return hintLines_.value(); }
  QString readyLine() const { return readyLine_.value(); }
  QString sourceLang() const { return sourceLang_.value(); }
  QString languageLabel() const { return languageLabel_.value(); }
  QString lengthLabel() const { return lengthLabel_.value(); }
  QString engineLabel() const { return engineLabel_.value(); }
  double amplitude() const { return amplitude_.value(); }
  QString captureIssue() const { return captureIssue_.value(); }
  bool captureIssueIsError() const { return captureIssueIsError_.value(); }
  QString captureIssueIcon() const { return captureIssueIcon_.value(); }
  QVariantMap controls() const { return controls_.value(); }
  recording_screen::ControlStates controlStates() const;
  QVariantList languages() const;
  QObject* transcript() { return &feed_; }
  QString closeLabel() const;
  LiveTranscriptFeed& feed() { return feed_; }
  bool busy() const { return busy_.value(); }
  bool settingsLoaded() const { return settingsLoaded_.value(); }
  SttEngine engine() const { return engine_.value(); }

  // The page's first frame was drawn: loads the settings (once).
  Q_INVOKABLE void shown();
  // The microphone: pauses or resumes a recording, else starts one (after the recording consent).
  Q_INVOKABLE void toggleMicrophone();
  Q_INVOKABLE void highlight();
  Q_INVOKABLE void split();
  // End: stops and opens the new lecture in place of this screen (or leaves when nothing was recorded).
  // A stop that could not complete the lecture's row stays on the screen, whose notice tells it.
  Q_INVOKABLE void end();
  // The cross: stops (a recording is completed and kept) and leaves.
  Q_INVOKABLE void close();
  Q_INVOKABLE void chooseLanguage(const QString& code);
  // The segment-length chip: the length chosen in its sheet is stored and used at once.
  Q_INVOKABLE void chooseLength();
  // The engine chip: the engine chosen in its sheet is stored; a running recording switches to it.
  Q_INVOKABLE void chooseEngine();
  // The AI chip: after a confirmation, stops and opens the lecture, which transcribes it in the cloud. A
  // stop that could not complete the lecture's row sends nothing anywhere: the screen stays and tells it.
  Q_INVOKABLE void transcribeWithAi();
  Q_INVOKABLE void editSegment(const QVariant& segmentId);
  Q_INVOKABLE void correctSegment(const QVariant& segmentId);
  Q_INVOKABLE void deleteSegment(const QVariant& segmentId);

  // The flows behind the operations, for tests to await.
  QCoro::Task<void> loadSettings();
  QCoro::Task<void> toggleFlow();
  QCoro::Task<void> highlightFlow();
  QCoro::Task<void> endFlow();
  QCoro::Task<void> closeFlow();
  QCoro::Task<void> aiTranscriptionFlow();
  QCoro::Task<void> lengthFlow();
  QCoro::Task<void> engineFlow();
  QCoro::Task<void> editFlow(qint64 id);
  QCoro::Task<void> correctFlow(qint64 id);
  QCoro::Task<void> deleteFlow(qint64 id);

 signals:
  void langChanged();
  void courseIdChanged();
  void amplitudeChanged();
  void elapsedTextChanged();
  void titleChanged();
  void bodyChanged();
  void hintLinesChanged();
  void readyLineChanged();
  void sourceLangChanged();
  void languageLabelChanged();
  void lengthLabelChanged();
  void engineLabelChanged();
  void captureIssueChanged();
  void captureIssueIsErrorChanged();
  void captureIssueIconChanged();
  void controlsChanged();

 private:
  void start();
  // Binds every value of the page to what it is made of.
  void bindValues();
  void onSession(const RecordingSessionState& state);
  // The course's name, else the new lecture's title.
  void showTitle();
  void setBusy(bool busy);
  std::shared_ptr<RecordingSessionNotifier> notifier() const;
  std::optional<QString> segmentText(qint64 id) const;

  QString lang_;
  std::optional<qint64> courseId_;
  RecordingSessionState session_;
  std::optional<std::vector<Course>> courses_;
  bool loadStarted_ = false;
  LiveTranscriptFeed feed_;

  // What the page's values are made of: the session's state in the parts the page shows, and the page's
  // own state. Each notifies the bindings that read it when it changes.
  QProperty<RecordingSessionStatus> status_;
  QProperty<std::chrono::milliseconds> elapsed_;
  QProperty<recording_screen::BodyKind> bodyKind_;
  QProperty<bool> canForceSplit_;
  QProperty<bool> hasRecordingId_;
  QProperty<int> maxChars_;
  QProperty<CaptureIssue> captureKind_;
  QProperty<bool> rowLeftOpen_;
  QProperty<bool> noLiveTranscript_;
  QProperty<SttEngine> engine_{SttEngine::onDevice};
  QProperty<WhisperModel> whisperModel_{WhisperModel::base};
  QProperty<bool> busy_;
  QProperty<bool> settingsLoaded_;
  QProperty<QString> modelNotice_;  // why no live transcript comes, as the speech provider's notice said
  // The text of the model download's snack bar this page showed last (none shown: empty), which the
  // notice of its outcome takes away.
  QString downloadSnack_;

  // The page's values.
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, double, amplitude_, &RecordingViewModel::amplitudeChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, elapsedText_, &RecordingViewModel::elapsedTextChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, title_, &RecordingViewModel::titleChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, body_, &RecordingViewModel::bodyChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QStringList, hintLines_, &RecordingViewModel::hintLinesChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, readyLine_, &RecordingViewModel::readyLineChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, sourceLang_, &RecordingViewModel::sourceLangChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, languageLabel_, &RecordingViewModel::languageLabelChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, lengthLabel_, &RecordingViewModel::lengthLabelChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, engineLabel_, &RecordingViewModel::engineLabelChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, captureIssue_, &RecordingViewModel::captureIssueChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, bool, captureIssueIsError_,
                             &RecordingViewModel::captureIssueIsErrorChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QString, captureIssueIcon_,
                             &RecordingViewModel::captureIssueIconChanged)
  Q_OBJECT_BINDABLE_PROPERTY(RecordingViewModel, QVariantMap, controls_, &RecordingViewModel::controlsChanged)
};
