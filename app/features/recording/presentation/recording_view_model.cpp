/*
 * Turns the recording session's state into the values the page shows, and the page's presses into
 * calls on the session. States arrive in onSession, which copies the shown parts into plain
 * properties; the bindings made in bindValues derive texts, icons and control flags from these.
 * Most operations first check attached() and the same control flags the page displays, then hand a
 * coroutine to runFlow. A flow takes the view context and the session as shared pointers before it
 * first suspends, because the view model may be destroyed while it waits; after a wait it checks
 * mounted() or a QPointer before it touches members or navigates.
 */
#include "features/recording/presentation/recording_view_model.h"

#include "core/language/language_utils.h"
#include "core/log_categories.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "models/course_actions.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "services/consent/consent_store.h"
#include "services/audio/recording_providers.h"
#include "services/audio/recording_service.h"
#include "services/speech/transcription_settings.h"
#include "shared/dialogs/segment_actions.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/dialogs/speech_sheet_rules.h"

#include <QPointer>

#include <functional>
#include <utility>

namespace {

// These strings are the "micLook" values of the controls map. The switch has no default, so that a
// compiler can point out an enumerator added later; the last return serves a value outside the
// enumerators.
QString micLookName(recording_screen::MicLook look) {
  switch (look) {
    case recording_screen::MicLook::start:
      return QStringLiteral("start");
    case recording_screen::MicLook::pause:
      return QStringLiteral("pause");
    case recording_screen::MicLook::resume:
      return QStringLiteral("resume");
    case recording_screen::MicLook::busy:
      return QStringLiteral("busy");
  }
  return QStringLiteral("start");
}

// None for a value that does not convert to an integer: "12" gives 12, "12a" gives none. Null is
// refused separately from the conversion's own verdict, so that it cannot pass as segment 0.
std::optional<qint64> segmentIdOf(const QVariant& value) {
  bool ok = false;
  const qint64 id = value.toLongLong(&ok);
  if (!ok || value.isNull()) return std::nullopt;
  return id;
}

// Tells the student who leaves the screen when its stop could not complete the recording's row (the
// database could not be written): the audio is kept and the next start of the application finishes the
// row from it. (A screen that stays tells it in its notice.)
void tellIfLeftOpen(ViewContext& view, StoppedRow row) {
  // Any other outcome of the stop is silent here.
  if (row != StoppedRow::leftOpen) return;
  view.snacks()->show(SnackRequest{.text = l10n::tr().recordingNotSavedYet(QStringLiteral("Tallowin")),
                                   .style = SnackStyle::error});
}

// Stops a recording whose screen went away. `keep` holds the session until the stop has completed the
// row; nobody awaits this task, QCoro frees it when it ends.
QCoro::Task<void> stopAfterLeaving(std::shared_ptr<RecordingSessionNotifier> notifier, rx::Subscription keep) {
  // Both parameters are taken by value and so live in the coroutine's frame, independent of the
  // destroyed view model. Since no caller receives an exception from this task, a failure is
  // logged here.
  try {
    co_await notifier->stop();
  } catch (const std::exception& error) {
    qCWarning(lcScreen).noquote() << "[screen] stopping the recording of a closed screen failed:" << error.what();
  }
  // Reached after a logged failure as well as after a completed stop, so the session is released
  // in both cases.
  keep.close();
}

}  // namespace

// The bindings are made before start(), whose first onSession call then fills the properties they
// read.
RecordingViewModel::RecordingViewModel(QObject* parent) : ScreenViewModel(parent) {
  bindValues();
  start();
}

// Same order as above, with the providers taken from the container handed in.
RecordingViewModel::RecordingViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  bindValues();
  start();
}

// An idle session needs no stop. For an active one the extra subscription is taken while the view
// model's own still exists, so the session is held without a gap; its callback is empty because it
// serves the lifetime alone. QCoro tasks run at once up to their first suspension, so the stop
// begins inside this destructor.
RecordingViewModel::~RecordingViewModel() {
  if (!attached()) return;
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  if (!session->state().isActive()) return;
  // The view model's own subscription ends with it; this one keeps the session until it has stopped.
  rx::Subscription keep = container().listen(recordingSessionProvider, [](const RecordingSessionState&) {});
  stopAfterLeaving(session, std::move(keep));
}

