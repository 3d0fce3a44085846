/*
 * Counts a course's questions, attempts and right attempts by walking three tables: the course's
 * nodes, the items on those nodes, then the attempts at those items. Each step collects ids for
 * the next query and stops early when there are none.
 */
#include "features/review/providers/course_quiz_stats.h"

#include <vector>

QCoro::Task<CourseQuizStats> loadCourseQuizStats(std::shared_ptr<AppDatabase> database, qint64 courseId) {
  CourseQuizStats stats;
  const KnowledgeNodesTable& nodes = database->knowledgeNodes();
  const SelectQuery ofCourse(nodes.courseId.equals(courseId));
  const std::vector<KnowledgeNode> nodeRows = co_await nodes.select(ofCourse);
  if (nodeRows.empty()) co_return stats;
  std::vector<qint64> nodeIds;
  nodeIds.reserve(nodeRows.size());
  for (const KnowledgeNode& node : nodeRows) nodeIds.push_back(node.id());

  const QuizItemsTable& items = database->quizItems();
  const SelectQuery onNodes(items.nodeId.isIn(nodeIds));
  const std::vector<QuizItem> itemRows = co_await items.select(onNodes);
  stats.itemCount = int(itemRows.size());
  // Questions without a node or attempts without a question cannot be matched, so the attempt
  // counts keep their initial values on an early return.
  if (itemRows.empty()) co_return stats;
  std::vector<qint64> itemIds;
  itemIds.reserve(itemRows.size());
  for (const QuizItem& item : itemRows) itemIds.push_back(item.id());

  const QuizAttemptsTable& attempts = database->quizAttempts();
  const SelectQuery onItems(attempts.quizItemId.isIn(itemIds));
  const std::vector<QuizAttempt> attemptRows = co_await attempts.select(onItems);
  stats.attemptCount = int(attemptRows.size());
  // Each attempt counts, so repeated answers to one question can make the attempts exceed the
  // items.
  for (const QuizAttempt& attempt : attemptRows) {
    if (attempt.isCorrect()) ++stats.correctCount;
  }
  co_return stats;
}
