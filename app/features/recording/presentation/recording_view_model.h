#pragma once

#include "features/recording/presentation/recording_screen_rules.h"
#include "features/recording/recording_session_state.h"
#include "features/recording/widgets/live_transcript_feed.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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

  // The level and the elapsed time change several times a second while recording; each has a signal of its
  // own, and every other property notifies only when its value has changed, so that a level update
  // re-evaluates the level bars alone and not every binding of the page.
  Q_PROPERTY(double amplitude READ amplitude NOTIFY amplitudeChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)

  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  // "list", "listening", "waiting" (no audio arrives; the notice says so) or "ready".
  Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
  Q_PROPERTY(QStringList hintLines READ hintLines NOTIFY hintLinesChanged)
  Q_PROPERTY(QString readyLine READ readyLine NOTIFY readyLineChanged)
  Q_PROPERTY(QString sourceLang READ sourceLang NOTIFY sourceLangChanged)
  Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageLabelChanged)
  Q_PROPERTY(QString lengthLabel READ lengthLabel NOTIFY lengthLabelChanged)
  Q_PROPERTY(QString engineLabel READ engineLabel NOTIFY engineLabelChanged)
  // What the screen tells of the capture (no sound arriving, a recording that ended by itself, a stop that
  // could not complete the recording's row), else that the recogniser refused the speech model (kept while
  // the page lives, until the next recording); empty for nothing. `captureIssueIsError`: the recording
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

  QString title() const;
  QString elapsedText() const;
  QString body() const;
  QStringList hintLines() const;
  QString readyLine() const;
  QString sourceLang() const { return session_.sourceLang; }
  QString languageLabel() const;
  QString lengthLabel() const;
  QString engineLabel() const;
  double amplitude() const { return session_.amplitude; }
  QString captureIssue() const;
  bool captureIssueIsError() const { return recording_screen::noticeIsError(session_.captureIssue, session_.rowLeftOpen); }
  QString captureIssueIcon() const;
  QVariantMap controls() const;
  recording_screen::ControlStates controlStates() const;
  QVariantList languages() const;
  QObject* transcript() { return &feed_; }
  QString closeLabel() const;
  LiveTranscriptFeed& feed() { return feed_; }
  bool busy() const { return busy_; }
  bool settingsLoaded() const { return settingsLoaded_; }
  SttEngine engine() const { return engine_; }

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
  // The values of the properties as last notified.
  struct Shown {
    double amplitude = 0.0;
    QString elapsedText;
    QString title;
    QString body;
    QStringList hintLines;
    QString readyLine;
    QString sourceLang;
    QString languageLabel;
    QString lengthLabel;
    QString engineLabel;
    QString captureIssue;
    bool captureIssueIsError = false;
    QString captureIssueIcon;
    QVariantMap controls;
  };
  Shown shownNow() const;
  // Emits the signal of every property whose value differs from the one last notified.
  void notifyChanges();

  void start();
  void onSession(const RecordingSessionState& state);
  void setBusy(bool busy);
  std::shared_ptr<RecordingSessionNotifier> notifier() const;
  std::optional<QString> segmentText(qint64 id) const;

  QString lang_;
  std::optional<qint64> courseId_;
  RecordingSessionState session_;
  std::optional<std::vector<Course>> courses_;
  SttEngine engine_ = SttEngine::onDevice;
  WhisperModel whisperModel_ = WhisperModel::base;
  bool busy_ = false;
  bool settingsLoaded_ = false;
  bool loadStarted_ = false;
  QString modelNotice_;  // the recogniser's refusal of the speech model, as its notice said
  LiveTranscriptFeed feed_;
  Shown shown_;
};
