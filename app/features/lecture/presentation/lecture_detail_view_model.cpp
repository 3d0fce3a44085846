#include "features/lecture/presentation/lecture_detail_view_model.h"

#include "core/language/app_languages.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/log_categories.h"
#include "core/providers/speaker_refine_ui_controller.h"
#include "features/courses/providers/course_providers.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/widgets/lecture_diagram_model.h"
#include "features/lecture/widgets/lecture_timeline_rows.h"
#include "features/recording/recordings_list_provider.h"
#include "l10n/l10n.h"
#include "services/audio/audio_playback_service.h"
#include "services/lectures/lecture_merge_service.h"

#include <QTimer>

#include <exception>

namespace {

// An audio path of this form names the single file of a merged lecture, which may need repairing.
constexpr auto kMergedMarker = "merged_";

QCoro::Task<bool> filesExist(QString audioPath, QStringList partPaths) {
  QCoro::Task<bool> single = AudioPlaybackService::fileExists(audioPath);
  if (co_await std::move(single)) co_return true;
  QCoro::Task<bool> parts = AudioPlaybackService::anyFileExists(partPaths);
  co_return co_await std::move(parts);
}

}  // namespace

LectureDetailViewModel::LectureDetailViewModel(QObject* parent) : ScreenViewModel(parent), audioCheck_(filesExist) {
  start();
}

LectureDetailViewModel::LectureDetailViewModel(rx::ProviderContainer& container, AudioCheck audioCheck, QObject* parent)
    : ScreenViewModel(container, parent), audioCheck_(audioCheck ? std::move(audioCheck) : AudioCheck(filesExist)) {
  start();
}

LectureDetailViewModel::~LectureDetailViewModel() = default;

void LectureDetailViewModel::start() {
  diagram_ = new LectureDiagramModel(this);
  timelineRows_ = new AsyncListModel(lecture_timeline::roles(), this);
  timelineRows_->setRowKey(QStringLiteral("rowKey"));
}

// ---- inputs ----

void LectureDetailViewModel::setRecordingId(qint64 id) {
  if (listening_ && id == recordingId_) return;
  recordingId_ = id;
  emit inputsChanged();
  listenToLecture();
}

void LectureDetailViewModel::setRecordingIdFromVariant(const QVariant& id) {
  bool ok = false;
  const qint64 value = id.toLongLong(&ok);
  setRecordingId(ok ? value : -1);
}

void LectureDetailViewModel::setAutoPlay(bool autoPlay) {
  if (autoPlay_ == autoPlay) return;
  autoPlay_ = autoPlay;
  emit inputsChanged();
}

void LectureDetailViewModel::setAutoStt(bool autoStt) {
  if (autoStt_ == autoStt) return;
  autoStt_ = autoStt;
  emit inputsChanged();
  runChecks();
}

void LectureDetailViewModel::setSeekMs(std::optional<qint64> ms) {
  if (seekMs_ == ms) return;
  seekMs_ = ms;
  emit inputsChanged();
}

QVariant LectureDetailViewModel::seekMsAsVariant() const { return seekMs_ ? QVariant(*seekMs_) : QVariant(); }

void LectureDetailViewModel::setSeekMsFromVariant(const QVariant& ms) {
  if (!ms.isValid() || ms.isNull()) return setSeekMs(std::nullopt);
  bool ok = false;
  const qint64 value = ms.toLongLong(&ok);
  setSeekMs(ok ? std::optional<qint64>(value) : std::nullopt);
}

void LectureDetailViewModel::setPlayerKey(LecturePlayerBarController* player) {
  if (playerKey_ == player) return;
  playerKey_ = player;
  emit playerKeyChanged();
}

void LectureDetailViewModel::setPageItem(QQuickItem* item) {
  if (pageItem_ == item) return;
  pageItem_ = item;
  emit pageItemChanged();
}

// ---- listening ----

