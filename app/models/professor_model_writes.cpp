/*
 * Awaits the service's refresh, drops the insight data it yields and then announces the teacher
 * model of that one course as changed. The local shared pointer keeps the service alive while the
 * refresh is suspended; an exception leaves before the announcement.
 */
#include "models/professor_model_writes.h"

#include "models/data_readers.h"
#include "services/learning/professor_model_service.h"

const rx::Provider<std::shared_ptr<ProfessorModelWrites>> professorModelWritesProvider(
    "professorModelWritesProvider",
    [](rx::Ref& ref) { return std::make_shared<ProfessorModelWrites>(ref.container()); });

QCoro::Task<void> ProfessorModelWrites::refresh(qint64 courseId, QString courseName, QString model, bool withAi) {
  const std::shared_ptr<ProfessorModelService> service = container_.read(professorModelServiceProvider);
  QCoro::Task<ProfessorInsightData> refreshing =
      service->refresh(courseId, std::move(courseName), std::move(model), withAi);
  co_await std::move(refreshing);
  DataReaders::changed(container_, {.changed = {StoredData::professorModel}, .courseId = courseId});
}
