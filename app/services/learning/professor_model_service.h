#pragma once

// The teacher model of a course: statistics of what the lecturer stresses and repeats across the
// course's lectures, optionally with the language model's study suggestions drawn from them, stored as
// one JSON document per course in `professor_insights`.

#include "core/app_error.h"
#include "core/clock.h"
#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/database_providers.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/ai_tasks.h"
#include "services/learning/professor_insight_data.h"
#include "services/learning/professor_stats.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// A refresh that asked for suggestions without the AI tasks to ask.
class ProfessorModelError : public AppError {
 public:
  using AppError::AppError;
};

class ProfessorModelService {
 public:
  // `aiTasks` may be null; a refresh with suggestions then fails.
  ProfessorModelService(std::shared_ptr<AppDatabase> database, std::shared_ptr<AiTasks> aiTasks,
                        std::shared_ptr<const Clock> clock = Clock::system());

  // The statistics of the course's lectures; writes nothing. The lecture count counts the course's
  // lectures that are not deleted; marks and terms come from every linked recording (a merge moved the
  // deleted sources' rows to the merged lecture).
  QCoro::Task<ProfessorStats> aggregateCourse(qint64 courseId);

  // Computes the statistics, asks the language model for suggestions when `withAi`, stores the result
  // under the course with the model name and returns it. A failure of the model call writes nothing.
  QCoro::Task<ProfessorInsightData> refresh(qint64 courseId, QString courseName, QString model, bool withAi);

  // The stored result of the course; none when there is none or it cannot be read.
  QCoro::Task<std::optional<ProfessorInsightData>> loadInsight(qint64 courseId);

  // The stored form of an insight text; none when it is not a JSON object of the expected shape.
  static std::optional<ProfessorInsightData> readInsight(const QString& insightJson);

 private:
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<AiTasks> aiTasks_;
  std::shared_ptr<const Clock> clock_;
};

extern const rx::Provider<std::shared_ptr<ProfessorModelService>> professorModelServiceProvider;
