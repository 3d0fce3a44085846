/*
 * Drives the lecture page: it listens to one recording's data, workflow flags and speaker
 * refinement, keeps the page's own flags and starts the flows behind its buttons. Data arrive in
 * onDetail, which stores them, emits the change signals and calls runChecks; that asks the audio
 * check about the files, and the check's settled signal calls runChecks again. Another recording
 * id ends the old subscriptions and resets the page state before listening anew. Longer actions
 * are coroutines given to runFlow; the ones here that use the view model after a co_await hold a
 * QPointer to it and test it first.
 */
#include "features/lecture/presentation/lecture_detail_view_model.h"

#include "core/language/app_languages.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/providers/speaker_refine_ui_controller.h"
#include "features/lecture/presentation/lecture_snacks.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_summary_actions.h"
#include "features/lecture/providers/lecture_transcript_actions.h"
#include "features/lecture/widgets/lecture_diagram_model.h"
#include "l10n/l10n.h"
#include "models/lecture_writes.h"
#include "services/audio/audio_playback_service.h"

#include <QTimer>


namespace {

// The parameters are taken by value because the coroutine can resume after the caller's strings
// are gone. The parts are looked up only when the single file is missing.
QCoro::Task<bool> filesExist(QString audioPath, QStringList partPaths) {
  QCoro::Task<bool> single = AudioPlaybackService::fileExists(audioPath);
  if (co_await std::move(single)) co_return true;
  QCoro::Task<bool> parts = AudioPlaybackService::anyFileExists(partPaths);
  co_return co_await std::move(parts);
}

}  // namespace

LectureDetailViewModel::LectureDetailViewModel(QObject* parent)
    : ScreenViewModel(parent), timeline_(this, detail_, timelineRunner(), timelineMarks()) {
  start(filesExist);
}

LectureDetailViewModel::LectureDetailViewModel(rx::ProviderContainer& container, AudioCheck audioCheck, QObject* parent)
    : ScreenViewModel(container, parent), timeline_(this, detail_, timelineRunner(), timelineMarks()) {
  // An empty function stands for the real file check, so a caller passes one only to replace it.
  start(audioCheck ? std::move(audioCheck) : AudioCheck(filesExist));
}

LectureDetailViewModel::~LectureDetailViewModel() = default;

// Called from the constructors' initializer lists, while the object is still being built. That
// works because it only captures `this` and calls nothing itself; the same holds for
// timelineMarks().
LectureTimeline::Runner LectureDetailViewModel::timelineRunner() {
  return [this](QCoro::Task<void> operation) { runFlow(std::move(operation)); };
}

std::function<void()> LectureDetailViewModel::timelineMarks() {
  return [this] { emit stateChanged(); };
}

void LectureDetailViewModel::start(AudioCheck audioCheck) {
  // The check is a child of this view model, so Qt deletes it along with it and the captured
  // `this` outlives it.
  audio_ = new LectureAudioCheck(std::move(audioCheck), [this](QCoro::Task<void> check) { runFlow(std::move(check)); },
                                 this);
  // The guide is told as well, because showWorkflow() reads the check's result.
  connect(audio_, &LectureAudioCheck::changed, this, [this] {
    emit audioChanged();
    emit guideChanged();
  });
  // This is a loop that ends by itself: runChecks calls follow, the finished check emits settled,
  // and the next follow returns at once because its signature now has a result. After forget()
  // there is none, so the same path schedules a new check.
  connect(audio_, &LectureAudioCheck::settled, this, &LectureDetailViewModel::runChecks);
  diagram_ = new LectureDiagramModel(this);
}

// ---- inputs ----

void LectureDetailViewModel::setRecordingId(qint64 id) {
  // The listening_ test lets the first call through even when the id equals the member's initial
  // value; after that, the same id does not restart anything.
  if (listening_ && id == recordingId_) return;
  recordingId_ = id;
  emit inputsChanged();
  listenToLecture();
}

void LectureDetailViewModel::setRecordingIdFromVariant(const QVariant& id) {
  bool ok = false;
  const qint64 value = id.toLongLong(&ok);
  // "12" gives 12. Text such as "abc" gives -1 instead of the 0 that toLongLong returns on
  // failure.
  setRecordingId(ok ? value : -1);
}