void LectureDetailViewModel::listenToLecture() {
  stopListening();
  resetPageState();
  listening_ = true;
  const qint64 id = recordingId_;
  listen(
      lectureDetailProvider(id), [this](const rx::AsyncValue<LectureDetail>& value) { onDetail(value); },
      {.fireImmediately = true});
  listen(
      lectureWorkflowProvider(id),
      [this](const rx::AsyncValue<LectureWorkflowFlags>& value) {
        const LectureWorkflowFlags* flags = value.hasError() ? nullptr : value.valueOrNull();
        workflowFlags_ = flags != nullptr ? std::optional<LectureWorkflowFlags>(*flags) : std::nullopt;
        emit guideChanged();
      },
      {.fireImmediately = true});
  // The end of a refinement of this recording reloads its data, which then carry the new speaker labels.
  listen(speakerRefineUiProvider.select([id](const SpeakerRefineUiState& state) { return state.isRunning(id); }),
         [this, id](const std::optional<bool>& previous, bool running) {
           if (previous.value_or(false) && !running) container().invalidate(lectureDetailProvider(id));
           emit refiningChanged();
         });
  notifyOn(cloudSttBusyProvider, &LectureDetailViewModel::guideChanged);
  notifyOn(localePrefsProvider, &LectureDetailViewModel::guideChanged);
}

void LectureDetailViewModel::resetPageState() {
  detail_ = rx::AsyncValue<LectureDetail>::loading();
  workflowFlags_.reset();
  generatingSummary_ = false;
  outputLanguage_.reset();
  generatingDiagram_ = false;
  correctingSegmentIds_.clear();
  audioAvailable_.reset();
  audioSignature_.reset();
  pendingSignature_.reset();
  mergeRepairTried_ = false;
  autoSttStarted_ = false;
  emit detailChanged();
  emit menuChanged();
  emit audioChanged();
  emit guideChanged();
  emit stateChanged();
  emit refiningChanged();
  showTimeline();
}

void LectureDetailViewModel::onDetail(const rx::AsyncValue<LectureDetail>& value) {
  detail_ = value;
  if (const LectureDetail* detail = shownDetail(); detail != nullptr && detail->summary) {
    diagram_->setSummary(*detail->summary);
  }
  showTimeline();
  emit detailChanged();
  emit menuChanged();
  emit guideChanged();
  runChecks();
}

// ---- the checks ----

void LectureDetailViewModel::runChecks() {
  const LectureDetail* detail = shownDetail();
  if (detail == nullptr || !detail->recording) return;
  ensureAudioChecked(*detail);
  maybeAutoCloudStt();
  maybeRepairMerge(*detail->recording);
}

void LectureDetailViewModel::ensureAudioChecked(const LectureDetail& detail) {
  const QString audioPath = detail.recording->audioPath();
  const QStringList partPaths = detail.partPaths();
  const QString signature = lecture_detail::audioSignature(audioPath, partPaths);
  if (audioSignature_ == signature && audioAvailable_) return;
  audioSignature_ = signature;
  if (audioAvailable_) {
    audioAvailable_.reset();
    emit audioChanged();
    emit guideChanged();
  }
  if (pendingSignature_ == signature) return;
  pendingSignature_ = signature;
  // After the change that asked for it has been delivered to everyone.
  QTimer::singleShot(0, this, [this, signature, audioPath, partPaths] {
    runFlow(checkAudio(signature, audioPath, partPaths));
  });
}

QCoro::Task<void> LectureDetailViewModel::checkAudio(QString signature, QString audioPath, QStringList partPaths) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const AudioCheck check = audioCheck_;
  bool available = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> checking = check(std::move(audioPath), std::move(partPaths));
    available = co_await std::move(checking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (pendingSignature_ == signature) pendingSignature_.reset();
  if (failure) std::rethrow_exception(failure);
  // A result for a signature that has changed meanwhile is stale.
  if (!context->mounted() || audioSignature_ != signature) co_return;
  audioAvailable_ = available;
  emit audioChanged();
  emit guideChanged();
  runChecks();
}

void LectureDetailViewModel::forgetAudioCheck() {
  audioAvailable_.reset();
  audioSignature_.reset();
  pendingSignature_.reset();
  emit audioChanged();
  emit guideChanged();
  runChecks();
}

void LectureDetailViewModel::maybeAutoCloudStt() {
  if (!autoStt_ || autoSttStarted_ || audioAvailable_ != true) return;
  autoSttStarted_ = true;
  // Without the overwrite question: the route asked for this transcription.
  QTimer::singleShot(0, this, [this] {
    if (context()->mounted()) runFlow(cloudTranscribe(false));
  });
}

