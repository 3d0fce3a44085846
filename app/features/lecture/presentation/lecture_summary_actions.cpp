// The lecture page's operations that ask a language model for study content and keep it in the
// lecture's one lecture_summaries row: the summary with the practice questions written from its exam
// points, the manual exam points, the summary's removal and the diagram. The rows they write outlive the
// page: a flow still running when the page closes finishes its writes and shows nothing.

#include "core/language/locale_prefs_notifier.h"
#include "data/database_providers.h"
#include "features/course_books/providers/course_books_providers.h"
#include "features/courses/providers/course_providers.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/presentation/lecture_summary_rules.h"
#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "features/review/providers/quiz_providers.h"
#include "l10n/l10n.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/lecture_diagram_generation.h"
#include "services/consent/consent_store.h"

#include <QDateTime>

#include <exception>
#include <functional>

namespace {

void snackOn(const std::shared_ptr<ViewContext>& context, const QString& text) {
  if (context->mounted()) context->snacks()->showText(text);
}

// The lecture's summary as stored now; none without a row or with one that cannot be read.
QCoro::Task<std::optional<LectureSummaryResult>> storedSummary(rx::ProviderContainer* container, qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = container->read(databaseProvider);
  const LectureSummariesTable& summaries = database->lectureSummaries();
  const SelectQuery query(summaries.recordingId.equals(recordingId));
  QCoro::Task<std::optional<LectureSummary>> reading = summaries.getSingleOrNull(query);
  const std::optional<LectureSummary> row = co_await std::move(reading);
  if (!row) co_return std::nullopt;
  co_return readStoredSummary(row->summaryJson());
}

// Writes the lecture's row with the summary, the model of the current AI settings and the time now:
// inserted when the lecture has none, else updated on its recording id, in one transaction, so that two
// first writes at once (a manual point while a generation ends) still leave one row.
QCoro::Task<void> storeSummary(rx::ProviderContainer* container, qint64 recordingId, LectureSummaryResult summary) {
  const std::shared_ptr<AppDatabase> database = container->read(databaseProvider);
  const std::shared_ptr<AiSettingsStore> settingsStore = container->read(aiSettingsStoreProvider);
  QCoro::Task<AiSettings> loading = settingsStore->load();
  const AiSettings settings = co_await std::move(loading);
  LectureSummariesCompanion::InsertOptions options;
  options.model = settings.model();
  const LectureSummariesCompanion row = LectureSummariesCompanion::insert(
      recordingId, QString::fromStdString(summary.toJson().dump()), QDateTime::currentDateTime(), std::move(options));
  const std::function<QCoro::Task<void>(AppDatabase&)> store = [&row, recordingId](AppDatabase& tx) -> QCoro::Task<void> {
    const LectureSummariesTable& summaries = tx.lectureSummaries();
    QCoro::Task<std::optional<qint64>> inserting = summaries.insertOrIgnore(row);
    if (co_await std::move(inserting)) co_return;
    LectureSummariesCompanion changes;
    changes.summaryJson = row.summaryJson;
    changes.model = row.model;
    changes.createdAt = row.createdAt;
    QCoro::Task<qint64> updating = summaries.update(changes, summaries.recordingId.equals(recordingId));
    co_await std::move(updating);
  };
  QCoro::Task<void> writing = database->transaction(store);
  co_await std::move(writing);
}

// Writes practice questions for the exam points into the course and gives the note of the success
// message. Without a course or points nothing is asked. A failure, a missing key among them, only turns
// the note into the failure's note.
QCoro::Task<QString> generateExamQuiz(rx::ProviderContainer* container, std::optional<qint64> courseId,
                                      QStringList examPoints) {
  if (!courseId || examPoints.isEmpty()) co_return QString();
  int written = 0;
  std::optional<QString> failure;
  try {
    const std::shared_ptr<AppDatabase> database = container->read(databaseProvider);
    const CoursesTable& courses = database->courses();
    const SelectQuery byId(courses.id.equals(*courseId));
    QCoro::Task<std::optional<Course>> reading = courses.getSingleOrNull(byId);
    const std::optional<Course> course = co_await std::move(reading);
    const std::shared_ptr<QuizActions> quizzes = container->read(quizActionsProvider);
    QCoro::Task<int> generating =
        quizzes->generateFromExamPoints(*courseId, course ? course->name() : QString(), std::move(examPoints));
    written = co_await std::move(generating);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  co_return lecture_summary::quizNote(written, failure);
}

// The exam-point dialog: the trimmed text, or nothing when it was cancelled or left blank.
QCoro::Task<std::optional<QString>> promptExamPointDialog(std::shared_ptr<DialogPort> dialogs) {
  const AppLocalizations& t = l10n::tr();
  TextInputRequest request;
  request.title = t.addExamPoint();
  request.hint = t.examPointHint();
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.add();
  request.maxLines = 4;
  request.allowBlank = true;
  QCoro::Task<std::optional<QString>> asking = dialogs->textInput(std::move(request));
  const std::optional<QString> text = co_await std::move(asking);
  if (!text) co_return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  co_return trimmed;
}

// Without a course the lecture's materials cannot be attached: whether to go on with the transcript alone.
QCoro::Task<bool> confirmWithoutCourse(std::shared_ptr<DialogPort> dialogs) {
  const AppLocalizations& t = l10n::tr();
  ConfirmDialogRequest request{.title = t.notInCourseTitle(),
                               .body = t.notInCourseBody(),
                               .cancelLabel = t.cancel(),
                               .confirmLabel = t.continueGenerate()};
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  co_return co_await std::move(asking) == true;
}

}  // namespace

QCoro::Task<void> LectureDetailViewModel::generateSummary(LectureDetail detail) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();

