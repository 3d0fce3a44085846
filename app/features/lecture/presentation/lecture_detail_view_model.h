#pragma once

#include "core/language/app_language.h"
#include "core/rx/async_value.h"
#include "features/lecture/presentation/lecture_audio_check.h"
#include "features/lecture/presentation/lecture_detail_rules.h"
#include "features/lecture/presentation/lecture_timeline.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_file_actions.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "features/lecture/widgets/lecture_diagram_model.h"
#include "features/lecture/widgets/lecture_player_bar_controller.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// The view model of a lecture's page ("/lectures/:id"): the lecture's data, the page's state, the app
// bar's title and menu, what the body shows, and the checks that run whenever the shown data or the
// audio state change: whether the audio files exist, the automatic cloud transcription of an "stt=1"
// route, the repair of an incomplete merge, and a reload when the speakers of the recording have been
// refined. The page's operations hand the shown data to the lecture's action classes (LectureFileActions,
// LectureSummaryActions, LectureTranscriptActions) and keep only the page's own state around them: a
// busy mark, the audio check, a segment's correction mark.
class LectureDetailViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT

  // Route arguments.
  // A whole number; anything else (no id in the route) is -1.
  Q_PROPERTY(QVariant recordingId READ recordingIdAsVariant WRITE setRecordingIdFromVariant NOTIFY inputsChanged)
  Q_PROPERTY(bool autoPlay READ autoPlay WRITE setAutoPlay NOTIFY inputsChanged)
  // Whether opening the page starts the cloud transcription (once, when the audio is there).
  Q_PROPERTY(bool autoCloudTranscription READ autoCloudTranscription WRITE setAutoCloudTranscription NOTIFY inputsChanged)
  // Milliseconds, or undefined for none.
  Q_PROPERTY(QVariant seekMs READ seekMsAsVariant WRITE setSeekMsFromVariant NOTIFY inputsChanged)
  // The state of the page's player bar, set by the page while the bar exists.
  Q_PROPERTY(LecturePlayerBarController* playerKey READ playerKey WRITE setPlayerKey NOTIFY playerKeyChanged)
  // The page's item: a share sheet opens at its box on the screen.
  Q_PROPERTY(QQuickItem* pageItem READ pageItem WRITE setPageItem NOTIFY pageItemChanged)

  // The lecture's data.
  Q_PROPERTY(bool loading READ loading NOTIFY detailChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY detailChanged)
  Q_PROPERTY(bool found READ found NOTIFY detailChanged)
  Q_PROPERTY(QString title READ title NOTIFY detailChanged)
  // {value, label, enabled} per entry, in the menu's order.
  Q_PROPERTY(QVariantList menuItems READ menuItemsAsVariant NOTIFY menuChanged)
  Q_PROPERTY(bool hasDiagram READ hasDiagram NOTIFY detailChanged)
  Q_PROPERTY(LectureDiagramModel* diagram READ diagram CONSTANT)
  Q_PROPERTY(QString audioPath READ audioPath NOTIFY detailChanged)
  // {path, durationMs} per audio part.
  Q_PROPERTY(QVariantList playbackClips READ playbackClipsAsVariant NOTIFY detailChanged)
  Q_PROPERTY(bool hasSegments READ hasSegments NOTIFY detailChanged)
  // The segments in time order, each {segmentId, startMs, text}.
  Q_PROPERTY(QVariantList segments READ segmentsAsVariant NOTIFY detailChanged)
  // The stored summary (a value the summary card takes), or undefined.
  Q_PROPERTY(QVariant summary READ summaryAsVariant NOTIFY detailChanged)
  // The summary card heads the timeline: the lecture has a stored summary and segments.
  Q_PROPERTY(bool showSummaryCard READ showSummaryCard NOTIFY detailChanged)

  // The audio check: not known yet, or whether a file of the lecture exists.
  Q_PROPERTY(bool audioChecked READ audioChecked NOTIFY audioChanged)
  Q_PROPERTY(bool audioAvailable READ audioAvailableNow NOTIFY audioChanged)
  Q_PROPERTY(bool refiningSpeakers READ refiningSpeakers NOTIFY refiningChanged)

  // The workflow guide.
  Q_PROPERTY(bool showWorkflow READ showWorkflow NOTIFY guideChanged)
  Q_PROPERTY(bool whisperDone READ whisperDone NOTIFY guideChanged)
  Q_PROPERTY(bool whisperSkipped READ whisperSkipped NOTIFY guideChanged)
  Q_PROPERTY(bool hasAiSummary READ hasAiSummary NOTIFY guideChanged)
  // "whisper", "generate" or empty.
  Q_PROPERTY(QString busyStep READ busyStep NOTIFY guideChanged)
  Q_PROPERTY(QString busyLabel READ busyLabel NOTIFY guideChanged)
  Q_PROPERTY(QString outputLanguageTag READ outputLanguageTag NOTIFY guideChanged)

  Q_PROPERTY(bool generatingSummary READ generatingSummary NOTIFY stateChanged)
  Q_PROPERTY(bool generatingDiagram READ generatingDiagram NOTIFY stateChanged)

  // The timeline: its rows (an AsyncListModel, as a QObject: QML takes any item model as a view's model),
  // whether the lecture is an imported file, and whether a cloud transcription runs anywhere.
  Q_PROPERTY(QObject* timelineRows READ timelineRowsObject CONSTANT)
  Q_PROPERTY(bool imported READ imported NOTIFY detailChanged)
  Q_PROPERTY(bool cloudBusy READ cloudBusy NOTIFY guideChanged)

 public:
  using AudioCheck = LectureAudioCheck::Check;

  explicit LectureDetailViewModel(QObject* parent = nullptr);
  // `audioCheck` empty: AudioPlaybackService::fileExists, then anyFileExists.
  explicit LectureDetailViewModel(rx::ProviderContainer& container, AudioCheck audioCheck = {},
                                  QObject* parent = nullptr);
  ~LectureDetailViewModel() override;

  // ---- inputs ----
  qint64 recordingId() const { return recordingId_; }
  // Another id starts over: new data, a fresh page state.
  void setRecordingId(qint64 id);
  bool autoPlay() const { return autoPlay_; }
  void setAutoPlay(bool autoPlay);
  bool autoCloudTranscription() const { return autoCloudTranscription_; }
  void setAutoCloudTranscription(bool start);
  std::optional<qint64> seekMs() const { return seekMs_; }
  void setSeekMs(std::optional<qint64> ms);
  LecturePlayerBarController* playerKey() const { return playerKey_; }
  void setPlayerKey(LecturePlayerBarController* player);
  QQuickItem* pageItem() const { return pageItem_; }
  void setPageItem(QQuickItem* item);

  // ---- data ----
  const rx::AsyncValue<LectureDetail>& detailState() const { return detail_; }
  // The data shown now (kept while they load again); null while loading the first time or after a failure.
  const LectureDetail* shownDetail() const { return detail_.hasError() ? nullptr : detail_.valueOrNull(); }
  bool loading() const { return !detail_.hasError() && !detail_.hasValue(); }
  QString errorText() const { return detail_.hasError() ? detail_.errorMessage() : QString(); }
  bool found() const;
  QString title() const;
  QList<lecture_detail::MenuItem> menuItems() const;
  bool hasDiagram() const;
  LectureDiagramModel* diagram() const { return diagram_; }
  QString audioPath() const;
  bool hasSegments() const;
  bool refiningSpeakers() const;

  // ---- page state ----
  bool generatingSummary() const { return generatingSummary_; }
  void setGeneratingSummary(bool running);
  // None: the AI-output language preference.
  const std::optional<AppLanguage>& outputLanguage() const { return outputLanguage_; }
  void setOutputLanguage(std::optional<AppLanguage> language);
  bool generatingDiagram() const { return generatingDiagram_; }
  void setGeneratingDiagram(bool running);
  // The segments whose AI correction runs; each takes no other operation until its correction ends.
  bool isCorrecting(qint64 segmentId) const { return timeline_.isCorrecting(segmentId); }
  // None until the first check of the current audio signature has ended.
  std::optional<bool> audioAvailable() const { return audio_->available(); }
  // After the audio file was deleted: false at once; the next signature starts a new check.
  void setAudioAvailable(std::optional<bool> available) { audio_->set(available); }
  const std::optional<QString>& audioSignature() const { return audio_->signature(); }
  bool mergeRepairTried() const { return audio_->mergeRepairTried(); }
  bool cloudTranscriptionStarted() const { return cloudTranscriptionStarted_; }

  bool audioChecked() const { return audio_->available().has_value(); }
  bool audioAvailableNow() const { return audio_->available().value_or(false); }

  // ---- workflow guide ----
  std::optional<LectureWorkflowFlags> workflowFlags() const { return workflowFlags_; }
  // A recording is shown whose row is finished (lecture_detail::recordingUnfinished): only then does the
  // page offer its cloud transcription and summary (the guide, the "stt" route, the guide's actions).
  bool recordingFinished() const;
  bool showWorkflow() const;
  bool whisperDone() const { return workflowFlags_ && workflowFlags_->whisperDone; }
  bool whisperSkipped() const { return workflowFlags_ && workflowFlags_->whisperSkipped; }
  bool hasAiSummary() const;
  QString busyStep() const;
  QString busyLabel() const;
  // The picked output language, else the AI-output language preference.
  QString outputLanguageTag() const;

  // ---- timeline ----
  AsyncListModel* timelineRows() const { return timeline_.rows(); }
  bool imported() const;
  bool cloudBusy() const { return read(cloudSttBusyProvider); }

  // ---- actions of the page ----
  // A menu entry was chosen (its value, lecture_detail::menuValue); runs with the data shown at this moment.
  // A value that names no entry does nothing.
  Q_INVOKABLE void chooseMenu(const QString& value);
  // The app bar's back arrow.
  Q_INVOKABLE void back();
  // The guide's actions.
  Q_INVOKABLE void transcribe();
  Q_INVOKABLE void skipCloudTranscription();
  Q_INVOKABLE void generate();
  Q_INVOKABLE void addExamPoint();
  Q_INVOKABLE void chooseOutputLanguage(const QString& tag);
  // The summary card's actions: delete the summary, store the summary the card passes (an exam point
  // removed).
  Q_INVOKABLE void removeSummary();
  Q_INVOKABLE void replaceExamPoints(const QVariant& summary);
  bool showSummaryCard() const;
  // The player's position, from the summary card and the timeline; nothing without the page's player.
  Q_INVOKABLE void seekTo(qint64 ms);
  // The timeline's actions. A segment is named by its stored id; one that is not shown, or whose
  // correction runs, is left alone.
  // Plays the span alone; without audio the snack "noAudioToPlay".
  Q_INVOKABLE void playSegment(qint64 startMs, qint64 endMs);
  Q_INVOKABLE void editSegment(const QVariant& segmentId);
  Q_INVOKABLE void correctSegment(const QVariant& segmentId);
  Q_INVOKABLE void deleteSegment(const QVariant& segmentId);

  // A plain snack bar with the text, while the page is shown.
  void showSnack(const QString& text);

 signals:
  void inputsChanged();
  void playerKeyChanged();
  void pageItemChanged();
  void detailChanged();
  void menuChanged();
  void audioChanged();
  void refiningChanged();
  void guideChanged();
  void stateChanged();

 private:
  void start(AudioCheck audioCheck);
  void listenToLecture();
  void resetPageState();
  void onDetail(const rx::AsyncValue<LectureDetail>& value);
  // The checks that follow every change of the shown data or of the audio state.
  void runChecks();
  void maybeStartCloudTranscription();
  // Stops the shared player when the page's bar exists, so that no file of the lecture is held open.
  LectureFileActions::ReleasePlayer playerRelease();
  // The flows that keep the page's state around an operation.
  QCoro::Task<void> deleteAudioFlow();
  QCoro::Task<void> generateSummaryFlow(std::vector<TranscriptSegment> segments);
  QCoro::Task<void> generateDiagramFlow(std::optional<LectureSummaryResult> summary);
  LectureTimeline::Runner timelineRunner();
  std::function<void()> timelineMarks();

  QVariant recordingIdAsVariant() const { return recordingId_; }
  void setRecordingIdFromVariant(const QVariant& id);
  QVariant seekMsAsVariant() const { return seekMs_ ? QVariant(*seekMs_) : QVariant(); }
  void setSeekMsFromVariant(const QVariant& ms);
  QVariantList menuItemsAsVariant() const { return lecture_detail::menuItemsAsVariant(menuItems()); }
  QVariantList playbackClipsAsVariant() const { return lecture_detail::playbackClipsAsVariant(shownDetail()); }
  QVariantList segmentsAsVariant() const { return lecture_detail::segmentsAsVariant(shownDetail()); }
  QVariant summaryAsVariant() const;
  QObject* timelineRowsObject() const { return timeline_.rows(); }

  LectureAudioCheck* audio_ = nullptr;
  LectureDiagramModel* diagram_ = nullptr;

  qint64 recordingId_ = -1;
  bool autoPlay_ = false;
  bool autoCloudTranscription_ = false;
  std::optional<qint64> seekMs_;
  QPointer<LecturePlayerBarController> playerKey_;
  QPointer<QQuickItem> pageItem_;

  rx::AsyncValue<LectureDetail> detail_;
  LectureTimeline timeline_;
  std::optional<LectureWorkflowFlags> workflowFlags_;

  bool generatingSummary_ = false;
  std::optional<AppLanguage> outputLanguage_;
  bool generatingDiagram_ = false;
  bool listening_ = false;
  bool cloudTranscriptionStarted_ = false;
};
