#pragma once

// The review data as the screens read it: the quiz actions, and per course the quiz statistics, the due
// count, the learner states, the readiness and the lectures a quiz can be limited to; for the today page
// the due counts and readiness of every course. Writers invalidate them: an answer invalidates the
// course's statistics, due count, readiness and mastery and the two today maps, a generation of
// questions the course's statistics; the end of a recording and the reset of the learner model
// invalidate the two today maps.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "features/review/providers/course_quiz_stats.h"
#include "features/review/providers/quiz_actions.h"
#include "services/learning/student_model_service.h"

#include <QMap>

#include <memory>
#include <vector>

inline const rx::Provider<std::shared_ptr<QuizActions>> quizActionsProvider("quizActionsProvider", [](rx::Ref& ref) {
  return std::make_shared<QuizActions>(ref.container());
});

inline const auto courseQuizStatsProvider = rx::FutureProvider<CourseQuizStats>::family<qint64>(
    "courseQuizStatsProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<CourseQuizStats> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      co_return co_await loadCourseQuizStats(database, courseId);
    });

// The number of the course's points due for review now.
inline const auto courseDueCountProvider = rx::FutureProvider<int>::family<qint64>(
    "courseDueCountProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<int> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      const std::vector<KnowledgeNode> due = co_await model->dueNodes(courseId);
      co_return int(due.size());
    });

// The learner state of each of the course's points that has one.
inline const auto courseMasteryProvider = rx::FutureProvider<QMap<qint64, StudentNodeState>>::family<qint64>(
    "courseMasteryProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<QMap<qint64, StudentNodeState>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->statesForCourse(courseId);
    });

// The course's exam readiness in percent.
inline const auto courseReadinessProvider = rx::FutureProvider<int>::family<qint64>(
    "courseReadinessProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<int> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->examReadiness(courseId);
    });

inline const auto courseQuizScopesProvider = rx::FutureProvider<std::vector<QuizScope>>::family<qint64>(
    "courseQuizScopesProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<QuizScope>> {
      const std::shared_ptr<QuizActions> actions = ref.watch(quizActionsProvider);
      co_return co_await actions->quizScopes(courseId);
    });

// Course id to the number of points due now, one entry per course.
inline const rx::FutureProvider<QMap<qint64, int>> todayDueProvider(
    "todayDueProvider", [](rx::Ref& ref) -> QCoro::Task<QMap<qint64, int>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->todayDueAcrossCourses();
    });

// Course id to exam readiness in percent, one entry per course.
inline const rx::FutureProvider<QMap<qint64, int>> todayReadinessProvider(
    "todayReadinessProvider", [](rx::Ref& ref) -> QCoro::Task<QMap<qint64, int>> {
      const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
      co_return co_await model->readinessAcrossCourses();
    });
