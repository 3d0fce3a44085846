/*
 * Carries out the knowledge map's changes in the database: storing nodes extracted from a lecture,
 * accepting a node and deleting one with its subtree. Changes of several rows run in one
 * transaction. After a successful write DataReaders::changed names the knowledge data and the
 * course; a write that throws skips it. The lookup of a segment's recording only reads.
 */
#include "features/knowledge/providers/knowledge_actions.h"

#include "data/database_providers.h"
#include "features/knowledge/providers/knowledge_node_rules.h"
#include "features/knowledge/providers/knowledge_state_error.h"
#include "l10n/l10n.h"
#include "models/data_readers.h"
#include "models/knowledge_providers.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/ai_tasks.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

const rx::Provider<std::shared_ptr<KnowledgeActions>> knowledgeActionsProvider(
    "knowledgeActionsProvider", [](rx::Ref& ref) { return std::make_shared<KnowledgeActions>(ref.container()); });

QCoro::Task<int> KnowledgeActions::generateFromLecture(qint64 courseId, QString courseName, qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const TranscriptSegmentsTable& segmentsTable = database->transcriptSegments();
  // The order by start time, then id, fixes the position of a segment. The model's answer refers
  // to segments by index, so the texts sent and the lookup of a leaf's source must use this same
  // list.
  const SelectQuery ofLecture = SelectQuery(segmentsTable.recordingId.equals(recordingId))
                                    .orderBy(segmentsTable.startMs.asc(), segmentsTable.id.asc());
  const std::vector<TranscriptSegment> segments = co_await segmentsTable.select(ofLecture);
  // Ends the generation before the model is asked and before anything is written.
  if (segments.empty()) throw KnowledgeStateError(l10n::tr().noTranscriptForKnowledge());

  QStringList texts;
  texts.reserve(qsizetype(segments.size()));
  // One text per segment, empty ones included: leaving one out would shift the later positions and
  // tie leaves to the wrong source.
  for (const TranscriptSegment& segment : segments) texts << segment.originalText();
  const std::shared_ptr<AiTasks> tasks = container_.read(aiTasksProvider);
  const KnowledgeExtractionResult result = co_await tasks->extractKnowledgeNodes(courseName, texts);

  // The nodes of one generation are written as one, after the model has answered: a failure part-way
  // leaves none of them, so a retry does not double what was written before it.
  int count = 0;
  // The body captures locals by reference and is itself a coroutine, whose captures live in the
  // lambda object, not in its frame. Both stay valid because store is a named local and the
  // transaction is awaited before this function goes on.
  const std::function<QCoro::Task<void>(AppDatabase&)> store = [&](AppDatabase& tx) -> QCoro::Task<void> {
    // Reset inside the body, so a body that is run again does not add to an earlier count.
    count = 0;
    const KnowledgeNodesTable& nodes = tx.knowledgeNodes();
    // The root is the course's parentless node with the lowest id, the one the map shows as its centre,
    // whichever root that is.
    const SelectQuery firstRoot =
        SelectQuery(nodes.courseId.equals(courseId) && nodes.parentId.isNull()).orderBy(nodes.id.asc()).limit(1);
    const std::optional<KnowledgeNode> existingRoot = co_await nodes.getSingleOrNull(firstRoot);
    qint64 rootId = 0;
    // With a root in place the new subtopics join it and result.center is not used. A new root is
    // stored as confirmed and is not counted: two subtopics with three leaves each give 8, with or
    // without a new root.
    if (existingRoot) {
      rootId = existingRoot->id();
    } else {
      KnowledgeNodesCompanion::InsertOptions rootOptions;
      rootOptions.status = knowledge_nodes::kConfirmed;
      const KnowledgeNodesCompanion root = KnowledgeNodesCompanion::insert(courseId, result.center, std::move(rootOptions));
      rootId = co_await nodes.insert(root);
    }

    const CourseDomainsTable& domainsTable = tx.courseDomains();
    const SelectQuery ofCourse = SelectQuery(domainsTable.courseId.equals(courseId)).orderBy(domainsTable.sortOrder.asc());
    const std::vector<CourseDomain> domains = co_await domainsTable.select(ofCourse);

    for (const KnowledgeSubtopicDraft& subtopic : result.subtopics) {
      // The domain is matched on the subtopic's title and passed on to its leaves, whose own
      // titles are not looked at. It may be empty.
      const std::optional<qint64> domainId = knowledge_nodes::domainOfTitle(domains, subtopic.title);
      KnowledgeNodesCompanion::InsertOptions subtopicOptions;
      subtopicOptions.parentId = std::optional<qint64>(rootId);
      subtopicOptions.domainId = domainId;
      const KnowledgeNodesCompanion subtopicRow =
          KnowledgeNodesCompanion::insert(courseId, subtopic.title, std::move(subtopicOptions));
      // The subtopic goes in before its leaves, because they need its new id as their parent.
      const qint64 subtopicId = co_await nodes.insert(subtopicRow);
      ++count;

      for (const KnowledgeLeafDraft& leaf : subtopic.leaves) {
        KnowledgeNodesCompanion::InsertOptions leafOptions;
        leafOptions.parentId = std::optional<qint64>(subtopicId);
        leafOptions.domainId = domainId;
        // Segment id and start time are set together or not at all. An index without a position
        // leaves the point stored but without a source, and a tap on it then opens nothing.
        if (const auto position = knowledge_nodes::leafSegmentPosition(leaf.segmentIndex, qsizetype(segments.size()))) {
          const TranscriptSegment& source = segments[std::size_t(*position)];
          leafOptions.sourceSegmentId = std::optional<qint64>(source.id());
          leafOptions.sourceMs = std::optional<qint64>(source.startMs());
        }
        const KnowledgeNodesCompanion leafRow = KnowledgeNodesCompanion::insert(courseId, leaf.title, std::move(leafOptions));
        co_await nodes.insert(leafRow);
        ++count;
      }
    }
  };
  co_await database->transaction(store);
  DataReaders::changed(container_, {.changed = {StoredData::knowledge}, .courseId = courseId});
  co_return count;
}