void LectureDetailViewModel::setAutoPlay(bool autoPlay) {
  if (autoPlay_ == autoPlay) return;
  autoPlay_ = autoPlay;
  emit inputsChanged();
}

void LectureDetailViewModel::setAutoCloudTranscription(bool start) {
  if (autoCloudTranscription_ == start) return;
  autoCloudTranscription_ = start;
  emit inputsChanged();
  // The data and the audio result may already be there when this is switched on, and then no later
  // event would start the transcription.
  runChecks();
}

void LectureDetailViewModel::setSeekMs(std::optional<qint64> ms) {
  if (seekMs_ == ms) return;
  seekMs_ = ms;
  emit inputsChanged();
}

void LectureDetailViewModel::setSeekMsFromVariant(const QVariant& ms) {
  // A missing value clears the position, as does an unreadable one below. 0 is kept as a real
  // position.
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
  // The old subscriptions end before the state is cleared, so that no value of the previous
  // lecture lands in the fresh state.
  stopListening();
  resetPageState();
  listening_ = true;
  // The callbacks below capture this copy, so they keep to the recording they were subscribed for
  // even after recordingId_ changes.
  const qint64 id = recordingId_;
  listen(
      lectureDetailProvider(id), [this](const rx::AsyncValue<LectureDetail>& value) { onDetail(value); },
      {.fireImmediately = true});
  listen(
      lectureWorkflowProvider(id),
      [this](const rx::AsyncValue<LectureWorkflowFlags>& value) {
        // A failed load counts as no flags, and without flags the guide stays hidden.
        const LectureWorkflowFlags* flags = value.hasError() ? nullptr : value.valueOrNull();
        workflowFlags_ = flags != nullptr ? std::optional<LectureWorkflowFlags>(*flags) : std::nullopt;
        emit guideChanged();
      },
      {.fireImmediately = true});
  // The end of a refinement of this recording reloads its data, which then carry the new speaker labels.
  listen(speakerRefineUiProvider.select([id](const SpeakerRefineUiState& state) { return state.isRunning(id); }),
         [this, id](const std::optional<bool>& previous, bool running) {
           // Only the step from running to not running counts. With no previous value, value_or
           // gives false, so opening the page while nothing runs causes no reload.
           if (previous.value_or(false) && !running) read(lectureWritesProvider)->speakersRefined(id);
           emit refiningChanged();
         });
  notifyOn(cloudSttBusyProvider, &LectureDetailViewModel::guideChanged);
  // The guide's labels are localized, and outputLanguageTag() falls back to a language from these
  // preferences.
  notifyOn(localePrefsProvider, &LectureDetailViewModel::guideChanged);
}

void LectureDetailViewModel::resetPageState() {
  // All fields are cleared before the first signal below, so a slot that reads several of them
  // does not see a mix of two lectures. The route's inputs (autoplay, seek position, automatic
  // transcription) are not touched.
  detail_ = rx::AsyncValue<LectureDetail>::loading();
  workflowFlags_.reset();
  generatingSummary_ = false;
  outputLanguage_.reset();
  generatingDiagram_ = false;
  timeline_.reset();
  // This reset is silent, so audioChanged is emitted by hand below.
  audio_->reset();
  cloudTranscriptionStarted_ = false;
  emit detailChanged();
  emit menuChanged();
  emit audioChanged();
  emit guideChanged();
  emit stateChanged();
  emit refiningChanged();
  timeline_.show();
}

void LectureDetailViewModel::onDetail(const rx::AsyncValue<LectureDetail>& value) {
  detail_ = value;
  if (const LectureDetail* detail = shownDetail(); detail != nullptr && detail->summary) {
    diagram_->setSummary(*detail->summary);
  }
  timeline_.show();
  emit detailChanged();
  emit menuChanged();
  emit guideChanged();
  // Last, because the checks read the data stored above and can start further work.
  runChecks();
}

// ---- the checks ----

