#include "models/course_quiz_stats.h"

#include <vector>

QCoro::Task<CourseQuizStats> loadCourseQuizStats(std::shared_ptr<AppDatabase> database, qint64 courseId) {
  // The three reads go to the worker as one unit and are counted there: the UI thread waits for one
  // round trip and takes three numbers, not a course's questions and every answer given to them.
  AppDatabase::UnitOfWork<CourseQuizStats> count = [courseId](DatabaseTables& tables) -> QCoro::Task<CourseQuizStats> {
    CourseQuizStats stats;
    const KnowledgeNodesTable& nodes = tables.knowledgeNodes();
    const SelectQuery ofCourse(nodes.courseId.equals(courseId));
    const std::vector<KnowledgeNode> nodeRows = co_await nodes.select(ofCourse);
    if (nodeRows.empty()) co_return stats;
    std::vector<qint64> nodeIds;
    nodeIds.reserve(nodeRows.size());
    for (const KnowledgeNode& node : nodeRows) nodeIds.push_back(node.id());

    const QuizItemsTable& items = tables.quizItems();
    const SelectQuery onNodes(items.nodeId.isIn(nodeIds));
    const std::vector<QuizItem> itemRows = co_await items.select(onNodes);
    stats.itemCount = int(itemRows.size());
    if (itemRows.empty()) co_return stats;
    std::vector<qint64> itemIds;
    itemIds.reserve(itemRows.size());
    for (const QuizItem& item : itemRows) itemIds.push_back(item.id());

    const QuizAttemptsTable& attempts = tables.quizAttempts();
    const SelectQuery onItems(attempts.quizItemId.isIn(itemIds));
    const std::vector<QuizAttempt> attemptRows = co_await attempts.select(onItems);
    stats.attemptCount = int(attemptRows.size());
    for (const QuizAttempt& attempt : attemptRows) {
      if (attempt.isCorrect()) ++stats.correctCount;
    }
    co_return stats;
  };
  co_return co_await database->runUnit(std::move(count));
}