QCoro::Task<void> KnowledgeActions::confirmNode(KnowledgeNode node) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const KnowledgeNodesTable& nodes = database->knowledgeNodes();
  KnowledgeNodesCompanion change;
  // The accepted status depends on whether the node has a source segment, so it is worked out per
  // node.
  change.status = knowledge_nodes::acceptedStatus(node.sourceSegmentId());
  co_await nodes.update(change, nodes.id.equals(node.id()));
  DataReaders::changed(container_, {.changed = {StoredData::knowledge}, .courseId = node.courseId()});
}

QCoro::Task<void> KnowledgeActions::deleteNode(KnowledgeNode node) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const qint64 nodeId = node.id();
  // The subtree is gathered level by level and deleted as one: a failure leaves the whole tree, never
  // points under a deleted subtopic (which would still count as accepted nodes). A parent link that
  // loops back is followed only once.
  const std::function<QCoro::Task<void>(AppDatabase&)> remove = [nodeId](AppDatabase& tx) -> QCoro::Task<void> {
    const KnowledgeNodesTable& nodes = tx.knowledgeNodes();
    // The list starts with the node itself, so a node without children is deleted too. If 5 has
    // the children 8 and 9, and 8 has 12, the levels are 5, then 8 and 9, then 12, then none, and
    // 5, 8, 9 and 12 are deleted.
    std::vector<qint64> subtree(1, nodeId);
    QSet<qint64> seen;
    seen.insert(nodeId);
    std::vector<qint64> level = subtree;
    while (!level.empty()) {
      const SelectQuery children(nodes.parentId.isIn(level));
      const std::vector<KnowledgeNode> rows = co_await nodes.select(children);
      // Cleared only after the query has run on it; from here on it collects the next level.
      level.clear();
      for (const KnowledgeNode& row : rows) {
        if (seen.contains(row.id())) continue;
        seen.insert(row.id());
        subtree.push_back(row.id());
        level.push_back(row.id());
      }
    }
    co_await nodes.deleteWhere(nodes.id.isIn(subtree));
  };
  co_await database->transaction(remove);
  DataReaders::changed(container_, {.changed = {StoredData::knowledge}, .courseId = node.courseId()});
}

QCoro::Task<std::optional<qint64>> KnowledgeActions::recordingIdOfSegment(qint64 segmentId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const TranscriptSegmentsTable& segments = database->transcriptSegments();
  const SelectQuery byId(segments.id.equals(segmentId));
  const std::optional<TranscriptSegment> segment = co_await segments.getSingleOrNull(byId);
  // The segment may have been deleted since the point was stored. The empty result then becomes no
  // location, and the map stays where it is.
  if (!segment) co_return std::nullopt;
  co_return segment->recordingId();
}