  QCoro::Task<bool> consenting = ConsentStore::ensureLlmConsent(*context);
  if (!co_await std::move(consenting) || !self || !context->mounted()) co_return;
  QCoro::Task<std::optional<qint64>> courseOf = container->future(lectureCourseIdProvider(id));
  const std::optional<qint64> courseId = co_await std::move(courseOf);
  if (!self || !context->mounted()) co_return;

  QString materials;
  if (!courseId) {
    QCoro::Task<bool> asking = confirmWithoutCourse(context->dialogPort());
    if (!co_await std::move(asking) || !self || !context->mounted()) co_return;
  } else {
    QCoro::Task<std::optional<QSet<qint64>>> choosing = showLectureMaterialsSheet(*context, *courseId, id);
    const std::optional<QSet<qint64>> chosen = co_await std::move(choosing);
    if (!chosen || !self || !context->mounted()) co_return;
    const std::shared_ptr<CourseBooksActions> books = container->read(courseBooksActionsProvider);
    QCoro::Task<void> ticking = books->setRecordingMaterials(chosen->values(), id);
    co_await std::move(ticking);
    QCoro::Task<QString> gathering = books->materialContextForRecording(id);
    materials = co_await std::move(gathering);
    if (!self || !context->mounted()) co_return;
  }

  const AppLanguage language = outputLanguage_ ? *outputLanguage_ : read(localePrefsProvider).ai();
  setGeneratingSummary(true);
  try {
    QList<AiTasks::Segment> segments;
    segments.reserve(qsizetype(detail.segments.size()));
    for (const TranscriptSegment& segment : detail.segments) {
      segments.append(AiTasks::Segment{.id = segment.id(), .text = segment.originalText()});
    }
    const std::shared_ptr<AiTasks> tasks = container->read(aiTasksProvider);
    QCoro::Task<LectureSummaryResult> summarizing = tasks->summarizeLecture(materials, language, std::move(segments));
    const LectureSummaryResult fresh = co_await std::move(summarizing);
    // Merged with the summary as stored now, not as loaded when the generation started: exam points
    // added or removed on the summary card during the minutes it ran stay.
    QCoro::Task<std::optional<LectureSummaryResult>> reading = storedSummary(container, id);
    const std::optional<LectureSummaryResult> stored = co_await std::move(reading);
    const LectureSummaryResult merged = lecture_summary::mergeSummary(stored, fresh, language.tag);
    QCoro::Task<void> storing = storeSummary(container, id, merged);
    co_await std::move(storing);
    container->invalidate(lectureDetailProvider(id));
    QCoro::Task<QString> questions =
        generateExamQuiz(container, courseId, lecture_summary::examPointsForQuiz(merged));
    const QString note = co_await std::move(questions);
    snackOn(context, t.aiContentGenerated(note));
  } catch (const AiKeyMissingException& missing) {
    if (self) self->showKeyMissing(missing.message());
  } catch (...) {
    snackOn(context, t.summaryFailed(rx::errorText(std::current_exception())));
  }
  if (self) self->setGeneratingSummary(false);
}

