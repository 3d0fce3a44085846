/*
 * Builds ranked quiz sessions from a course's stored questions, records the answers and has new
 * questions generated for exam points. A small tree among the course's knowledge nodes ties this
 * together: one root whose children are titled by exam point and carry questions. Scopes and
 * lecture-bound sessions match the points named in summaries to those children by title, and
 * generation adds the children still missing. Recorded answers come back as wrong rates and
 * attempt counts that rank the next session. Both writing paths announce their changes through
 * DataReaders last, and generations for one course take turns through generations_.
 */
#include "models/quiz_actions.h"

#include "data/repositories/recording_repository.h"
#include "models/data_readers.h"
#include "models/quiz_providers.h"
#include "models/quiz_ranking.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/exam_quiz.h"
#include "services/ai/json_format_error.h"
#include "services/ai/lecture_summary_result.h"
#include "services/learning/quiz_weighting.h"
#include "services/learning/student_model_service.h"

#include <QCoroFuture>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

namespace {

using Json = nlohmann::ordered_json;

const QString kMultiType = QStringLiteral("multi");
const QString kConfirmed = QStringLiteral("confirmed");

// Needs a value that holds a string, which both uses in _parseItem check first; get throws on any
// other kind.
QString jsonText(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// The course's exam-points root among its nodes (the first in reading order), and the ids of the root's
// children by title, a later child with an equal title winning.
struct ExamTree {
  std::optional<qint64> rootId;
  QHash<QString, qint64> childByTitle;
};

// Children are told by the root's id, so the root is looked for in a pass of its own before they
// are collected.
ExamTree examTreeOf(const std::vector<KnowledgeNode>& nodes) {
  ExamTree tree;
  for (const KnowledgeNode& node : nodes) {
    if (QuizActions::isExamPointsRoot(node)) {
      tree.rootId = node.id();
      break;
    }
  }
  // Two empty optionals compare equal, so without this exit the loop below would take nodes that
  // have no parent for exam points.
  if (!tree.rootId) return tree;
  for (const KnowledgeNode& node : nodes) {
    if (node.parentId() == tree.rootId) tree.childByTitle.insert(node.title(), node.id());
  }
  return tree;
}

// The course's nodes in the order they were written.
QCoro::Task<std::vector<KnowledgeNode>> courseNodes(AppDatabase& database, qint64 courseId) {
  const KnowledgeNodesTable& nodes = database.knowledgeNodes();
  const SelectQuery query = SelectQuery(nodes.courseId.equals(courseId)).orderBy(nodes.id.asc());
  co_return co_await nodes.select(query);
}

// How often each of these items was answered, and how often wrongly; an item never answered has no
// entry.
struct AttemptTally {
  int answers = 0;
  int wrong = 0;
};

// Reads the attempts of all the items in one query and counts them in memory. An item answered
// right, wrong and wrong again ends with answers 3 and wrong 2.
QCoro::Task<QHash<qint64, AttemptTally>> attemptTallies(AppDatabase& database, std::vector<qint64> itemIds) {
  QHash<qint64, AttemptTally> tallies;
  if (itemIds.empty()) co_return tallies;
  const QuizAttemptsTable& attempts = database.quizAttempts();
  const SelectQuery onItems(attempts.quizItemId.isIn(itemIds));
  for (const QuizAttempt& attempt : co_await attempts.select(onItems)) {
    AttemptTally& tally = tallies[attempt.quizItemId()];
    ++tally.answers;
    if (!attempt.isCorrect()) ++tally.wrong;
  }
  co_return tallies;
}

// The exam points a stored summary names, or nothing when the summary cannot be read.
std::optional<QStringList> examPointsOfSummary(const QString& summaryJson) {
  // With exceptions off, malformed text comes back as a discarded value, while text that parses
  // but has the wrong shape throws in fromJson below. Both end as nullopt, so the caller skips
  // that one summary and goes on with the others.
  const Json parsed = Json::parse(summaryJson.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  try {
    const LectureSummaryResult summary = LectureSummaryResult::fromJson(parsed);
    return summary.examPoints() + summary.manualExamPoints();
  } catch (const JsonFormatError&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Rebuilds a question from the row's two JSON texts and gives nullopt at the first part it cannot
// use. Positions count from zero: with options ["a","b","c"], {"correct":[2]} is accepted, while
// [3] and [1.5] are refused.
std::optional<QuizQuestion> QuizActions::_parseItem(const QuizItem& item) {
  const Json options = Json::parse(item.optionsJson().toStdString(), nullptr, /*allow_exceptions=*/false);
  if (options.is_discarded() || !options.is_array() || options.empty()) return std::nullopt;
  QStringList texts;
  for (const Json& option : options) {
    if (!option.is_string()) return std::nullopt;
    texts << jsonText(option);
  }

  const Json answer = Json::parse(item.answerJson().toStdString(), nullptr, /*allow_exceptions=*/false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  QSet<int> correct;
  const auto correctValue = answer.find("correct");
  // A missing or null list is not refused here; it leaves the set empty, which the check after
  // this block turns down.
  if (correctValue != answer.end() && !correctValue->is_null()) {
    if (!correctValue->is_array()) return std::nullopt;
    for (const Json& entry : *correctValue) {
      if (!entry.is_number()) return std::nullopt;
      // Positions are read as numbers and must be whole positions of an option: any other could never
      // be chosen, so the question could never be answered right.
      const double position = entry.get<double>();
      if (position != std::floor(position) || position < 0 || position >= double(texts.size())) return std::nullopt;
      // The range check has run before this cast. The set folds repeated positions, so [1,1]
      // counts as one correct option and still passes for a type with a single choice.
      correct.insert(int(position));
    }
  }
  if (correct.isEmpty()) return std::nullopt;
  // One option is chosen for every type but "multi", and an answer is right only when the chosen set
  // equals the correct one.
  if (item.type() != kMultiType && correct.size() > 1) return std::nullopt;

  QString explanation;
  const auto explanationValue = answer.find("explanation");
  // The explanation is optional: missing or null leaves it empty, but a value of another kind
  // rejects the whole item.
  if (explanationValue != answer.end() && !explanationValue->is_null()) {
    if (!explanationValue->is_string()) return std::nullopt;
    explanation = jsonText(*explanationValue);
  }
  return QuizQuestion{item, texts, correct, explanation};
}

// Goes from the course's links to its lectures' summaries and maps each summary's recording to the
// exam-point nodes it names. A readable summary that matches no node gets an empty set, while a
// lecture whose summary is absent or unreadable gets no entry; callers read with value(), which
// treats both alike.
QCoro::Task<QMap<qint64, QSet<qint64>>> QuizActions::_examNodeIdsByRecording(qint64 courseId) {
  QMap<qint64, QSet<qint64>> byRecording;
  // The shared pointer lives in the coroutine's frame, so the database object stays alive across
  // each suspension below, whatever the container does meanwhile.
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QCoro::Task<std::vector<KnowledgeNode>> reading = courseNodes(*database, courseId);
  const std::vector<KnowledgeNode> nodes = co_await std::move(reading);
  const ExamTree tree = examTreeOf(nodes);
  if (!tree.rootId) co_return byRecording;

  const LectureCoursesTable& links = database->lectureCourses();
  const SelectQuery linked(links.courseId.equals(courseId));
  const std::vector<LectureCourse> linkRows = co_await links.select(linked);
  if (linkRows.empty()) co_return byRecording;
  std::vector<qint64> recordingIds;
  recordingIds.reserve(linkRows.size());
  for (const LectureCourse& link : linkRows) recordingIds.push_back(link.recordingId());

  const LectureSummariesTable& summaries = database->lectureSummaries();
  const SelectQuery ofLectures(summaries.recordingId.isIn(recordingIds));
  for (const LectureSummary& summary : co_await summaries.select(ofLectures)) {
    const std::optional<QStringList> points = examPointsOfSummary(summary.summaryJson());
    if (!points) continue;
    QSet<qint64> named;
    for (const QString& point : *points) {
      // Generation trims points before it stores them as titles, so the summary's text is trimmed
      // the same way here; a point with stray spaces would otherwise miss its node.
      const auto child = tree.childByTitle.constFind(point.trimmed());
      if (child != tree.childByTitle.constEnd()) named.insert(*child);
    }
    byRecording.insert(summary.recordingId(), named);
  }
  co_return byRecording;
}

// Adds up the answers of all questions under a node before dividing, so each answer weighs the
// same. With one question answered 3 times, 1 wrong, and another answered once, wrong, the rate is
// 2 / 4 = 0.5, not the mean of the two questions' rates.
QCoro::Task<QMap<qint64, double>> QuizActions::_nodeWrongRates(std::vector<qint64> nodeIds) {
  QMap<qint64, double> rates;
  if (nodeIds.empty()) co_return rates;
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const QuizItemsTable& items = database->quizItems();
  const SelectQuery onNodes(items.nodeId.isIn(nodeIds));
  const std::vector<QuizItem> itemRows = co_await items.select(onNodes);

  QHash<qint64, qint64> nodeOfItem;
  std::vector<qint64> itemIds;
  for (const QuizItem& item : itemRows) {
    nodeOfItem.insert(item.id(), item.nodeId());
    itemIds.push_back(item.id());
  }
  QCoro::Task<QHash<qint64, AttemptTally>> tallying = attemptTallies(*database, std::move(itemIds));
  const QHash<qint64, AttemptTally> itemTallies = co_await std::move(tallying);
  QHash<qint64, AttemptTally> nodeTallies;
  for (auto item = itemTallies.cbegin(); item != itemTallies.cend(); ++item) {
    const auto node = nodeOfItem.constFind(item.key());
    if (node == nodeOfItem.constEnd()) continue;
    AttemptTally& tally = nodeTallies[*node];
    tally.answers += item->answers;
    tally.wrong += item->wrong;
  }
  for (const qint64 nodeId : nodeIds) {
    const AttemptTally tally = nodeTallies.value(nodeId);
    // Each requested node gets an entry; one without answers takes the unknown rate, which also
    // keeps the division from a zero divisor.
    rates.insert(nodeId,
                 tally.answers > 0 ? double(tally.wrong) / double(tally.answers) : quiz_ranking::kUnknownRate);
  }
  co_return rates;
}

// Yields entries only for questions that were answered at least once, so a missing key stands for
// zero attempts.
QCoro::Task<QMap<qint64, int>> QuizActions::_itemAttemptCounts(std::vector<qint64> itemIds) {
  QMap<qint64, int> counts;
  if (itemIds.empty()) co_return counts;
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QCoro::Task<QHash<qint64, AttemptTally>> tallying = attemptTallies(*database, std::move(itemIds));
  const QHash<qint64, AttemptTally> tallies = co_await std::move(tallying);
  for (auto item = tallies.cbegin(); item != tallies.cend(); ++item) counts.insert(item.key(), item->answers);
  co_return counts;
}

// Narrows the nodes first, then loads their questions, ranks them and parses the top ones. Without
// lectureIds all nodes of the course take part; with an empty set none do and the session is
// empty. With dueOnly the nodes must be due as well as named by a chosen lecture.
QCoro::Task<std::vector<QuizQuestion>> QuizActions::buildSession(qint64 courseId,
                                                                 std::optional<QSet<qint64>> lectureIds, bool dueOnly) {
  std::vector<QuizQuestion> session;
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QCoro::Task<std::vector<KnowledgeNode>> reading = courseNodes(*database, courseId);
  const std::vector<KnowledgeNode> nodes = co_await std::move(reading);
  std::vector<qint64> nodeIds;
  if (lectureIds) {
    QCoro::Task<QMap<qint64, QSet<qint64>>> naming = _examNodeIdsByRecording(courseId);
    const QMap<qint64, QSet<qint64>> byRecording = co_await std::move(naming);
    QSet<qint64> named;
    // The union keeps a node named by several lectures once. A lecture without an entry adds an
    // empty set.
    for (const qint64 recordingId : *lectureIds) named.unite(byRecording.value(recordingId));
    nodeIds.assign(named.cbegin(), named.cend());
  } else {
    for (const KnowledgeNode& node : nodes) nodeIds.push_back(node.id());
  }
  if (nodeIds.empty()) co_return session;

  if (dueOnly) {
    const std::shared_ptr<StudentModelService> model = container_.read(studentModelServiceProvider);
    QCoro::Task<std::vector<KnowledgeNode>> dueReading = model->dueNodes(courseId);
    const std::vector<KnowledgeNode> due = co_await std::move(dueReading);
    QSet<qint64> dueIds;
    for (const KnowledgeNode& node : due) dueIds.insert(node.id());
    // Only removes nodes, so a due node outside the chosen lectures does not come back in.
    std::erase_if(nodeIds, [&dueIds](qint64 id) { return !dueIds.contains(id); });
    if (nodeIds.empty()) co_return session;
  }

  const QuizItemsTable& items = database->quizItems();
  const SelectQuery onNodes(items.nodeId.isIn(nodeIds));
  std::vector<QuizItem> itemRows = co_await items.select(onNodes);
  if (itemRows.empty()) co_return session;
  std::vector<qint64> itemIds;
  itemIds.reserve(itemRows.size());
  // The ids are gathered now because the rows themselves are moved into the ranking below.
  for (const QuizItem& item : itemRows) itemIds.push_back(item.id());

  QCoro::Task<QMap<qint64, double>> rating = _nodeWrongRates(nodeIds);
  const QMap<qint64, double> rates = co_await std::move(rating);
  QuizWeighting weighting(database);
  QCoro::Task<QMap<qint64, double>> weighing = weighting.scoresForCourse(courseId);
  const QMap<qint64, double> weights = co_await std::move(weighing);
  QCoro::Task<QMap<qint64, int>> counting = _itemAttemptCounts(itemIds);
  const QMap<qint64, int> attemptCounts = co_await std::move(counting);

  // The ranking needs all three maps complete, so they are awaited one after the other before the
  // rows are handed over.
  const std::vector<QuizItem> ordered = quiz_ranking::ranked(std::move(itemRows), rates, weights, attemptCounts);
  // An unreadable item among the first ten is dropped, not replaced by the next one.
  const std::size_t taken = std::min<std::size_t>(ordered.size(), kSessionSize);
  for (std::size_t i = 0; i < taken; ++i) {
    std::optional<QuizQuestion> question = _parseItem(ordered[i]);
    if (question) session.push_back(std::move(*question));
  }
  co_return session;
}

// Stores the attempt, then lets the learner model take it in for the question's node. The item
// comes by value, so the coroutine keeps its own copy while suspended, even if the caller's
// question is gone by then.
QCoro::Task<void> QuizActions::recordAttempt(qint64 courseId, bool correct, QuizItem item) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const QuizAttemptsCompanion attempt = QuizAttemptsCompanion::insert(item.id(), correct, QDateTime::currentDateTime());
  QCoro::Task<qint64> inserting = database->quizAttempts().insert(attempt);
  co_await std::move(inserting);
  const std::shared_ptr<StudentModelService> model = container_.read(studentModelServiceProvider);
  QCoro::Task<void> applying = model->applyAttempt(correct, item.nodeId());
  co_await std::move(applying);

  // Comes after both writes, so that the reloaded readers see the new attempt together with the
  // updated learner model; an exception from either write skips it.
  DataReaders::changed(container_, {.changed = {StoredData::quiz, StoredData::learnerModel}, .courseId = courseId});
}

// Lists the lectures a quiz can be limited to, newest first, each with its number of questions.
// Only recordings that pass the listed filter and have at least one question appear.
QCoro::Task<std::vector<QuizScope>> QuizActions::quizScopes(qint64 courseId) {
  std::vector<QuizScope> scopes;
  QCoro::Task<QMap<qint64, QSet<qint64>>> naming = _examNodeIdsByRecording(courseId);
  const QMap<qint64, QSet<qint64>> byRecording = co_await std::move(naming);
  QSet<qint64> named;
  for (const QSet<qint64>& nodes : byRecording) named.unite(nodes);
  if (named.isEmpty()) co_return scopes;

  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const QuizItemsTable& items = database->quizItems();
  const SelectQuery onNodes(items.nodeId.isIn(named));
  QHash<qint64, int> itemsPerNode;
  for (const QuizItem& item : co_await items.select(onNodes)) ++itemsPerNode[item.nodeId()];

  const RecordingsTable& recordings = database->recordings();
  const QList<qint64> recordingIds = byRecording.keys();
  const SelectQuery listed = SelectQuery(recordings.id.isIn(recordingIds) && RecordingRepository::listed(recordings))
                                 .orderBy(recordings.createdAt.desc());
  for (const Recording& recording : co_await recordings.select(listed)) {
    int questions = 0;
    // A node shared by lectures counts for each of them. If nodes 1 and 2 hold 3 and 2 questions,
    // a lecture naming both shows 5 and one naming only node 2 shows 2, so the counts may add up
    // to more than the course has.
    for (const qint64 node : byRecording.value(recording.id())) questions += itemsPerNode.value(node, 0);
    if (questions > 0) scopes.push_back(QuizScope{recording, questions});
  }
  co_return scopes;
}

// Cleans the points, waits for its turn on the course and then generates; yields the number of
// questions written. Points are trimmed, and blanks and repeats dropped: " A", "A" and "" become
// just "A". With nothing left it returns 0 without waiting.
QCoro::Task<int> QuizActions::generateFromExamPoints(qint64 courseId, QString courseName, QStringList points) {
  QStringList distinct;
  for (const QString& point : points) {
    const QString trimmed = point.trimmed();
    if (!trimmed.isEmpty() && !distinct.contains(trimmed)) distinct << trimmed;
  }
  if (distinct.isEmpty()) co_return 0;

  // Two generations for one course side by side would both find the root or a point missing and both
  // write it; a later one waits for the running one and then reads what it wrote.
  while (const std::shared_ptr<QPromise<void>> running = generations_.value(courseId)) {
    // Several calls may wait on the same future. The first to resume registers itself, so the
    // others must look at the map again, which the loop does, and wait for that one in turn.
    QFuture<void> ended = running->future();
    co_await ended;
  }
  auto own = std::make_shared<QPromise<void>>();
  own->start();
  // Nothing is awaited between the loop's last look and this insert, so no other call on the same
  // thread can register in between.
  generations_.insert(courseId, own);
  struct Release {
    QHash<qint64, std::shared_ptr<QPromise<void>>>& generations;
    qint64 courseId;
    std::shared_ptr<QPromise<void>> own;
    ~Release() {
      // Runs on normal return and on an exception alike, so a failed generation does not block the
      // course. The entry goes before finish() wakes the waiters: they would otherwise find the
      // finished promise still registered.
      if (generations.value(courseId) == own) generations.remove(courseId);
      own->finish();
    }
  } release{generations_, courseId, own};

  QCoro::Task<int> generating = generateInTurn(courseId, std::move(courseName), std::move(distinct));
  co_return co_await std::move(generating);
}

// Expects the points trimmed and distinct, and the caller to hold the course's turn. It reads the
// nodes afresh, which is how a call that waited sees what the one before it wrote.
QCoro::Task<int> QuizActions::generateInTurn(qint64 courseId, QString courseName, QStringList points) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QCoro::Task<std::vector<KnowledgeNode>> reading = courseNodes(*database, courseId);
  const std::vector<KnowledgeNode> nodes = co_await std::move(reading);
  ExamTree tree = examTreeOf(nodes);
  // The root is inserted on its own, ahead of the transaction below, so it stays even when the
  // generation fails later; the points need its id as their parent.
  if (!tree.rootId) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.status = kConfirmed;
    const KnowledgeNodesCompanion root =
        KnowledgeNodesCompanion::insert(courseId, kExamPointsRootTitle, std::move(options));
    QCoro::Task<qint64> insertingRoot = database->knowledgeNodes().insert(root);
    tree.rootId = co_await std::move(insertingRoot);
  }

  QSet<qint64> answeredNodes;
  if (!tree.childByTitle.isEmpty()) {
    const QList<qint64> childIds = tree.childByTitle.values();
    const QuizItemsTable& items = database->quizItems();
    const SelectQuery onChildren(items.nodeId.isIn(childIds));
    for (const QuizItem& item : co_await items.select(onChildren)) answeredNodes.insert(item.nodeId());
  }
  QStringList pending;
  for (const QString& point : points) {
    const auto child = tree.childByTitle.constFind(point);
    // A point is pending when it has no node yet or its node has no questions. The limit applies
    // to pending points, not to those looked at, so a later call passes over the finished ones and
    // reaches the next. With A, B and C where B has questions, pending is A, C.
    if (child == tree.childByTitle.constEnd() || !answeredNodes.contains(*child)) pending << point;
    if (pending.size() == kPointsPerGeneration) break;
  }
  // Returns before the model is asked, so a course whose points all have questions costs no
  // request.
  if (pending.isEmpty()) co_return 0;

  const std::shared_ptr<AiCompletion> completion = container_.read(aiCompletionProvider);
  QCoro::Task<QList<ExamQuizDraft>> asking = generateExamQuiz(*completion, courseName, pending);
  const QList<ExamQuizDraft> drafts = co_await std::move(asking);

  // The point nodes and questions of this call are written as one: a failure leaves none of them.
  const qint64 rootId = *tree.rootId;
  // A working copy that gains each node inserted below, so that a second draft for the same point
  // finds the node instead of adding another.
  QHash<QString, qint64> childByTitle = tree.childByTitle;
  int written = 0;
  // The captures belong to the closure, not to the coroutine it starts, so the closure must
  // outlive the transaction; as a named local it does, as do the variables it refers to.
  const std::function<QCoro::Task<void>(AppDatabase&)> store = [&drafts, &pending, &childByTitle, &written, rootId,
                                                                courseId](AppDatabase& tx) -> QCoro::Task<void> {
    for (const ExamQuizDraft& draft : drafts) {
      // The index counts into pending, not into the points passed in: with pending A, C an index
      // of 1 means C. A draft that points outside the list is skipped, and the rest are still
      // stored.
      if (draft.pointIndex < 0 || draft.pointIndex >= pending.size()) continue;
      const QString& point = pending.at(draft.pointIndex);
      auto child = childByTitle.constFind(point);
      if (child == childByTitle.constEnd()) {
        KnowledgeNodesCompanion::InsertOptions options;
        options.parentId = std::optional<qint64>(rootId);
        options.status = kConfirmed;
        const KnowledgeNodesCompanion node = KnowledgeNodesCompanion::insert(courseId, point, std::move(options));
        QCoro::Task<qint64> insertingNode = tx.knowledgeNodes().insert(node);
        const qint64 nodeId = co_await std::move(insertingNode);
        child = childByTitle.insert(point, nodeId);
      }
      // Writes the shape _parseItem reads back: an array of strings for the options, and for the
      // answer an object such as {"correct":[1],"explanation":"..."}.
      Json options = Json::array();
      for (const QString& option : draft.quizItem.options) options.push_back(option.toStdString());
      Json correct = Json::array();
      for (const int position : draft.quizItem.correct) correct.push_back(position);
      Json answer = Json::object();
      answer["correct"] = std::move(correct);
      answer["explanation"] = draft.quizItem.explanation.toStdString();
      QuizItemsCompanion::InsertOptions itemOptions;
      itemOptions.optionsJson = QString::fromStdString(options.dump());
      itemOptions.answerJson = QString::fromStdString(answer.dump());
      const QuizItemsCompanion row = QuizItemsCompanion::insert(*child, draft.quizItem.type, draft.quizItem.question,
                                                                QDateTime::currentDateTime(), std::move(itemOptions));
      QCoro::Task<qint64> insertingItem = tx.quizItems().insert(row);
      co_await std::move(insertingItem);
      // Counts questions, not points: two drafts for one point add 2.
      ++written;
    }
  };
  co_await database->transaction(store);
  // Reached only once the transaction has completed, so readers do not reload rows that a failure
  // would take back. Knowledge is announced beside the quiz because the call may have added nodes
  // too.
  DataReaders::changed(container_, {.changed = {StoredData::knowledge, StoredData::quiz}, .courseId = courseId});
  co_return written;
}
