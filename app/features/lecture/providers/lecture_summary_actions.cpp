/*
 * Carries out the work on a lecture's summary: collecting consent and course materials, generating
 * the summary with its practice questions, adding exam points, drawing a diagram and deleting. The
 * sources that chooseSources gathers are what generateSummary takes. Both generating operations
 * work on the data handed to them, then read the stored summary again and merge into it before
 * they write, because the AI calls may take long. Summary writes go through LectureWrites.
 * Failures of the two generations end as messages, while those of the other operations reach their
 * caller.
 */
#include "features/lecture/providers/lecture_summary_actions.h"

#include "data/database_providers.h"
#include "features/lecture/presentation/lecture_snacks.h"
#include "features/lecture/presentation/lecture_summary_rules.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "models/course_providers.h"
#include "models/lecture_writes.h"
#include "models/quiz_providers.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/lecture_diagram_generation.h"
#include "services/consent/consent_store.h"

#include <exception>

namespace {

// The lecture's summary as stored now; none without a row or with one that cannot be read.
QCoro::Task<std::optional<LectureSummaryResult>> storedSummary(rx::ProviderContainer* container, qint64 recordingId) {
  const std::shared_ptr<LectureSummaryRepository> summaries = container->read(lectureSummaryRepositoryProvider);
  QCoro::Task<std::optional<LectureSummary>> reading = summaries->getByRecording(recordingId);
  const std::optional<LectureSummary> row = co_await std::move(reading);
  if (!row) co_return std::nullopt;
  // A row whose JSON cannot be read gives none instead of throwing, so a damaged summary does not
  // stop a new one from being stored over it.
  co_return readStoredSummary(row->summaryJson());
}

// The summary is taken by value: the frame owns it while the write runs, whatever happens to the
// caller's object.
QCoro::Task<void> storeSummary(rx::ProviderContainer* container, qint64 recordingId, LectureSummaryResult summary) {
  const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
  QCoro::Task<void> storing = writes->storeSummary(recordingId, std::move(summary));
  co_await std::move(storing);
}

// Writes practice questions for the exam points into the course and gives the note of the success
// message. Without a course or points nothing is asked. A failure, a missing key among them, only turns
// the note into the failure's note.
QCoro::Task<QString> writePracticeQuestions(rx::ProviderContainer* container, std::optional<qint64> courseId,
                                      QStringList examPoints) {
  if (!courseId || examPoints.isEmpty()) co_return QString();
  int written = 0;
  std::optional<QString> failure;
  // The summary is already stored when this runs. An exception that got out would reach the
  // handlers of generateSummary, which would then report the whole summary as failed.
  try {
    QCoro::Task<std::vector<Course>> listing = container->future(coursesListProvider);
    const std::vector<Course> courses = co_await std::move(listing);
    // Stays empty when the list has no course with this id; the questions are still asked for,
    // since the id alone is known to be set.
    QString courseName;
    for (const Course& course : courses) {
      if (course.id() == *courseId) courseName = course.name();
    }
    const std::shared_ptr<QuizActions> quizzes = container->read(quizActionsProvider);
    QCoro::Task<int> generating = quizzes->generateFromExamPoints(*courseId, courseName, std::move(examPoints));
    written = co_await std::move(generating);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // After a failure the count is still 0 and the error text is set; after 5 written questions the
  // call is quizNote(5, none).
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
  // A blank answer may come back from the dialog; the check after the trimming treats it like a
  // cancel.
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
  // Only an explicit yes counts: a dialog closed without an answer gives an empty optional, which
  // does not equal true.
  co_return co_await std::move(asking) == true;
}

}  // namespace

const rx::Provider<std::shared_ptr<LectureSummaryActions>> lectureSummaryActionsProvider(
    "lectureSummaryActionsProvider",
    [](rx::Ref& ref) { return std::make_shared<LectureSummaryActions>(ref.container()); });

// Asks in a fixed order: consent to the AI, then the course, then the materials. None at any step
// means that the generation must not start. The page is checked again after the awaits, because
// each next question needs it to be open.
QCoro::Task<std::optional<LectureSummaryActions::Sources>> LectureSummaryActions::chooseSources(
    std::shared_ptr<ViewContext> context, qint64 recordingId) {
  rx::ProviderContainer* container = &container_;
  QCoro::Task<bool> consenting = ConsentStore::ensureLlmConsent(*context);
  if (!co_await std::move(consenting) || !context->mounted()) co_return std::nullopt;
  QCoro::Task<std::optional<qint64>> courseOf = container->future(lectureCourseIdProvider(recordingId));
  Sources sources{.courseId = co_await std::move(courseOf), .materials = QString()};
  if (!context->mounted()) co_return std::nullopt;
  if (!sources.courseId) {
    QCoro::Task<bool> asking = confirmWithoutCourse(context->dialogPort());
    if (!co_await std::move(asking) || !context->mounted()) co_return std::nullopt;
    // The materials stay empty here, so the summary rests on the transcript alone.
    co_return sources;
  }
  QCoro::Task<std::optional<QSet<qint64>>> choosing = showLectureMaterialsSheet(*context, *sources.courseId, recordingId);
  const std::optional<QSet<qint64>> chosen = co_await std::move(choosing);
  // None is a cancelled sheet and ends the run. An empty set is an answer: it goes on, and the
  // lecture is stored with no material ticked.
  if (!chosen || !context->mounted()) co_return std::nullopt;
  const std::shared_ptr<CourseBooksActions> books = container->read(courseBooksActionsProvider);
  // Must be finished before the gathering below, which is given only the recording's id and not
  // the chosen set. The ticks remain stored even if the page closes before the sources are
  // returned.
  QCoro::Task<void> ticking = books->setRecordingMaterials(chosen->values(), recordingId);
  co_await std::move(ticking);
  QCoro::Task<QString> gathering = books->materialContextForRecording(recordingId);
  sources.materials = co_await std::move(gathering);
  if (!context->mounted()) co_return std::nullopt;
  co_return sources;
}

// Does not test whether the page is still open: a generation that has started is stored even when
// the student leaves. The context is used only for the closing message.
QCoro::Task<void> LectureSummaryActions::generateSummary(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                         Sources sources, std::vector<TranscriptSegment> segments,
                                                         AppLanguage language) {
  rx::ProviderContainer* container = &container_;
  const qint64 id = recordingId;
  const AppLocalizations& t = l10n::tr();
  try {
    QList<AiTasks::Segment> inputs;
    inputs.reserve(qsizetype(segments.size()));
    for (const TranscriptSegment& segment : segments) {
      inputs.append(AiTasks::Segment{.id = segment.id(), .text = segment.originalText()});
    }
    const std::shared_ptr<AiTasks> tasks = container->read(aiTasksProvider);
    QCoro::Task<LectureSummaryResult> summarizing =
        tasks->summarizeLecture(sources.materials, language, std::move(inputs));
    const LectureSummaryResult fresh = co_await std::move(summarizing);
    // Merged with the summary as stored now, not as loaded when the generation started: exam points
    // added or removed on the summary card during the minutes it ran stay.
    QCoro::Task<std::optional<LectureSummaryResult>> reading = storedSummary(container, id);
    const std::optional<LectureSummaryResult> stored = co_await std::move(reading);
    const LectureSummaryResult merged = lecture_summary::mergeSummary(stored, fresh, language.tag);
    QCoro::Task<void> storing = storeSummary(container, id, merged);
    co_await std::move(storing);
    // Taken from the merged summary, the one just stored, and not from the fresh result alone. If
    // storing throws, no questions are written.
    QCoro::Task<QString> questions =
        writePracticeQuestions(container, sources.courseId, lecture_summary::examPointsForQuiz(merged));
    const QString note = co_await std::move(questions);
    lecture_snacks::showText(context, t.aiContentGenerated(note));
  } catch (const AiKeyMissingException& missing) {
    // A missing key has its own message, apart from other failures. It comes from the summarizing
    // and not from the practice questions, which turn their own errors into a note.
    lecture_snacks::showKeyMissing(context, missing.message());
  } catch (...) {
    lecture_snacks::showText(context, t.summaryFailed(rx::errorText(std::current_exception())));
  }
}

QCoro::Task<void> LectureSummaryActions::addExamPoint(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                      std::optional<LectureSummaryResult> summary) {
  QCoro::Task<std::optional<QString>> asking = promptExamPointDialog(context->dialogPort());
  const std::optional<QString> point = co_await std::move(asking);
  if (!point || !context->mounted()) co_return;
  // Without a summary the point goes into an empty one, so exam points can be noted before
  // anything was generated.
  const LectureSummaryResult base = summary.value_or(LectureSummaryResult());
  LectureSummaryResult::Changes changes;
  // The new point goes to the end: with "a" and "b" there, adding "c" gives "a", "b", "c". Equal
  // points are not filtered out.
  changes.manualExamPoints = base.manualExamPoints() + QStringList{*point};
  QCoro::Task<void> storing = storeSummary(&container_, recordingId, base.copyWith(changes));
  co_await std::move(storing);
  // Reached only when the write succeeded; an exception from it leaves this method without a
  // message.
  lecture_snacks::showText(context, l10n::tr().examPointAdded());
}

// Stores the summary as handed in, without merging it with the stored one, so the caller must pass
// the complete summary and not just its exam points. It shows no message.
QCoro::Task<void> LectureSummaryActions::storeExamPoints(qint64 recordingId, LectureSummaryResult summary) {
  QCoro::Task<void> storing = storeSummary(&container_, recordingId, std::move(summary));
  co_await std::move(storing);
}

// Neither asks for confirmation nor reports the outcome; both are left to the caller.
QCoro::Task<void> LectureSummaryActions::deleteSummary(qint64 recordingId) {
  const std::shared_ptr<LectureWrites> writes = container_.read(lectureWritesProvider);
  QCoro::Task<void> deleting = writes->deleteSummary(recordingId);
  co_await std::move(deleting);
}

// Tries a painted picture first and falls back to a structured diagram when that fails. Either
// result is merged into the stored summary, and one message at the end tells which of the two it
// became.
QCoro::Task<void> LectureSummaryActions::generateDiagram(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                         LectureSummaryResult summary) {
  rx::ProviderContainer* container = &container_;
  const qint64 id = recordingId;
  const AppLocalizations& t = l10n::tr();
  QCoro::Task<bool> consenting = ConsentStore::ensureLlmConsent(*context);
  if (!co_await std::move(consenting) || !context->mounted()) co_return;
  lecture_snacks::showText(context, t.diagramGeneratingLong());
  // The message for a painted picture; the fallback replaces it with one that carries the
  // picture's error.
  QString message = t.diagramGenerated();
  try {
    const std::shared_ptr<AiCompletion> completion = container->read(aiCompletionProvider);
    LectureSummaryResult drawn;
    // Carries the error out of the handler: C++ allows no co_await inside a catch block, and the
    // fallback has to await. It also decides whether the fallback runs at all.
    std::optional<QString> pictureFailure;
    try {
      QCoro::Task<QString> painting = generateLectureDiagramImage(*completion, summary);
      LectureSummaryResult::Changes changes;
      changes.diagramImageBase64 = co_await std::move(painting);
      drawn = summary.copyWith(changes);
    } catch (...) {
      // Takes every failure of the picture, a missing key included. Should the fallback then fail
      // for the same reason, its exception reaches the outer handlers, where a missing key gets
      // its own message.
      pictureFailure = rx::errorText(std::current_exception());
    }
    if (pictureFailure) {
      QCoro::Task<LectureDiagram> structuring = generateLectureDiagram(*completion, summary);
      LectureSummaryResult::Changes changes;
      changes.diagram = co_await std::move(structuring);
      drawn = summary.copyWith(changes);
      message = t.diagramFallback(*pictureFailure);
    }
    // On the summary as stored now: key points or exam points stored while the diagram was drawn stay.
    QCoro::Task<std::optional<LectureSummaryResult>> reading = storedSummary(container, id);
    const std::optional<LectureSummaryResult> current = co_await std::move(reading);
    // When no readable summary is stored any more, the one handed in serves as the base, so the
    // diagram is not saved without its summary.
    QCoro::Task<void> storing = storeSummary(container, id, lecture_summary::mergeDiagram(current.value_or(summary), drawn));
    co_await std::move(storing);
    lecture_snacks::showText(context, message);
  } catch (const AiKeyMissingException& missing) {
    lecture_snacks::showKeyMissing(context, missing.message());
  } catch (...) {
    lecture_snacks::showText(context, t.diagramFailed(rx::errorText(std::current_exception())));
  }
}
