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
  Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY changed)
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY changed)

  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
  // "list", "listening", "waiting" (no audio arrives; the notice says so) or "ready".
  Q_PROPERTY(QString body READ body NOTIFY changed)
  Q_PROPERTY(QStringList hintLines READ hintLines NOTIFY changed)
  Q_PROPERTY(QString readyLine READ readyLine NOTIFY changed)
  Q_PROPERTY(QString sourceLang READ sourceLang NOTIFY changed)
  Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
  Q_PROPERTY(QString lengthLabel READ lengthLabel NOTIFY changed)
  Q_PROPERTY(QString engineLabel READ engineLabel NOTIFY changed)
  Q_PROPERTY(double amplitude READ amplitude NOTIFY changed)
  // What the screen tells of the capture (no sound arriving, a recording that ended by itself); empty for
  // nothing. `captureIssueIsError`: the recording ended (else it goes on).
  Q_PROPERTY(QString captureIssue READ captureIssue NOTIFY changed)
  Q_PROPERTY(bool captureIssueIsError READ captureIssueIsError NOTIFY changed)
  // The controls: chips, highlight, split, microphone, end, aiTranscription, redDot, levelBars,
  // levelBarsActive (booleans) and micLook ("start", "pause", "resume" or "busy").
  Q_PROPERTY(QVariantMap controls READ controls NOTIFY changed)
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
  QString captureIssue() const { return recording_screen::captureIssueText(session_.captureIssue); }
  bool captureIssueIsError() const { return recording_screen::captureIssueEndedRecording(session_.captureIssue); }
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
  Q_INVOKABLE void end();
  // The cross: stops (a recording is completed and kept) and leaves.
  Q_INVOKABLE void close();
  Q_INVOKABLE void chooseLanguage(const QString& code);
  // The segment-length chip: the length chosen in its sheet is stored and used at once.
  Q_INVOKABLE void chooseLength();
  // The engine chip: the engine chosen in its sheet is stored; a running recording switches to it.
  Q_INVOKABLE void chooseEngine();
  // The AI chip: after a confirmation, stops and opens the lecture, which transcribes it in the cloud.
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
  void changed();

 private:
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
  LiveTranscriptFeed feed_;
};