void RecordingViewModel::start() {
  if (!attached()) return;
  // Starts the one-time seeding at once; the session awaits it when a recording starts.
  read(databaseInitProvider);
  listen(recordingSessionProvider, [this](const RecordingSessionState& state) { onSession(state); });
  // What the session shows now, with no snack for an error it told before this page came.
  session_ = read(recordingSessionProvider);
  // The argument is session_ itself, so the comparisons in onSession find neither a new recording
  // nor a new error: the call fills the properties and the feed and returns before any snack.
  onSession(session_);
  // The level goes to the bars alone, past the session's state: it changes several times a second.
  const std::shared_ptr<RecordingService> recording = read(recordingServiceProvider);
  // `this` as the context object ends the connection with the view model. A level that arrives
  // while the session is not active is dropped; otherwise it would lift the bars again after
  // onSession has set them to zero.
  connect(recording.get(), &RecordingService::amplitude, this, [this](double level) {
    if (session_.isActive()) amplitude_ = level;
  });
  listen(coursesListProvider, [this](const rx::AsyncValue<std::vector<Course>>& value) {
    // A loading or failed value leaves courses_ as it was, so a title found in an earlier list
    // survives a failed reload.
    if (const auto* courses = value.valueOrNull(); courses != nullptr && !value.hasError()) courses_ = *courses;
    showTitle();
  });
  // Takes the list that may already be loaded, under the same conditions as the listener, so the
  // title does not depend on a later change of the provider.
  const rx::AsyncValue<std::vector<Course>> courses = read(coursesListProvider);
  if (const auto* list = courses.valueOrNull(); list != nullptr && !courses.hasError()) courses_ = *list;
  showTitle();
}

// A binding is evaluated again only for properties it read through value(). Whatever a lambda here
// depends on must therefore be a property: reading session_ or courses_ directly would leave the
// page with an old value. The title has no binding for that reason and is set by showTitle, here
// for the first time.
void RecordingViewModel::bindValues() {
  showTitle();
  elapsedText_.setBinding([this] { return recording_screen::elapsedText(elapsed_.value()); });
  body_.setBinding([this] {
    switch (bodyKind_.value()) {
      case recording_screen::BodyKind::list:
        return QStringLiteral("list");
      case recording_screen::BodyKind::listening:
        return QStringLiteral("listening");
      case recording_screen::BodyKind::recordingOnly:
        return QStringLiteral("recordingOnly");
      case recording_screen::BodyKind::waiting:
        return QStringLiteral("waiting");
      case recording_screen::BodyKind::ready:
        break;
    }
    return QStringLiteral("ready");
  });
  // Worked out whatever the body is; noLiveTranscript_ alone picks the text, and both texts name
  // the speech language.
  hintLines_.setBinding([this] {
    const QString language = LanguageUtils::labelOf(sourceLang_.value());
    const AppLocalizations& t = l10n::tr();
    return recording_screen::hintLines(noLiveTranscript_.value() ? t.recordingWithoutLiveText(language)
                                                                 : t.listeningHint(language));
  });
  readyLine_.setBinding([this] {
    return recording_screen::readyLine(sourceLang_.value(), maxChars_.value(), engine_.value(), whisperModel_.value());
  });
  languageLabel_.setBinding([this] { return LanguageUtils::labelOf(sourceLang_.value()); });
  lengthLabel_.setBinding([this] { return TranscriptionSettings::maxCharsLabel(maxChars_.value()); });
  engineLabel_.setBinding([this] { return recording_screen::engineLabel(engine_.value(), whisperModel_.value()); });
  // The capture's notice goes first. If a capture issue comes up while the model's notice stands,
  // it replaces that notice, and the model's returns once the issue is gone, provided the session
  // still reports no live transcript.
  captureIssue_.setBinding([this] {
    const QString capture = recording_screen::noticeText(captureKind_.value(), rowLeftOpen_.value());
    if (!capture.isEmpty()) return capture;
    // The model's notice for as long as the session says that no live text comes (another engine asks
    // again).
    return noLiveTranscript_.value() ? modelNotice_.value() : QString();
  });
  captureIssueIsError_.setBinding(
      [this] { return recording_screen::noticeIsError(captureKind_.value(), rowLeftOpen_.value()); });
  // "info" goes with the model's notice and also with an empty one. A row left open without a
  // capture issue passes the first test and takes its icon from the error flag.
  captureIssueIcon_.setBinding([this] {
    if (captureKind_.value() == CaptureIssue::none && !rowLeftOpen_.value()) return QStringLiteral("info");
    return captureIssueIsError_.value() ? QStringLiteral("error_outline") : QStringLiteral("mic_off");
  });
  // controlStates() reads its five inputs through value(), so this binding follows all of them
  // although none is named here. The keys are the names the page looks up in `controls`.
  controls_.setBinding([this] {
    const recording_screen::ControlStates states = controlStates();
    return QVariantMap{{QStringLiteral("chips"), states.chips},
                       {QStringLiteral("highlight"), states.highlight},
                       {QStringLiteral("split"), states.split},
                       {QStringLiteral("microphone"), states.microphone},
                       {QStringLiteral("micLook"), micLookName(states.micLook)},
                       {QStringLiteral("end"), states.end},
                       {QStringLiteral("aiTranscription"), states.aiTranscription},
                       {QStringLiteral("redDot"), states.redDot},
                       {QStringLiteral("levelBars"), states.levelBars},
                       {QStringLiteral("levelBarsActive"), states.levelBarsActive}};
  });
}

