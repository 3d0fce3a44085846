#pragma once

#include "data/schema/knowledge_nodes_table.h"
#include "data/schema/quiz_items_table.h"
#include "models/quiz_question.h"
#include "models/quiz_scope.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QPromise>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace rx {
class ProviderContainer;
}

// The quiz's reads and writes, used by the review screens and the lecture page: it turns a lecture's
// exam points into stored practice questions, picks the questions of one quiz session, records each
// answer into the learner model, and lists the lectures a quiz can be limited to. It holds only the
// container, through which it reaches the database, the learner model and the language model, and it
// invalidates the providers that read what it wrote.
//
// Practice questions written from exam points hang on the children of one node per course, the
// exam-points root: a node without a parent titled "考試重點" (the same in every interface language).
// Each child is one exam point, titled with the point's trimmed text.
class QuizActions {
 public:
  // The title of a course's exam-points root.
  static inline const QString kExamPointsRootTitle = QStringLiteral("考試重點");
  // Whether `node` is an exam-points root: parentless and titled kExamPointsRootTitle. Screens show it
  // under the interface language's name, never its stored title.
  static bool isExamPointsRoot(const KnowledgeNode& node) {
    return !node.parentId() && node.title() == kExamPointsRootTitle;
  }
  // Questions in one session at most.
  static constexpr int kSessionSize = 10;
  // Exam points sent to the model in one generation at most.
  static constexpr int kPointsPerGeneration = 12;

  explicit QuizActions(rx::ProviderContainer& container) : container_(container) {}

  // The questions of one session, at most ten: the course's questions (only those on the exam points
  // named by the summaries of `lectureIds` when given; an empty set gives none), only on due points when
  // `dueOnly`, ranked by quiz_ranking. Of the first ten, those that cannot be read are left out and not
  // replaced, so a session may hold fewer. Only reads.
  QCoro::Task<std::vector<QuizQuestion>> buildSession(qint64 courseId, std::optional<QSet<qint64>> lectureIds,
                                                      bool dueOnly = false);

  // Stores one answer to `item` (now) and feeds it into the node's learner state, then invalidates the
  // course's statistics, due count, readiness and mastery, and the today page's due counts and
  // readiness, in that order. Steps run one after another; a failure ends the call where it happened.
  QCoro::Task<void> recordAttempt(qint64 courseId, bool correct, QuizItem item);

  // The listed lectures (no deletion time) whose summary names at least one exam point with a question,
  // newest first, each with the number of questions on the points its summary names (a point named by
  // two lectures counts in both).
  QCoro::Task<std::vector<QuizScope>> quizScopes(qint64 courseId);

  // Writes practice questions for the exam points of one lecture and gives their number. The points are
  // trimmed, blank ones dropped and repeats kept once; the model is asked about the first twelve whose
  // exam point has no question yet (none: 0, without asking). The exam-points root is created first when
  // missing and stays even when the model fails; the point nodes and questions of one call are written in
  // one transaction, so a failure leaves none of them. Calls for one course run one after another: a
  // second call waits for the first and then sees its rows.
  QCoro::Task<int> generateFromExamPoints(qint64 courseId, QString courseName, QStringList points);

  // For each lecture of the course that has a readable summary, the exam-point nodes its summary names
  // (an empty set when it names none); nothing at all without an exam-points root.
  QCoro::Task<QMap<qint64, QSet<qint64>>> _examNodeIdsByRecording(qint64 courseId);
  // The share of wrong answers on each node (0.5 for a node without answers).
  QCoro::Task<QMap<qint64, double>> _nodeWrongRates(std::vector<qint64> nodeIds);
  // The number of answers per item, for the items that have any.
  QCoro::Task<QMap<qint64, int>> _itemAttemptCounts(std::vector<qint64> itemIds);
  // The question of a stored row; nothing when it cannot be answered right or cannot be read: options
  // that are not a non-empty list of texts, an answer that is not an object, "correct" missing, empty,
  // or holding anything but whole numbers that are option positions, two different positions on a
  // question that is not "multi", or an explanation that is not a text.
  static std::optional<QuizQuestion> _parseItem(const QuizItem& item);

 private:
  QCoro::Task<int> generateInTurn(qint64 courseId, QString courseName, QStringList points);

  rx::ProviderContainer& container_;
  // The running generation of each course; a later call for the course waits for it to end.
  QHash<qint64, std::shared_ptr<QPromise<void>>> generations_;
};
