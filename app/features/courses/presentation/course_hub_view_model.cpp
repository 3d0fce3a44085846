/*
 * Drives the hub of one course: setting the id drops the old state and listens to that course's
 * providers, whose callbacks copy values into fields and emit the signals the properties notify
 * with. The lecture rows are rebuilt as a whole from the lecture list, the probed durations and
 * the selection, so a change to one of these calls showLectures(). Operations either navigate at
 * once or start a coroutine through runFlow(). The flows here can outlast the hub, so they take
 * the context and the course's data before their first wait and check that the view is still
 * mounted before they show or open something.
 */
#include "features/courses/presentation/course_hub_view_model.h"

#include "core/router/route_id.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "features/courses/presentation/course_hub_rules.h"
#include "features/courses/providers/audio_duration_provider.h"
#include "features/courses/providers/course_hub_actions.h"
#include "features/courses/providers/course_hub_providers.h"
#include "features/courses/widgets/merge_lectures_dialog.h"
#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"
#include "models/audio_import.h"
#include "models/course_actions.h"
#include "models/course_books_providers.h"
#include "models/course_providers.h"
#include "models/knowledge_providers.h"
#include "models/lecture_writes.h"
#include "models/quiz_providers.h"
#include "services/consent/consent_store.h"
#include "shared/dialogs/quiz_scope_sheet.h"
#include "shared/dialogs/rename_recording_dialog.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// The same keys that showLectures() puts into each row's map.
QStringList lectureRoles() {
  return {QStringLiteral("recordingId"), QStringLiteral("title"), QStringLiteral("subtitle"),
          QStringLiteral("selected")};
}

QString lectureLocation(qint64 recordingId) { return routes::lecture(recordingId); }

}  // namespace

CourseHubViewModel::CourseHubViewModel(QObject* parent) : ScreenViewModel(parent), lectures_(lectureRoles()) {
  lectures_.setRowKey(QStringLiteral("recordingId"));
}

CourseHubViewModel::CourseHubViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), lectures_(lectureRoles()) {
  lectures_.setRowKey(QStringLiteral("recordingId"));
}