// Returned as a shared pointer so that a flow can keep the session across its waits.
std::shared_ptr<RecordingSessionNotifier> RecordingViewModel::notifier() const {
  return read(recordingSessionProvider.notifier);
}

// The comparisons with the previous state come before session_ is overwritten, and snacks come
// after the property group has ended, when the page's values already match the new state.
void RecordingViewModel::onSession(const RecordingSessionState& state) {
  const std::optional<QString> previousError = session_.errorMessage;
  // A change from none to 7 or from 7 to 8 counts as a new recording; from 7 to none does not.
  const bool newRecording = state.recordingId && state.recordingId != session_.recordingId;
  // An error text that stays in the state over several updates is told once. If the state drops it
  // and later brings the same text again, it counts as new.
  const bool newError = state.errorMessage && state.errorMessage != previousError;
  // A notice that no live text comes is one of this page: its strip shows it once, above the level meter
  // that the student watches at the start, not a snack bar that would cover the meter and outlive the
  // page. (The page's centre says that the audio is recorded for later.)
  const bool modelNotice = newError && state.errorKind && endsLiveTranscript(*state.errorKind);
  session_ = state;
  // States that change something else, such as the elapsed time, leave the feed untouched.
  if (state.segments != feed_.segments()) feed_.setSegments(state.segments);
  // The parts change together; each binding that reads them is evaluated once, after the last.
  Qt::beginPropertyUpdateGroup();
  // A new recording asks the recogniser again.
  if (newRecording) modelNotice_ = QString();
  // Set after the clearing above, so a state that brings a new recording together with its notice
  // keeps the notice.
  if (modelNotice) modelNotice_ = *state.errorMessage;
  status_ = state.status;
  elapsed_ = state.elapsed;
  bodyKind_ = recording_screen::bodyKind(state);
  canForceSplit_ = state.canForceSplit();
  hasRecordingId_ = state.recordingId.has_value();
  sourceLang_ = state.sourceLang;
  maxChars_ = state.maxChars;
  captureKind_ = state.captureIssue;
  rowLeftOpen_ = state.rowLeftOpen;
  noLiveTranscript_ = state.noLiveTranscript;
  // Needed because the level connection ignores levels from now on and would leave the bars at the
  // last one.
  if (!state.isActive()) amplitude_ = 0.0;
  Qt::endPropertyUpdateGroup();
  if (!newError) return;
  const std::shared_ptr<ViewContext> view = context();
  if (!view->mounted()) return;
  if (modelNotice) {
    // One notice of the live transcript at a time: the download's snack bar, which said that the live
    // transcript starts when it finishes, goes with the strip's word that none comes.
    if (!downloadSnack_.isEmpty()) view->snacks()->withdraw(std::exchange(downloadSnack_, QString()));
    return;
  }
  // An error of another kind empties this, so a later model notice withdraws a snack only when the
  // download's was the last one shown here.
  downloadSnack_ = state.errorKind == SttNoticeKind::modelDownloading ? *state.errorMessage : QString();
  SnackRequest snack;
  snack.text = *state.errorMessage;
  if (recording_screen::isPermissionError(snack.text)) {
    snack.duration = SnackDuration::untilDismissed;
    // The way to the microphone's settings, where the system has a page for them.
    const std::shared_ptr<SystemSettingsLauncher> settings = read(systemSettingsLauncherProvider);
    if (settings->canOpenSoundSettings()) {
      snack.actionLabel = l10n::tr().goToSettings();
      // Captures the launcher and not the view model, so the button still works after the page has
      // gone.
      snack.onAction = [settings] { settings->openSoundSettings(); };
    }
  }
  view->snacks()->show(std::move(snack));
}

