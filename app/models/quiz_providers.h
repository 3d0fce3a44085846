#pragma once

// The review data as the screens read it: the quiz actions, and per course the quiz statistics, the due
// count, the learner states, the readiness and the lectures a quiz can be limited to; for the today page
// the due counts and readiness of every course. Writers invalidate them: an answer invalidates the
// course's statistics, due count, readiness and mastery and the two today maps, a generation of
// questions the course's statistics; the end of a recording and the reset of the learner model
// invalidate the two today maps.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "models/course_quiz_stats.h"
#include "models/quiz_actions.h"
#include "services/learning/student_model_service.h"

#include <QMap>

#include <memory>
#include <vector>

extern const rx::Provider<std::shared_ptr<QuizActions>> quizActionsProvider;

extern const rx::Family<rx::FutureProvider<CourseQuizStats>, qint64> courseQuizStatsProvider;

// The number of the course's points due for review now.
extern const rx::Family<rx::FutureProvider<int>, qint64> courseDueCountProvider;

// The learner state of each of the course's points that has one.
extern const rx::Family<rx::FutureProvider<QMap<qint64, StudentNodeState>>, qint64> courseMasteryProvider;

// The course's exam readiness in percent.
extern const rx::Family<rx::FutureProvider<int>, qint64> courseReadinessProvider;

extern const rx::Family<rx::FutureProvider<std::vector<QuizScope>>, qint64> courseQuizScopesProvider;

// Course id to the number of points due now, one entry per course.
extern const rx::FutureProvider<QMap<qint64, int>> todayDueProvider;

// Course id to exam readiness in percent, one entry per course.
extern const rx::FutureProvider<QMap<qint64, int>> todayReadinessProvider;