QCoro::Task<void> LectureDetailViewModel::addManualExamPoint(std::optional<LectureSummaryResult> summary) {
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  QCoro::Task<std::optional<QString>> asking = promptExamPointDialog(context->dialogPort());
  const std::optional<QString> point = co_await std::move(asking);
  if (!point || !self || !context->mounted()) co_return;
  const LectureSummaryResult base = summary.value_or(LectureSummaryResult());
  LectureSummaryResult::Changes changes;
  changes.manualExamPoints = base.manualExamPoints() + QStringList{*point};
  QCoro::Task<void> storing = storeSummary(container, id, base.copyWith(changes));
  co_await std::move(storing);
  container->invalidate(lectureDetailProvider(id));
  snackOn(context, l10n::tr().examPointAdded());
}

QCoro::Task<void> LectureDetailViewModel::updateExamPoints(LectureSummaryResult summary) {
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  QCoro::Task<void> storing = storeSummary(container, id, std::move(summary));
  co_await std::move(storing);
  container->invalidate(lectureDetailProvider(id));
}

QCoro::Task<void> LectureDetailViewModel::deleteSummary() {
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const std::shared_ptr<AppDatabase> database = container->read(databaseProvider);
  const LectureSummariesTable& summaries = database->lectureSummaries();
  QCoro::Task<qint64> deleting = summaries.deleteWhere(summaries.recordingId.equals(id));
  co_await std::move(deleting);
  container->invalidate(lectureDetailProvider(id));
}

QCoro::Task<void> LectureDetailViewModel::generateDiagram(std::optional<LectureSummaryResult> summary) {
  if (generatingDiagram_) co_return;
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  if (!summary) {
    snackOn(context, t.finishStep3First());
    co_return;
  }
  // Set before the consent question: a second request while it is open must not start a second drawing.
  setGeneratingDiagram(true);
  QCoro::Task<bool> consenting = ConsentStore::ensureLlmConsent(*context);
  const bool consented = co_await std::move(consenting);
  if (!consented || !self || !context->mounted()) {
    if (self) self->setGeneratingDiagram(false);
    co_return;
  }
  snackOn(context, t.diagramGeneratingLong());
  QString message = t.diagramGenerated();
  try {
    const std::shared_ptr<AiCompletion> completion = container->read(aiCompletionProvider);
    LectureSummaryResult drawn;
    std::optional<QString> pictureFailure;
    try {
      QCoro::Task<QString> painting = generateLectureDiagramImage(*completion, *summary);
      LectureSummaryResult::Changes changes;
      changes.diagramImageBase64 = co_await std::move(painting);
      drawn = summary->copyWith(changes);
    } catch (...) {
      pictureFailure = rx::errorText(std::current_exception());
    }
    if (pictureFailure) {
      QCoro::Task<LectureDiagram> structuring = generateLectureDiagram(*completion, *summary);
      LectureSummaryResult::Changes changes;
      changes.diagram = co_await std::move(structuring);
      drawn = summary->copyWith(changes);
      message = t.diagramFallback(*pictureFailure);
    }
    // On the summary as stored now: key points or exam points stored while the diagram was drawn stay.
    QCoro::Task<std::optional<LectureSummaryResult>> reading = storedSummary(container, id);
    const std::optional<LectureSummaryResult> current = co_await std::move(reading);
    QCoro::Task<void> storing =
        storeSummary(container, id, lecture_summary::mergeDiagram(current.value_or(*summary), drawn));
    co_await std::move(storing);
    container->invalidate(lectureDetailProvider(id));
    snackOn(context, message);
  } catch (const AiKeyMissingException& missing) {
    if (self) self->showKeyMissing(missing.message());
  } catch (...) {
    snackOn(context, t.diagramFailed(rx::errorText(std::current_exception())));
  }
  if (self) self->setGeneratingDiagram(false);
}
