/*
 * Gives the screens a course's knowledge nodes, their number and the stored teacher insight. The
 * nodes come straight from the database, the count is derived from the nodes' provider, and the
 * insight is loaded by the professor model service.
 */
#include "models/knowledge_providers.h"

#include "models/data_readers.h"
#include "services/learning/professor_model_service.h"

const rx::Family<rx::FutureProvider<std::vector<KnowledgeNode>>, qint64> courseNodesProvider(
    "courseNodesProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<KnowledgeNode>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const KnowledgeNodesTable& nodes = database->knowledgeNodes();
      const SelectQuery ofCourse = SelectQuery(nodes.courseId.equals(courseId)).orderBy(nodes.id.asc());
      co_return co_await nodes.select(ofCourse);
    });

const rx::Family<rx::FutureProvider<int>, qint64> courseNodeCountProvider(
    "courseNodeCountProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<int> {
      // Watching the node list of the same course shares its reading and makes the count follow
      // each reload; a course without nodes gives 0.
      const std::vector<KnowledgeNode> nodes = co_await ref.watchFuture(courseNodesProvider(courseId));
      co_return int(nodes.size());
    });

const rx::Family<rx::FutureProvider<std::optional<ProfessorInsightData>>, qint64> professorInsightProvider(
    "professorInsightProvider",
    [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::optional<ProfessorInsightData>> {
      const std::shared_ptr<ProfessorModelService> service = ref.watch(professorModelServiceProvider);
      co_return co_await service->loadInsight(courseId);
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// The count is left out because it reloads through courseNodesProvider. A change that names no
// course, such as the one finishRecording announces, reloads the insight of all courses.
[[maybe_unused]] const bool knowledgeProvidersReadersDeclared =
    DataReaders::declare({courseNodesProvider.name(),
                          {StoredData::knowledge},
                          DataReaders::perCourse(courseNodesProvider)}) &&
    DataReaders::declare({professorInsightProvider.name(),
                          {StoredData::professorModel, StoredData::knowledge},
                          DataReaders::perCourse(professorInsightProvider)});
}  // namespace
