/*
 * Keeps a mastery value, a streak and a review date for each practised knowledge node and answers
 * questions about courses from them. applyAttempt reads the node's row, derives the new values and
 * stores them. The methods for one course pick its nodes with countingNodes and then look up their
 * rows with statesFor; where due nodes, weakest nodes or readiness are asked for, a node without a
 * row is due and has mastery 0. The across-course methods repeat this for every course, and
 * resetAll deletes the rows, which makes every node unpractised again.
 */
#include "services/learning/student_model_service.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kSecondsPerDay = 86'400;
// Review intervals in days; they must stay in ascending order, because nextInterval takes the
// first step above the current interval.
constexpr std::array<qint64, 4> kLadder = {1, 3, 7, 14};
constexpr std::size_t kWeakestCount = 5;

}  // namespace

StudentModelService::StudentModelService(std::shared_ptr<AppDatabase> database, std::shared_ptr<const Clock> clock)
    : database_(std::move(database)), clock_(std::move(clock)) {}

double StudentModelService::nextMastery(bool correct, double mastery) {
  // Four correct answers lift 0 to 1, and one wrong answer takes 1 down to 0.65. The clamp turns
  // 0.9 + 0.25 into 1 and 0.2 - 0.35 into 0.
  return std::clamp(mastery + (correct ? 0.25 : -0.35), 0.0, 1.0);
}

qint64 StudentModelService::nextInterval(qint64 intervalDays) {
  // An interval of 0 gives 1, 3 gives 7, and a value between two steps, such as 5, gives 7.
  for (qint64 step : kLadder) {
    if (step > intervalDays) return step;
  }
  // From 14 days on no step is larger, so the interval stays at 14.
  return kLadder.back();
}

QCoro::Task<void> StudentModelService::applyAttempt(bool correct, qint64 nodeId) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_->epochMs());
  const StudentNodeStatesTable& states = database_->studentNodeStates();
  const std::optional<StudentNodeState> row = co_await states.getSingleOrNull(SelectQuery(states.nodeId.equals(nodeId)));

  // An unpractised node starts from zeros: a first correct answer gives mastery 0.25, streak 1 and
  // a review after 1 day.
  const double mastery = row ? row->mastery() : 0.0;
  const qint64 interval = row ? row->intervalDays() : 0;
  const qint64 streak = row ? row->streak() : 0;

  // A wrong answer goes back to 1 day whatever the interval was, so the next correct one leads to
  // 3 days.
  const qint64 newInterval = correct ? nextInterval(interval) : 1;
  const double newMastery = nextMastery(correct, mastery);
  const qint64 newStreak = correct ? streak + 1 : 0;
  // A fixed span of seconds, so a daylight-saving shift does not move the due time.
  const QDateTime due = now.addSecs(newInterval * kSecondsPerDay);

  if (!row) {
    StudentNodeStatesCompanion::InsertOptions options;
    options.mastery = newMastery;
    options.streak = newStreak;
    options.intervalDays = newInterval;
    co_await states.insert(StudentNodeStatesCompanion::insert(nodeId, due, now, options));
    co_return;
  }
  StudentNodeStatesCompanion changes;
  changes.mastery = newMastery;
  changes.streak = newStreak;
  changes.intervalDays = newInterval;
  changes.dueAt = due;
  changes.lastReviewedAt = now;
  co_await states.update(changes, states.id.equals(row->id()));
}

QCoro::Task<std::vector<KnowledgeNode>> StudentModelService::countingNodes(qint64 courseId) {
  const KnowledgeNodesTable& nodes = database_->knowledgeNodes();
  const QList<QString> counted = {QStringLiteral("confirmed"), QStringLiteral("linked")};
  // Nodes without a parent are left out, as are nodes in any other status.
  const SelectQuery query(nodes.courseId.equals(courseId) && nodes.parentId.isNotNull() && nodes.status.isIn(counted));
  co_return co_await nodes.select(query);
}

QCoro::Task<QMap<qint64, StudentNodeState>> StudentModelService::statesFor(const std::vector<KnowledgeNode>& nodes) {
  QMap<qint64, StudentNodeState> byNode;
  // Without nodes there is nothing to look up, and the IN list would be empty.
  if (nodes.empty()) co_return byNode;
  QList<qint64> ids;
  ids.reserve(qsizetype(nodes.size()));
  for (const KnowledgeNode& node : nodes) ids << node.id();
  const StudentNodeStatesTable& states = database_->studentNodeStates();
  // The ids travel as bound values of one IN list.
  const std::vector<StudentNodeState> rows = co_await states.select(SelectQuery(states.nodeId.isIn(ids)));
  for (const StudentNodeState& row : rows) byNode.insert(row.nodeId(), row);
  co_return byNode;
}