void RecordingViewModel::setLang(const QString& lang) {
  if (lang == lang_) return;
  lang_ = lang;
  emit langChanged();
}

QVariant RecordingViewModel::courseIdValue() const { return courseId_ ? QVariant(*courseId_) : QVariant(); }

// Takes a whole number in any of the three numeric types: 5 and 5.0 give 5, while 5.5 and the
// string "5" give none. A value that counts as none also clears an id set earlier. The title is
// looked up again because the course list may have arrived before the id.
void RecordingViewModel::setCourseIdValue(const QVariant& value) {
  std::optional<qint64> id;
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double) {
    const double number = value.toDouble();
    if (number == double(qint64(number))) id = qint64(number);
  }
  if (id == courseId_) return;
  courseId_ = id;
  emit courseIdChanged();
  showTitle();
}

// Must be called after each change of courseId_ or courses_, which are plain members that no
// binding follows. A null list stands for one that has not loaded.
void RecordingViewModel::showTitle() {
  title_ = recording_screen::recordingTitle(courseId_, courses_ ? &*courses_ : nullptr);
}

// Used by the `controls` binding and by the guards of the operations, so a press is judged by the
// same rules that enable the control.
recording_screen::ControlStates RecordingViewModel::controlStates() const {
  return recording_screen::controlStates(status_.value(), busy_.value(), settingsLoaded_.value(),
                                         canForceSplit_.value(), hasRecordingId_.value());
}

QString RecordingViewModel::closeLabel() const { return standardCloseLabel(); }

QVariantList RecordingViewModel::languages() const {
  QVariantList list;
  for (const QString& code : LanguageUtils::transcriptionLangs()) {
    list.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("label"), LanguageUtils::labelOf(code)}});
  }
  return list;
}

void RecordingViewModel::setBusy(bool busy) { busy_ = busy; }

// A segment that is not final yet gives none, as does an unknown id; the edit, correct and delete
// flows then end without a dialog. The text is returned as a copy because session_ is replaced
// with each new state.
std::optional<QString> RecordingViewModel::segmentText(qint64 id) const {
  for (const LiveTranscriptSegment& segment : session_.segments) {
    if (segment.isFinal && segment.id == id) return segment.text;
  }
  return std::nullopt;
}

// ---- operations ----

void RecordingViewModel::shown() {
  // The flag is set before the flow starts, so a repeated call loads nothing. A call before
  // attachment leaves it unset, and a later one can still load.
  if (loadStarted_ || !attached()) return;
  loadStarted_ = true;
  runFlow(loadSettings());
}

QCoro::Task<void> RecordingViewModel::loadSettings() {
  QPointer<RecordingViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  try {
    const std::shared_ptr<PreferenceStore> store = view->preferenceStore();
    const SttEngine engine = TranscriptionSettings::loadEngine(*store);
    const WhisperModel model = TranscriptionSettings::loadWhisperModel(*store);
    // A usable "lang" argument wins over the stored language, for this screen's session.
    const QString language = recording_screen::validLanguage(lang_).value_or(TranscriptionSettings::load(*store));
    const int maxChars = TranscriptionSettings::loadMaxChars(*store);
    if (!view->mounted()) co_return;
    // Grouped so that the engine label and the ready line are not evaluated with the new engine
    // and the old model.
    Qt::beginPropertyUpdateGroup();
    engine_ = engine;
    whisperModel_ = model;
    Qt::endPropertyUpdateGroup();
    QCoro::Task<void> setting = session->setSourceLang(language);
    co_await std::move(setting);
    session->setMaxChars(maxChars);
  } catch (const std::exception& error) {
    // The defaults stay; the chips and the microphone work all the same.
    qCWarning(lcScreen).noquote() << "[screen] loading the transcription settings failed:" << error.what();
  }
  // The wait above may have outlived the view model. When it still exists, the controls are
  // released after a failure too.
  if (!self) co_return;
  settingsLoaded_ = true;
}

void RecordingViewModel::toggleMicrophone() {
  if (busy_.value() || !attached()) return;
  runFlow(toggleFlow());
}