void LectureDetailViewModel::runChecks() {
  const LectureDetail* detail = shownDetail();
  if (detail == nullptr || !detail->recording) return;
  // Must come before the transcription check. When the paths have changed, follow drops the old
  // result, so available() is empty and the start waits for the new one. Running all three steps
  // on every reload is harmless: follow is held back by its signature, the transcription by
  // cloudTranscriptionStarted_ and the mend by mergeRepairTried().
  audio_->follow(detail->recording->audioPath(), detail->partPaths());
  maybeStartCloudTranscription();
  audio_->repairMergeOnce(*detail->recording, read(lectureWritesProvider));
}

void LectureDetailViewModel::maybeStartCloudTranscription() {
  // available() is optional, so `!= true` covers both "not checked yet" and "no file".
  if (!autoCloudTranscription_ || cloudTranscriptionStarted_ || audio_->available() != true) return;
  // Returns before the started flag is set, so a later load with a finished row can still start
  // the transcription.
  if (!recordingFinished()) return;
  // Set now and not in the timer's callback: runChecks can run again before the timer fires and
  // would queue a second transcription.
  cloudTranscriptionStarted_ = true;
  // Without the overwrite question: the route asked for this transcription.
  QTimer::singleShot(0, this, [this] {
    // The page may have closed since the timer was set. A destroyed view model needs no test,
    // because as the timer's context object it cancels the call.
    if (!context()->mounted()) return;
    runFlow(read(lectureTranscriptActionsProvider)->transcribeInCloud(context(), recordingId_, false));
  });
}

// ---- data ----

bool LectureDetailViewModel::found() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording.has_value();
}

QString LectureDetailViewModel::title() const { return lecture_detail::lectureTitle(detail_); }

QList<lecture_detail::MenuItem> LectureDetailViewModel::menuItems() const {
  return lecture_detail::menuItems(shownDetail(), generatingDiagram_);
}

bool LectureDetailViewModel::hasDiagram() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording && detail->summary && detail->summary->hasDiagram();
}

QString LectureDetailViewModel::audioPath() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording ? detail->recording->audioPath() : QString();
}

bool LectureDetailViewModel::hasSegments() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && !detail->segments.empty();
}

bool LectureDetailViewModel::refiningSpeakers() const {
  // Asks the provider each time instead of keeping a copy; the subscription in listenToLecture
  // only signals that the answer changed.
  return listening_ && read(speakerRefineUiProvider).isRunning(recordingId_);
}

// ---- page state ----

void LectureDetailViewModel::setGeneratingSummary(bool running) {
  if (generatingSummary_ == running) return;
  generatingSummary_ = running;
  emit stateChanged();
  // The guide takes both its visibility and its running step from this flag.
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
  // The menu's diagram entry is disabled and relabelled while this flag is set.
  emit menuChanged();
}

// ---- workflow guide ----

bool LectureDetailViewModel::recordingFinished() const {
  const LectureDetail* detail = shownDetail();
  // Missing data count as not finished, so transcribe(), generate() and the automatic start are
  // refused until a recording is loaded.
  return detail != nullptr && detail->recording && !lecture_detail::recordingUnfinished(*detail->recording);
}

bool LectureDetailViewModel::showWorkflow() const {
  // Tested here because the shared rule is not given the recording's status.
  if (!recordingFinished()) return false;
  return lecture_detail::showWorkflow(workflowFlags_, audio_->available(), hasSegments(), hasAiSummary(),
                                      generatingSummary_);
}

bool LectureDetailViewModel::hasAiSummary() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && lecture_detail::hasAiSummary(detail->summary);
}

QString LectureDetailViewModel::busyStep() const {
  // busyLabel() computes the same pair from the same two inputs, so step and text belong together.
  const lecture_detail::GuideBusy busy = lecture_detail::guideBusy(read(cloudSttBusyProvider), generatingSummary_);
  return busy.step ? workflowStepName(*busy.step) : QString();
}

QString LectureDetailViewModel::busyLabel() const {
  return lecture_detail::guideBusy(read(cloudSttBusyProvider), generatingSummary_).label;
}

QString LectureDetailViewModel::outputLanguageTag() const {
  // A language chosen on this page wins over the preference until another recording is shown, when
  // resetPageState clears it.
  if (outputLanguage_) return outputLanguage_->tag;
  return read(localePrefsProvider).ai().tag;
}

// ---- actions ----