void LectureDetailViewModel::maybeRepairMerge(const Recording& recording) {
  if (mergeRepairTried_ || !recording.audioPath().contains(QLatin1String(kMergedMarker))) return;
  mergeRepairTried_ = true;
  runFlow(repairMerge(recording.id()));
}

QCoro::Task<void> LectureDetailViewModel::repairMerge(qint64 recordingId) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  // Nobody waits for the repair, and its failure is no news for the user: it is only logged. The rows
  // it changed are shown elsewhere too, so what read them is reloaded also when the page has closed
  // meanwhile; only the page's own state waits for the page.
  try {
    const std::shared_ptr<LectureMergeService> merges = container->read(lectureMergeServiceProvider);
    const bool repaired = co_await merges->repairIncompleteMerge(recordingId);
    if (!repaired) co_return;
    container->invalidate(lectureDetailProvider(recordingId));
    QCoro::Task<std::optional<qint64>> courseOf = container->future(lectureCourseIdProvider(recordingId));
    const std::optional<qint64> courseId = co_await std::move(courseOf);
    if (courseId) container->invalidate(courseLecturesProvider(*courseId));
    container->invalidate(recordingsListProvider);
    if (self && context->mounted()) self->forgetAudioCheck();
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] the repair of merged lecture" << recordingId
                                  << "failed:" << rx::errorText(std::current_exception());
  }
}

// ---- data ----

const LectureDetail* LectureDetailViewModel::shownDetail() const {
  return detail_.hasError() ? nullptr : detail_.valueOrNull();
}

bool LectureDetailViewModel::loading() const { return !detail_.hasError() && !detail_.hasValue(); }

QString LectureDetailViewModel::errorText() const { return detail_.hasError() ? detail_.errorMessage() : QString(); }

bool LectureDetailViewModel::found() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording.has_value();
}

QString LectureDetailViewModel::title() const { return lecture_detail::lectureTitle(detail_); }

QList<lecture_detail::MenuItem> LectureDetailViewModel::menuItems() const {
  return lecture_detail::menuItems(shownDetail(), generatingDiagram_);
}

QVariantList LectureDetailViewModel::menuItemsAsVariant() const {
  QVariantList items;
  for (const lecture_detail::MenuItem& item : menuItems()) {
    items.append(QVariantMap{{QStringLiteral("value"), item.value},
                             {QStringLiteral("label"), item.label},
                             {QStringLiteral("enabled"), item.enabled}});
  }
  return items;
}

bool LectureDetailViewModel::hasDiagram() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording && detail->summary && detail->summary->hasDiagram();
}

QString LectureDetailViewModel::audioPath() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording ? detail->recording->audioPath() : QString();
}

QVariantList LectureDetailViewModel::playbackClipsAsVariant() const {
  QVariantList clips;
  if (const LectureDetail* detail = shownDetail()) {
    for (const PlaybackClip& clip : detail->playbackClips()) {
      clips.append(QVariantMap{{QStringLiteral("path"), clip.path}, {QStringLiteral("durationMs"), clip.durationMs}});
    }
  }
  return clips;
}

QVariantList LectureDetailViewModel::segmentsAsVariant() const {
  QVariantList segments;
  if (const LectureDetail* detail = shownDetail()) {
    for (const TranscriptSegment& segment : detail->segments) {
      segments.append(QVariantMap{{QStringLiteral("segmentId"), segment.id()},
                                  {QStringLiteral("startMs"), segment.startMs()},
                                  {QStringLiteral("text"), segment.originalText()}});
    }
  }
  return segments;
}

bool LectureDetailViewModel::hasSegments() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && !detail->segments.empty();
}

bool LectureDetailViewModel::refiningSpeakers() const {
  return listening_ && read(speakerRefineUiProvider).isRunning(recordingId_);
}

// ---- page state ----

void LectureDetailViewModel::setGeneratingSummary(bool running) {
  if (generatingSummary_ == running) return;
  generatingSummary_ = running;
  emit stateChanged();
  emit guideChanged();
}

void LectureDetailViewModel::setOutputLanguage(std::optional<AppLanguage> language) {
  if (outputLanguage_ == language) return;
  outputLanguage_ = std::move(language);
  emit stateChanged();
  emit guideChanged();
}

void LectureDetailViewModel::setGeneratingDiagram(bool running) {
  if (generatingDiagram_ == running) return;
  generatingDiagram_ = running;
  emit stateChanged();
  emit menuChanged();
}