QCoro::Task<std::vector<KnowledgeNode>> StudentModelService::dueNodes(qint64 courseId) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_->epochMs());
  std::vector<KnowledgeNode> nodes = co_await countingNodes(courseId);
  if (nodes.empty()) co_return nodes;
  const QMap<qint64, StudentNodeState> states = co_await statesFor(nodes);
  std::vector<KnowledgeNode> due;
  for (KnowledgeNode& node : nodes) {
    const auto state = states.constFind(node.id());
    // A due time equal to now is already due. The state is looked up by id before the node is
    // moved out of the list.
    if (state == states.constEnd() || state->dueAt() <= now) due.push_back(std::move(node));
  }
  co_return due;
}

QCoro::Task<std::vector<WeakestNode>> StudentModelService::weakestNodes(qint64 courseId) {
  std::vector<KnowledgeNode> nodes = co_await countingNodes(courseId);
  std::vector<WeakestNode> pairs;
  if (nodes.empty()) co_return pairs;
  const QMap<qint64, StudentNodeState> states = co_await statesFor(nodes);
  for (KnowledgeNode& node : nodes) {
    const auto state = states.constFind(node.id());
    const double mastery = state == states.constEnd() ? 0.0 : state->mastery();
    pairs.push_back(WeakestNode{mastery, std::move(node)});
  }
  // Stable, so nodes of equal mastery, such as several unpractised ones at 0, stay in the order
  // the query returned them.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const WeakestNode& a, const WeakestNode& b) { return a.mastery < b.mastery; });
  if (pairs.size() > kWeakestCount) pairs.erase(pairs.begin() + kWeakestCount, pairs.end());
  co_return pairs;
}

QCoro::Task<QMap<qint64, StudentNodeState>> StudentModelService::statesForCourse(qint64 courseId) {
  const std::vector<KnowledgeNode> nodes = co_await countingNodes(courseId);
  co_return co_await statesFor(nodes);
}

QCoro::Task<int> StudentModelService::examReadiness(qint64 courseId) {
  const std::vector<KnowledgeNode> nodes = co_await countingNodes(courseId);
  if (nodes.empty()) co_return 0;
  const QMap<qint64, StudentNodeState> states = co_await statesFor(nodes);
  double sum = 0.0;
  // Nodes without a row add nothing to the sum but still count in the divisor: masteries 0.5 and
  // 0.25 with one unpractised node give 0.75 / 3, a readiness of 25.
  for (const KnowledgeNode& node : nodes) {
    const auto state = states.constFind(node.id());
    if (state != states.constEnd()) sum += state->mastery();
  }
  // Halves round away from zero.
  co_return int(std::lround(sum / double(nodes.size()) * 100.0));
}

QCoro::Task<QMap<qint64, int>> StudentModelService::readinessAcrossCourses() {
  const std::vector<Course> courses = co_await database_->courses().select();
  QMap<qint64, int> readiness;
  // The courses are handled one after another. One without counting nodes is entered as 0, the
  // same value as a course nobody has practised.
  for (const Course& course : courses) {
    const int value = co_await examReadiness(course.id());
    readiness.insert(course.id(), value);
  }
  co_return readiness;
}

QCoro::Task<QMap<qint64, int>> StudentModelService::todayDueAcrossCourses() {
  const std::vector<Course> courses = co_await database_->courses().select();
  QMap<qint64, int> dueCounts;
  for (const Course& course : courses) {
    const std::vector<KnowledgeNode> due = co_await dueNodes(course.id());
    // A course with nothing due still gets an entry, with 0.
    dueCounts.insert(course.id(), int(due.size()));
  }
  co_return dueCounts;
}

QCoro::Task<void> StudentModelService::resetAll() { co_await database_->studentNodeStates().deleteAll(); }

const rx::Provider<std::shared_ptr<StudentModelService>> studentModelServiceProvider(
    "studentModelServiceProvider",
    [](rx::Ref& ref) { return std::make_shared<StudentModelService>(ref.watch(databaseProvider)); });