void LectureDetailViewModel::chooseMenu(const QString& value) {
  const std::optional<lecture_detail::MenuChoice> choice = lecture_detail::menuChoice(value);
  // A value that names no entry is ignored.
  if (!choice) return;
  const LectureDetail* detail = shownDetail();
  const std::shared_ptr<LectureFileActions> files = read(lectureFileActionsProvider);
  switch (*choice) {
    case lecture_detail::MenuChoice::rename:
      // The menu also has entries while nothing is loaded; rename then gets no recording, and the
      // diagram flow below gets no summary and answers with a message.
      runFlow(files->rename(context(), detail != nullptr ? detail->recording : std::nullopt));
      return;
    case lecture_detail::MenuChoice::diagram:
      runFlow(generateDiagramFlow(detail != nullptr ? detail->summary : std::nullopt));
      return;
    case lecture_detail::MenuChoice::exportTxt:
    case lecture_detail::MenuChoice::exportSrt:
      // One call serves both exports; the flag is true for SRT.
      runFlow(files->exportTranscript(context(), recordingId_, *choice == lecture_detail::MenuChoice::exportSrt,
                                      pageItem_));
      return;
    case lecture_detail::MenuChoice::shareAudio:
      runFlow(files->shareAudio(context(), recordingId_, pageItem_));
      return;
    case lecture_detail::MenuChoice::deleteAudio:
      runFlow(deleteAudioFlow());
      return;
    case lecture_detail::MenuChoice::deleteLecture:
      runFlow(files->deleteLecture(context(), recordingId_, playerRelease()));
      return;
  }
}

void LectureDetailViewModel::back() { context()->nav()->pop(); }

void LectureDetailViewModel::transcribe() {
  if (!recordingFinished()) return;
  // Existing segments switch on the overwrite question, which the automatic start leaves out.
  runFlow(read(lectureTranscriptActionsProvider)->transcribeInCloud(context(), recordingId_, hasSegments()));
}

void LectureDetailViewModel::skipCloudTranscription() {
  runFlow(read(lectureTranscriptActionsProvider)->skipCloudTranscription(recordingId_));
}

void LectureDetailViewModel::generate() {
  if (!recordingFinished()) return;
  if (const LectureDetail* detail = shownDetail()) runFlow(generateSummaryFlow(detail->segments));
}

void LectureDetailViewModel::addExamPoint() {
  const LectureDetail* detail = shownDetail();
  const std::shared_ptr<LectureSummaryActions> summaries = read(lectureSummaryActionsProvider);
  runFlow(summaries->addExamPoint(context(), recordingId_, detail != nullptr ? detail->summary : std::nullopt));
}

void LectureDetailViewModel::chooseOutputLanguage(const QString& tag) { setOutputLanguage(AppLanguages::byTag(tag)); }

void LectureDetailViewModel::showSnack(const QString& text) { lecture_snacks::showText(context(), text); }

LectureFileActions::ReleasePlayer LectureDetailViewModel::playerRelease() {
  const QPointer<LectureDetailViewModel> self(this);
  // The player is looked up when the release runs, not when this function is made, because the
  // page may have replaced or destroyed it by then. Without a player there is nothing to release
  // and the task ends at once.
  return [self]() -> QCoro::Task<void> {
    const QPointer<LecturePlayerBarController> player = self ? self->playerKey_ : nullptr;
    if (!player) co_return;
    co_await player->disposePlayer();
  };
}

QCoro::Task<void> LectureDetailViewModel::deleteAudioFlow() {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<LectureFileActions> files = read(lectureFileActionsProvider);
  QCoro::Task<bool> deleting = files->deleteAudio(context, recordingId_, playerRelease());
  const bool deleted = co_await std::move(deleting);
  // The view model can be destroyed or the page closed during the wait, so self is tested before
  // it is used. The result is set directly, without waiting for another look at the files.
  if (deleted && self && context->mounted()) self->setAudioAvailable(false);
}