void LectureDetailViewModel::setAudioAvailable(std::optional<bool> available) {
  if (audioAvailable_ == available) return;
  audioAvailable_ = available;
  emit audioChanged();
  emit guideChanged();
  runChecks();
}

// ---- workflow guide ----

std::optional<LectureWorkflowFlags> LectureDetailViewModel::workflowFlags() const { return workflowFlags_; }

bool LectureDetailViewModel::showWorkflow() const {
  if (!found()) return false;
  return lecture_detail::showWorkflow(workflowFlags_, audioAvailable_, hasSegments(), hasAiSummary(),
                                      generatingSummary_);
}

bool LectureDetailViewModel::whisperDone() const { return workflowFlags_ && workflowFlags_->whisperDone; }

bool LectureDetailViewModel::whisperSkipped() const { return workflowFlags_ && workflowFlags_->whisperSkipped; }

bool LectureDetailViewModel::hasAiSummary() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && lecture_detail::hasAiSummary(detail->summary);
}

QString LectureDetailViewModel::busyStep() const {
  const lecture_detail::GuideBusy busy = lecture_detail::guideBusy(read(cloudSttBusyProvider), generatingSummary_);
  return busy.step ? workflowStepName(*busy.step) : QString();
}

QString LectureDetailViewModel::busyLabel() const {
  return lecture_detail::guideBusy(read(cloudSttBusyProvider), generatingSummary_).label;
}

QString LectureDetailViewModel::outputLanguageTag() const {
  if (outputLanguage_) return outputLanguage_->tag;
  return read(localePrefsProvider).ai().tag;
}

// ---- actions ----

void LectureDetailViewModel::chooseMenu(const QString& value) {
  const LectureDetail* detail = shownDetail();
  if (value == QLatin1String("rename")) {
    runFlow(renameRecording(detail != nullptr ? detail->recording : std::nullopt));
  } else if (value == QLatin1String("diagram")) {
    runFlow(generateDiagram(detail != nullptr ? detail->summary : std::nullopt));
  } else if (value == QLatin1String("delete")) {
    runFlow(deleteLecture());
  } else if (value == QLatin1String("delete_audio")) {
    runFlow(deleteAudioOnly());
  } else if (value == QLatin1String("share_audio")) {
    runFlow(shareAudioFile());
  } else {
    runFlow(exportTranscript(value == QLatin1String("srt")));
  }
}

void LectureDetailViewModel::back() { context()->nav()->pop(); }

void LectureDetailViewModel::transcribe() { runFlow(cloudTranscribe(hasSegments())); }

void LectureDetailViewModel::skipCloudTranscription() { runFlow(skipWhisper(recordingId_)); }

QCoro::Task<void> LectureDetailViewModel::skipWhisper(qint64 recordingId) {
  rx::ProviderContainer* container = &this->container();
  const std::shared_ptr<LectureWorkflowStore> store = container->read(lectureWorkflowStoreProvider);
  co_await store->skipWhisper(recordingId);
  container->invalidate(lectureWorkflowProvider(recordingId));
}

void LectureDetailViewModel::generate() {
  if (const LectureDetail* detail = shownDetail()) runFlow(generateSummary(*detail));
}

void LectureDetailViewModel::addExamPoint() {
  const LectureDetail* detail = shownDetail();
  runFlow(addManualExamPoint(detail != nullptr ? detail->summary : std::nullopt));
}

void LectureDetailViewModel::chooseOutputLanguage(const QString& tag) { setOutputLanguage(AppLanguages::byTag(tag)); }

void LectureDetailViewModel::showSnack(const QString& text) {
  const std::shared_ptr<ViewContext> context = this->context();
  if (context->mounted()) context->snacks()->showText(text);
}

void LectureDetailViewModel::showKeyMissing(const QString& text) {
  const std::shared_ptr<ViewContext> context = this->context();
  if (!context->mounted()) return;
  const std::shared_ptr<NavPort> nav = context->nav();
  context->snacks()->show(SnackRequest{.text = text,
                                       .duration = SnackDuration::untilDismissed,
                                       .actionLabel = l10n::tr().goToSettings(),
                                       .onAction = [nav] { nav->push(QStringLiteral("/me/ai-settings")); }});
}