void CourseHubViewModel::setCourseId(qint64 courseId) {
  // The first call goes through even for -1, the initial value of courseId_; without the
  // listening_ test a hub whose route has no usable id would never start listening.
  if (listening_ && courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  listenToCourse();
}

void CourseHubViewModel::setCourseIdValue(const QVariant& courseId) {
  setCourseId(routeIdOrNone(courseId));
}

// Starts over for courseId_. The order matters: the old subscriptions end first, so that no
// callback of the previous course writes into the cleared fields, and the fields are reset before
// the new listens, because fireImmediately can run the callbacks inside listen() itself. merging_
// is left alone, as it belongs to the confirmMerge() that set it.
void CourseHubViewModel::listenToCourse() {
  stopListening();
  // These subscriptions are held here and not through listen(), so they are dropped separately.
  durationWatches_.clear();
  probed_.clear();
  listening_ = true;
  courseName_.reset();
  lectureList_.reset();
  questionCount_ = 0;
  materialCount_ = 0;
  nodeCount_ = 0;
  busyText_.reset();
  selectMode_ = false;
  selected_.clear();
  lectures_.setLoading();

  const qint64 courseId = courseId_;
  const rx::ListenOptions now{.fireImmediately = true, .onError = {}};
  listen(
      coursesListProvider,
      [this, courseId](const rx::AsyncValue<std::vector<Course>>& courses) {
        // The provider covers all courses, so a change to another one can land here too; comparing
        // the names keeps that from emitting headerChanged. A course that is not found leaves the
        // name unset, and title() then falls back to the general word.
        std::optional<QString> name;
        if (const Course* course = courseIn(courses, courseId)) name = course->name();
        if (name == courseName_) return;
        courseName_ = name;
        emit headerChanged();
      },
      now);
  listen(
      courseLecturesProvider(courseId),
      [this](const rx::AsyncValue<std::vector<Recording>>& value) {
        // The error is tested before the value, so a result that carries both shows the error and
        // not the old rows.
        if (value.hasError()) {
          lectureList_.reset();
          lectures_.setError(value.errorMessage());
        } else if (const std::vector<Recording>* list = value.valueOrNull()) {
          lectureList_ = *list;
          // Goes first so that a length already known is in probed_ when the rows are built.
          watchDurations();
          showLectures();
        } else {
          lectures_.setLoading();
        }
        emit headerChanged();
        emit figuresChanged();
      },
      now);
  listen(
      courseQuizStatsProvider(courseId),
      [this](const rx::AsyncValue<CourseQuizStats>& value) {
        // An error or a value still loading counts as 0, which also makes the quiz figure
        // untappable. The materials and node counts below follow the same rule.
        const CourseQuizStats* stats = value.hasError() ? nullptr : value.valueOrNull();
        questionCount_ = stats != nullptr ? stats->itemCount : 0;
        emit figuresChanged();
      },
      now);
  listen(
      courseBooksProvider(courseId),
      [this](const rx::AsyncValue<std::vector<CourseBook>>& value) {
        const std::vector<CourseBook>* books = value.hasError() ? nullptr : value.valueOrNull();
        materialCount_ = books != nullptr ? int(books->size()) : 0;
        emit figuresChanged();
      },
      now);
  listen(
      courseNodeCountProvider(courseId),
      [this](const rx::AsyncValue<int>& value) {
        const int* count = value.hasError() ? nullptr : value.valueOrNull();
        nodeCount_ = count != nullptr ? *count : 0;
        emit figuresChanged();
      },
      now);
  listen(
      courseHubBusyProvider(courseId),
      [this](const std::optional<QString>& text) {
        busyText_ = text;
        emit busyChanged();
      },
      now);
  // Kept loaded while the hub is shown, for the screens it leads to.
  listen(courseDomainsProvider(courseId), [](const auto&) {});
  listen(courseArgumentsProvider(courseId), [](const auto&) {});
  listen(courseKeyPointsProvider(courseId), [](const auto&) {});
  listen(courseHasTranscriptProvider(courseId), [](const auto&) {});
  listen(courseHasDomainMaterialProvider(courseId), [](const auto&) {});

  // The fields were reset above without a signal, and a callback may not have announced it: the
  // name's callback returns early when the new course has no name yet. Nothing else here reports
  // the cleared selection.
  emit headerChanged();
  emit figuresChanged();
  emit busyChanged();
  emit selectionChanged();
}

// Brings the probe subscriptions in line with the current list, which must be loaded. A path
// already watched has its subscription moved over, so its probe is not listened to anew; a new
// path gets one; what remains in the old map goes with the assignment at the end. With a and b
// watched and lectures on b, c and c, b is moved, c is listened to once and a is dropped.
void CourseHubViewModel::watchDurations() {
  std::map<QString, rx::Subscription> kept;
  for (const Recording& lecture : *lectureList_) {
    const QString& path = lecture.audioPath();
    if (path.isEmpty() || kept.contains(path)) continue;
    if (auto found = durationWatches_.find(path); found != durationWatches_.end()) {
      kept.emplace(path, std::move(found->second));
      continue;
    }
    kept.emplace(path, container().listen(
                           audioDurationProvider(path),
                           [this, path](const rx::AsyncValue<int>& value) {
                             // A pending or failed probe counts as 0, so the row shows the stored
                             // duration. Since an absent path also reads as 0, the first pending
                             // result changes nothing and rebuilds no rows.
                             const int seconds = value.hasValue() && !value.hasError() ? value.value() : 0;
                             if (probed_.value(path, 0) == seconds) return;
                             probed_.insert(path, seconds);
                             if (lectureList_) showLectures();
                           },
                           {.fireImmediately = true, .onError = {}}));
  }
  durationWatches_ = std::move(kept);
}

// Dereferences lectureList_ without a check, so callers make sure that the lectures are loaded.
void CourseHubViewModel::showLectures() {
  QList<QVariantMap> rows;
  for (const Recording& lecture : *lectureList_) {
    const int probed = lecture.audioPath().isEmpty() ? 0 : probed_.value(lecture.audioPath(), 0);
    const qint64 seconds = course_hub::durationSeconds(probed, lecture.durationSec());
    rows.append(QVariantMap{{QStringLiteral("recordingId"), lecture.id()},
                            {QStringLiteral("title"), l10n::displayText(lecture.title())},
                            {QStringLiteral("subtitle"), course_hub::lectureSubtitle(lecture.createdAt(), seconds)},
                            {QStringLiteral("selected"), selected_.contains(lecture.id())}});
  }
  lectures_.setRows(std::move(rows));
}

// Gives a copy, so that a flow can keep the lecture across a wait while a reload replaces
// lectureList_.
std::optional<Recording> CourseHubViewModel::lectureWithId(qint64 recordingId) const {
  if (!lectureList_) return std::nullopt;
  for (const Recording& lecture : *lectureList_) {
    if (lecture.id() == recordingId) return lecture;
  }
  return std::nullopt;
}

QString CourseHubViewModel::title() const { return course_hub::title(courseName_); }

QString CourseHubViewModel::subtitle() const { return course_hub::subtitle(lectureList_); }

bool CourseHubViewModel::quizTappable() const { return course_hub::quizFigureTappable(questionCount_); }

QList<qint64> CourseHubViewModel::selectedIds() const {
  return lectureList_ ? course_hub::selectedInListOrder(*lectureList_, selected_) : QList<qint64>();
}

bool CourseHubViewModel::mergeToggleShown() const { return course_hub::mergeToggleShown(lectureCount()); }

QString CourseHubViewModel::mergeToggleLabel() const { return course_hub::mergeToggleLabel(selectMode_); }

bool CourseHubViewModel::mergeSelectedEnabled() const {
  return course_hub::mergeSelectedEnabled(selectedCount(), merging_);
}

void CourseHubViewModel::back() { context()->nav()->pop(); }

void CourseHubViewModel::openLecture(qint64 recordingId) { context()->nav()->push(lectureLocation(recordingId)); }

void CourseHubViewModel::newRecording() {
  context()->nav()->push(routes::newLecture(courseId_));
}

void CourseHubViewModel::importAudioFile() { runFlow(importAudio()); }

void CourseHubViewModel::openQuiz() {
  // Checked again here, so the sheet stays closed without questions however the call comes in.
  if (!quizTappable()) return;
  runFlow(showQuizScopeSheet(context(), courseId_));
}

void CourseHubViewModel::openMaterials() { context()->nav()->push(routes::courseBooks(courseId_)); }

void CourseHubViewModel::openKnowledgeMap() {
  context()->nav()->push(routes::knowledgeMap(courseId_));
}

void CourseHubViewModel::renameLecture(qint64 recordingId) { runFlow(rename(recordingId)); }

void CourseHubViewModel::generatePreview() {
  const std::shared_ptr<CourseHubActions> actions = read(courseHubActionsProvider);
  const qint64 courseId = courseId_;
  // Captures the actions and the id by value and not `this`: run() calls the job only after the
  // consent answer, when the hub may be gone.
  Job job = [actions, courseId]() { return actions->generatePreview(courseId); };
  runFlow(run(l10n::tr().taskGeneratePreview(), std::move(job)));
}

void CourseHubViewModel::toggleSelectMode() {
  if (merging_) return;
  selectMode_ = !selectMode_;
  // Emptied in both directions, so select mode begins with nothing selected. The rows carry the
  // selected flag and are therefore rebuilt.
  selected_.clear();
  if (lectureList_) showLectures();
  emit selectionChanged();
}

void CourseHubViewModel::toggleSelected(qint64 recordingId) {
  if (!selectMode_) return;
  // remove() returns false when the id was not in the set, which makes this a toggle: from {4},
  // tapping 4 gives an empty set and tapping 7 gives {4, 7}.
  if (!selected_.remove(recordingId)) selected_.insert(recordingId);
  if (lectureList_) showLectures();
  emit selectionChanged();
}

void CourseHubViewModel::mergeSelected() {
  if (!mergeSelectedEnabled()) return;
  runFlow(confirmMerge());
}

void CourseHubViewModel::setMerging(bool merging) {
  if (merging_ == merging) return;
  merging_ = merging;
  emit selectionChanged();
}

// Unlike toggleSelectMode() this also works while merging_ is set, as it is when confirmMerge()
// calls it after a successful merge.
void CourseHubViewModel::leaveSelectMode() {
  selectMode_ = false;
  selected_.clear();
  if (lectureList_) showLectures();
  emit selectionChanged();
}

QCoro::Task<void> CourseHubViewModel::importAudio() {
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer& container = this->container();
  const std::shared_ptr<CourseActions> actions = read(courseActionsProvider);
  // Fixed before the file is picked, so the recording goes to the course the import was started
  // from, even if courseId_ changes meanwhile.
  const qint64 courseId = courseId_;
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<qint64>> importing = audio_import::pickAndImportAudio(container);
    const std::optional<qint64> recordingId = co_await std::move(importing);
    // No id means that nothing was imported; the flow ends without a message.
    if (!recordingId) co_return;
    co_await actions->assignLecture(courseId, *recordingId);
    // The assignment above happens even when the hub has closed; only opening the lecture needs
    // the view.
    if (context->mounted()) context->nav()->push(lectureLocation(*recordingId));
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  if (failure && context->mounted()) context->snacks()->showText(l10n::tr().importFailed(*failure));
}

QCoro::Task<void> CourseHubViewModel::rename(qint64 recordingId) {
  // A lecture that has left the list since the tap ends the flow before a dialog opens.
  const std::optional<Recording> lecture = lectureWithId(recordingId);
  if (!lecture) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<LectureWrites> writes = read(lectureWritesProvider);
  std::optional<QString> failure;
  try {
    QCoro::Task<std::optional<QString>> dialog = showRenameRecordingDialog(*context, lecture->title());
    const std::optional<QString> title = co_await std::move(dialog);
    // Compared with the title copied before the dialog opened, so confirming it unchanged writes
    // nothing. The rows are not touched by this flow; they follow the lectures' listener.
    if (!title || *title == lecture->title()) co_return;
    QCoro::Task<void> renaming = writes->rename(recordingId, *title);
    co_await std::move(renaming);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  if (failure && context->mounted()) context->snacks()->showText(l10n::tr().renameFailed(*failure));
}

// Runs a job in a fixed order: consent, busy text on, the job, busy text off, then the failure if
// there was one. The text lives in a provider of the course and reaches busyText_ through the
// listener. After the first wait no member is used, only locals and parameters, so the flow can
// finish after the view model is gone.
QCoro::Task<void> CourseHubViewModel::run(QString busyText, Job job) {
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const auto busyCell = courseHubBusyProvider(courseId_);
  QCoro::Task<bool> asking = ConsentStore::ensureLlmConsent(*context);
  // Without consent the flow ends before the busy text is set and before the job is called.
  if (!co_await std::move(asking)) co_return;
  // The flow keeps the busy text alive while the job runs, also when the hub closes meanwhile, so that
  // a hub opened again on the course shows the job running.
  const rx::Subscription holdBusy = container->listen(busyCell, [](const std::optional<QString>&) {});
  const auto busy = container->read(busyCell.notifier);
  busy->set(std::move(busyText));
  std::optional<QString> failure;
  try {
    QCoro::Task<void> running = job();
    co_await std::move(running);
  } catch (...) {
    // A missing AI key shows as its text alone here, like any other failure.
    failure = rx::errorText(std::current_exception());
  }
  // Reached after success and failure alike, because the catch above takes every exception;
  // otherwise a failed job would leave the course marked as busy.
  busy->set(std::nullopt);
  if (failure && context->mounted()) context->snacks()->showText(*failure);
}

QCoro::Task<void> CourseHubViewModel::confirmMerge() {
  // Tested here as well as in mergeSelected(), since the flow is public and can be started
  // directly.
  if (merging_ || !lectureList_) co_return;
  const QList<qint64> ids = selectedIds();
  // The button's count includes selected ids that are no longer listed, so the listed ones are
  // counted again: with 3 and 9 selected and 9 gone, one id is left and no dialog opens.
  if (ids.size() < 2) co_return;
  std::vector<Recording> chosen;
  for (const qint64 id : ids) {
    if (std::optional<Recording> lecture = lectureWithId(id)) chosen.push_back(std::move(*lecture));
  }
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<LectureWrites> writes = read(lectureWritesProvider);
  // The ids, their order and the course are settled before the dialog, so a reload while it is
  // open does not change what is merged.
  const qint64 courseId = courseId_;
  // Turns null when the view model is destroyed, so after each wait it is tested before a member
  // is used.
  const QPointer<CourseHubViewModel> self(this);

  QCoro::Task<std::optional<QString>> dialog = showMergeLecturesDialog(*context, std::move(chosen));
  const std::optional<QString> name = co_await std::move(dialog);
  if (!name || !context->mounted() || self.isNull()) co_return;
  // A second merge cannot start while this one runs: both merge controls follow this flag.
  if (self->merging_) co_return;
  self->setMerging(true);
  std::optional<QString> failure;
  try {
    QCoro::Task<qint64> merging = writes->merge(courseId, ids, *name);
    const qint64 mergedId = co_await std::move(merging);
    // The merge is done by now whether or not the hub is still open; only leaving select mode and
    // opening the result depend on it.
    if (context->mounted() && !self.isNull()) {
      self->leaveSelectMode();
      context->nav()->push(lectureLocation(mergedId));
    }
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // The view or this object may have gone during the merge, and the lines below need both.
  if (!context->mounted() || self.isNull()) co_return;
  if (failure) context->snacks()->showText(l10n::tr().mergeFailed(*failure));
  // Cleared last, after success and failure alike. After a failure select mode and the selection
  // are still in place, so the merge can be started again.
  self->setMerging(false);
}
