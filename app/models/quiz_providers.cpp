/*
 * Defines the review data that screens watch. The course and today providers are thin coroutines:
 * each watches the database, the learner model or the quiz actions, awaits one read on it and
 * hands the result on, so the calculations themselves live in those services. Providers keyed by
 * course id hold one value per course, while the two today providers hold a single map over the
 * courses. The block at the end tells DataReaders which kinds of stored data each of these reads
 * depends on.
 */
#include "models/quiz_providers.h"

#include "models/data_readers.h"

// Callers need to share this one object: the record of running generations that makes calls for
// one course wait for each other is a member of it, so a second instance would not see the first
// one's runs. It keeps a reference to the container, which therefore has to outlive it.
const rx::Provider<std::shared_ptr<QuizActions>> quizActionsProvider("quizActionsProvider", [](rx::Ref& ref) {
  return std::make_shared<QuizActions>(ref.container());
});

const rx::Family<rx::FutureProvider<CourseQuizStats>, qint64> courseQuizStatsProvider(
    "courseQuizStatsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<CourseQuizStats> {
      // The coroutine frame stores `ref` only as a reference, so it is used before the first
      // suspension; the local shared pointer then keeps the database object alive while the load
      // is suspended.
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      co_return co_await loadCourseQuizStats(database, courseId);
    });

const rx::Family<rx::FutureProvider<int>, qint64> courseDueCountProvider(
    "courseDueCountProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<int> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      const std::vector<KnowledgeNode> due = co_await model->dueNodes(courseId);
      // The due nodes are loaded in full just to be counted: three due nodes give 3, none gives 0.
      co_return int(due.size());
    });

const rx::Family<rx::FutureProvider<QMap<qint64, StudentNodeState>>, qint64> courseMasteryProvider(
    "courseMasteryProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<QMap<qint64, StudentNodeState>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->statesForCourse(courseId);
    });

const rx::Family<rx::FutureProvider<int>, qint64> courseReadinessProvider(
    "courseReadinessProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<int> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->examReadiness(courseId);
    });

const rx::Family<rx::FutureProvider<std::vector<QuizScope>>, qint64> courseQuizScopesProvider(
    "courseQuizScopesProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<QuizScope>> {
      // Goes through the quiz actions instead of the database, because matching summaries to exam
      // points is done there.
      const std::shared_ptr<QuizActions> actions = ref.watch(quizActionsProvider);
      co_return co_await actions->quizScopes(courseId);
    });

const rx::FutureProvider<QMap<qint64, int>> todayDueProvider(
    "todayDueProvider", [](rx::Ref& ref) -> QCoro::Task<QMap<qint64, int>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->todayDueAcrossCourses();
    });

const rx::FutureProvider<QMap<qint64, int>> todayReadinessProvider(
    "todayReadinessProvider", [](rx::Ref& ref) -> QCoro::Task<QMap<qint64, int>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->readinessAcrossCourses();
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h). In this
// order: an answer reloads the course's statistics, due count, readiness and mastery, then the today page's.
namespace {
// The constant exists for the side effect of its initialiser, which runs the declarations while
// the program's static objects are set up. It has to stay below the providers: objects in one
// source file are initialised in order, and each name() needs its provider built. The && chain
// stops at the first declare that gives false, leaving the later ones undeclared.
[[maybe_unused]] const bool quizProvidersReadersDeclared =
    DataReaders::declare({courseQuizStatsProvider.name(),
                          {StoredData::quiz, StoredData::knowledge},
                          DataReaders::perCourse(courseQuizStatsProvider)}) &&
    DataReaders::declare({courseDueCountProvider.name(),
                          {StoredData::learnerModel, StoredData::knowledge},
                          DataReaders::perCourse(courseDueCountProvider)}) &&
    DataReaders::declare({courseReadinessProvider.name(),
                          {StoredData::learnerModel, StoredData::knowledge},
                          DataReaders::perCourse(courseReadinessProvider)}) &&
    DataReaders::declare({courseMasteryProvider.name(),
                          {StoredData::learnerModel, StoredData::knowledge},
                          DataReaders::perCourse(courseMasteryProvider)}) &&
    DataReaders::declare({courseQuizScopesProvider.name(),
                          {StoredData::recordings, StoredData::courseLinks, StoredData::summaries, StoredData::quiz,
                           StoredData::knowledge},
                          DataReaders::whole(courseQuizScopesProvider)}) &&
    DataReaders::declare({todayDueProvider.name(),
                          {StoredData::courses, StoredData::learnerModel, StoredData::knowledge},
                          DataReaders::whole(todayDueProvider)}) &&
    DataReaders::declare({todayReadinessProvider.name(),
                          {StoredData::courses, StoredData::learnerModel, StoredData::knowledge},
                          DataReaders::whole(todayReadinessProvider)});
}  // namespace