QCoro::Task<void> RecordingViewModel::toggleFlow() {
  // Checked again because this flow can also be awaited directly, without toggleMicrophone.
  if (busy_.value()) co_return;
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  // Pausing and resuming need neither the settings nor consent, and do not set busy.
  if (session->state().isActive()) {
    co_await session->toggleRecording();
    co_return;
  }
  // A new start waits for the settings, so that it records in the chosen language.
  if (!settingsLoaded_.value()) co_return;
  QPointer<RecordingViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<CourseActions> courses = read(courseActionsProvider);
  // Copied before the waits, so the lecture goes to the course that was set when the microphone
  // was pressed.
  const std::optional<qint64> courseId = courseId_;
  // Set before the consent is asked, so a second press meanwhile cannot begin another start.
  setBusy(true);
  try {
    QCoro::Task<bool> consent = ConsentStore::ensureRecordingConsent(*view);
    const bool agreed = co_await std::move(consent);
    if (agreed && view->mounted()) {
      QCoro::Task<void> starting = session->start(courseId);
      co_await std::move(starting);
      // Read after the start, which is what produces the id. Without an id, or without a course,
      // nothing is assigned.
      const std::optional<qint64> recordingId = session->state().recordingId;
      if (view->mounted() && recordingId && courseId) {
        QCoro::Task<void> assigning = courses->assignLecture(*courseId, *recordingId);
        co_await std::move(assigning);
      }
    }
  } catch (...) {
    // Busy must be released on failure as well, or the microphone and chips would stay disabled;
    // the error then goes on to whoever runs the flow.
    if (self) self->setBusy(false);
    throw;
  }
  if (self) self->setBusy(false);
}

void RecordingViewModel::highlight() {
  if (!attached() || !controlStates().highlight) return;
  runFlow(highlightFlow());
}

QCoro::Task<void> RecordingViewModel::highlightFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  // The confirmation follows the bookmark, so a failure to add it shows no "marked" message.
  co_await session->addBookmark();
  if (view->mounted()) {
    view->snacks()->show(SnackRequest{.text = l10n::tr().highlightMarked(), .duration = SnackDuration::brief});
  }
}

void RecordingViewModel::split() {
  if (!attached() || !controlStates().split) return;
  notifier()->forceSplit();
  context()->snacks()->show(SnackRequest{.text = l10n::tr().forcedSplit(), .duration = SnackDuration::brief});
}

void RecordingViewModel::end() {
  if (!attached() || !controlStates().end) return;
  runFlow(endFlow());
}

QCoro::Task<void> RecordingViewModel::endFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  // Taken before the stop, so the destination does not depend on what the stop leaves in the
  // session's state.
  const std::optional<qint64> recordingId = session->state().recordingId;
  const StoppedRow row = co_await session->stop();
  // A row left open is no lecture to open yet: the screen stays, and its notice tells what happens.
  if (!view->mounted() || row == StoppedRow::leftOpen) co_return;
  if (recordingId) {
    view->nav()->pushReplacement(routes::lecture(*recordingId));
  } else {
    view->nav()->pop();
  }
}

// Unlike End, this consults no control flag: the page can be left in any state of the session.
void RecordingViewModel::close() {
  if (!attached()) return;
  runFlow(closeFlow());
}

QCoro::Task<void> RecordingViewModel::closeFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  const StoppedRow row = co_await session->stop();
  if (!view->mounted()) co_return;
  // Shown before the pop, while this page's context is still mounted. endFlow needs no such
  // message because it stays on the page, where the notice tells it.
  tellIfLeftOpen(*view, row);
  view->nav()->pop();
}

void RecordingViewModel::chooseLanguage(const QString& code) {
  if (!attached() || !controlStates().chips) return;
  // sourceLang_ is not written here; the new language comes back through the session's state, and
  // the labels follow from that.
  runFlow(notifier()->setSourceLang(code));
}

void RecordingViewModel::chooseLength() {
  if (!attached() || !controlStates().chips) return;
  runFlow(lengthFlow());
}

QCoro::Task<void> RecordingViewModel::lengthFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  // session_ is read before the wait; afterwards the flow uses its own locals only, so it needs no
  // QPointer.
  QCoro::Task<std::optional<int>> choosing = showPauseSettingSheet(*view, session_.maxChars);
  const std::optional<int> chosen = co_await std::move(choosing);
  // setMaxChars stores the length and hands it to the running session.
  if (chosen && view->mounted()) session->setMaxChars(*chosen);
}

void RecordingViewModel::chooseEngine() {
  if (!attached() || !controlStates().chips) return;
  runFlow(engineFlow());
}