// The segments are taken by value: a reload can replace detail_ while the flow waits, and the run
// keeps the transcript it began with.
QCoro::Task<void> LectureDetailViewModel::generateSummaryFlow(std::vector<TranscriptSegment> segments) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<LectureSummaryActions> summaries = read(lectureSummaryActionsProvider);
  // Copied before the first co_await, so the summary goes to the lecture it was asked for even if
  // the page changes its recording meanwhile.
  const qint64 id = recordingId_;
  QCoro::Task<std::optional<LectureSummaryActions::Sources>> choosing = summaries->chooseSources(context, id);
  std::optional<LectureSummaryActions::Sources> sources = co_await std::move(choosing);
  // Leaves before the running flag is set, so there is nothing to undo.
  if (!sources || !self || !context->mounted()) co_return;
  // Read after the sources have been chosen, so a language picked in the meantime still counts;
  // from here on it is fixed for this run.
  const AppLanguage language = outputLanguage_ ? *outputLanguage_ : read(localePrefsProvider).ai();
  setGeneratingSummary(true);
  QCoro::Task<void> generating =
      summaries->generateSummary(context, id, std::move(*sources), std::move(segments), language);
  co_await std::move(generating);
  if (self) self->setGeneratingSummary(false);
}

QCoro::Task<void> LectureDetailViewModel::generateDiagramFlow(std::optional<LectureSummaryResult> summary) {
  if (generatingDiagram_) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  // Tested before the running flag is set, so this early exit leaves the menu entry enabled.
  if (!summary) {
    lecture_snacks::showText(context, l10n::tr().finishStep3First());
    co_return;
  }
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<LectureSummaryActions> summaries = read(lectureSummaryActionsProvider);
  // Set before the consent question: a second request while it is open must not start a second drawing.
  setGeneratingDiagram(true);
  QCoro::Task<void> drawing = summaries->generateDiagram(context, recordingId_, std::move(*summary));
  co_await std::move(drawing);
  if (self) self->setGeneratingDiagram(false);
}

// ---- the summary card ----

QVariant LectureDetailViewModel::summaryAsVariant() const {
  const LectureDetail* detail = shownDetail();
  if (detail == nullptr || !detail->summary) return {};
  // The variant keeps the exact type, which replaceExamPoints() demands when a summary comes back
  // from the page.
  return QVariant::fromValue(*detail->summary);
}

bool LectureDetailViewModel::showSummaryCard() const {
  const LectureDetail* detail = shownDetail();
  // A summary alone is not enough: the card also needs a transcript.
  return detail != nullptr && detail->summary.has_value() && !detail->segments.empty();
}

void LectureDetailViewModel::removeSummary() { runFlow(read(lectureSummaryActionsProvider)->deleteSummary(recordingId_)); }

void LectureDetailViewModel::replaceExamPoints(const QVariant& summary) {
  // Any other type is dropped. Without this test, value() would turn a variant it cannot convert
  // into a default-constructed summary, and that would be stored.
  if (summary.metaType() != QMetaType::fromType<LectureSummaryResult>()) return;
  runFlow(read(lectureSummaryActionsProvider)->storeExamPoints(recordingId_, summary.value<LectureSummaryResult>()));
}

// ---- the timeline ----

bool LectureDetailViewModel::imported() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording && detail->recording->type() == QLatin1String("file");
}

void LectureDetailViewModel::seekTo(qint64 ms) {
  // Without a player the request is dropped silently.
  if (const QPointer<LecturePlayerBarController> player = playerKey_) runFlow(player->seekTo(ms));
}

void LectureDetailViewModel::playSegment(qint64 startMs, qint64 endMs) {
  // Tested before the player is looked up, so the user gets the message even when there is no
  // player.
  if (!audioAvailableNow()) {
    showSnack(l10n::tr().noAudioToPlay());
    return;
  }
  if (const QPointer<LecturePlayerBarController> player = playerKey_) runFlow(player->playSegment(startMs, endMs));
}

void LectureDetailViewModel::editSegment(const QVariant& segmentId) {
  // The id goes on as the page gave it. The actions and the context are handed over with each
  // call, here and in the two methods below.
  timeline_.edit(segmentId, read(lectureTranscriptActionsProvider), context());
}

void LectureDetailViewModel::correctSegment(const QVariant& segmentId) {
  timeline_.correct(segmentId, read(lectureTranscriptActionsProvider), context());
}

void LectureDetailViewModel::deleteSegment(const QVariant& segmentId) {
  timeline_.remove(segmentId, read(lectureTranscriptActionsProvider), context());
}