QCoro::Task<void> RecordingViewModel::engineFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  QCoro::Task<std::optional<SttEngine>> choosing = showSttEngineSheet(*view, engine_.value());
  const std::optional<SttEngine> chosen = co_await std::move(choosing);
  if (!chosen) co_return;
  const std::shared_ptr<PreferenceStore> store = view->preferenceStore();
  // Stored before the mounted check: a choice made in the sheet is kept even if the page has gone
  // meanwhile, and just the page's own properties are skipped.
  TranscriptionSettings::saveEngine(*store, *chosen);
  const WhisperModel model = TranscriptionSettings::loadWhisperModel(*store);
  if (!view->mounted()) co_return;
  Qt::beginPropertyUpdateGroup();
  engine_ = *chosen;
  whisperModel_ = model;
  Qt::endPropertyUpdateGroup();
  // A running recording restarts its recognition with the engine now stored.
  if (session_.status == RecordingSessionStatus::recording) co_await session->reloadSpeechEngine();
}

void RecordingViewModel::transcribeWithAi() {
  if (!attached() || !controlStates().aiTranscription) return;
  runFlow(aiTranscriptionFlow());
}

QCoro::Task<void> RecordingViewModel::aiTranscriptionFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  const std::optional<qint64> recordingId = session->state().recordingId;
  if (!recordingId) co_return;
  const AppLocalizations& t = l10n::tr();
  ConfirmDialogRequest request;
  request.title = t.aiSttConfirmTitle();
  request.body = t.aiSttConfirmBody();
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.startTranscription();
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  const std::optional<bool> answer = co_await std::move(asking);
  // A dismissed dialog gives no value and counts as a refusal, like false. The recording goes on
  // in both cases, since the stop comes after this line.
  if (answer != true || !view->mounted()) co_return;
  const StoppedRow row = co_await session->stop();
  // A row left open is not sent anywhere (its audio is finished only at the next start): the screen stays,
  // and its notice tells what happens.
  if (!view->mounted() || row == StoppedRow::leftOpen) co_return;
  view->nav()->pushReplacement(routes::lecture(*recordingId, {.stt = true}));
}

void RecordingViewModel::editSegment(const QVariant& segmentId) {
  if (const auto id = segmentIdOf(segmentId); id && attached()) runFlow(editFlow(*id));
}

// The segment is carried across the dialog by its id, because the session's list may change while
// the dialog is open. A dismissed dialog changes nothing.
QCoro::Task<void> RecordingViewModel::editFlow(qint64 id) {
  const std::optional<QString> text = segmentText(id);
  if (!text) co_return;
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  QCoro::Task<std::optional<QString>> editing = showSegmentEditDialog(view, *text);
  const std::optional<QString> edited = co_await std::move(editing);
  if (!edited || !view->mounted()) co_return;
  co_await session->updateSegmentText(id, *edited);
}

void RecordingViewModel::correctSegment(const QVariant& segmentId) {
  if (const auto id = segmentIdOf(segmentId); id && attached()) runFlow(correctFlow(*id));
}

// The correction is split into two steps: `compute` asks the session for a corrected text, and
// `apply` writes it through the same call as a manual edit. The closures hold the session, the
// view and the id, not the view model, so they stay valid if it is destroyed while the correction
// runs.
QCoro::Task<void> RecordingViewModel::correctFlow(qint64 id) {
  const std::optional<QString> text = segmentText(id);
  if (!text) co_return;
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  // The closures are made in statements of their own, not inside the co_await (docs/toolchain-notes.md).
  std::function<QCoro::Task<QString>()> compute = [session, id] { return session->previewCorrectSegment(id); };
  std::function<QCoro::Task<void>(QString)> apply = [session, id](QString corrected) {
    return session->updateSegmentText(id, std::move(corrected));
  };
  std::function<void(const QString&)> showMessage = [view](const QString& message) { showGrammarSnack(*view, message); };
  QCoro::Task<void> correcting =
      runSegmentGrammarCorrection(view, *text, std::move(compute), std::move(apply), std::move(showMessage));
  co_await std::move(correcting);
}

void RecordingViewModel::deleteSegment(const QVariant& segmentId) {
  if (const auto id = segmentIdOf(segmentId); id && attached()) runFlow(deleteFlow(*id));
}

QCoro::Task<void> RecordingViewModel::deleteFlow(qint64 id) {
  const std::optional<QString> text = segmentText(id);
  if (!text) co_return;
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<RecordingSessionNotifier> session = notifier();
  QCoro::Task<bool> asking = confirmDeleteSegmentDialog(view, *text);
  const bool confirmed = co_await std::move(asking);
  // Nothing is deleted without a confirmation, nor once the view is no longer mounted.
  if (!confirmed || !view->mounted()) co_return;
  co_await session->deleteSegment(id);
}
