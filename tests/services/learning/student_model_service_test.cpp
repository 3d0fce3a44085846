// The learner model over a real database file, with the time from a clock the test sets.

#include "services/learning/student_model_service.h"

#include "support/fake_clock.h"
#include "support/temp_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

using test_support::awaitTask;

namespace {

// Checks how answers move a learner's state and how that state feeds the due list, the readiness
// percentage and the weakest nodes. Most tests insert courses, nodes and states directly and then
// ask the service, while the answer test lets applyAttempt create and rewrite the row. A node
// counts only when it has a parent and is confirmed or linked, and a counting node without a state
// row is due with mastery 0. Time comes from a fake clock that starts at this whole second, so due
// times can be compared exactly.
constexpr qint64 kNowMs = 1'700'000'000'000;
// In seconds, to fit addSecs and the epoch seconds the tests compare.
constexpr qint64 kDay = 86'400;
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(kNowMs);

class StudentModelServiceTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
    clock_ = std::make_shared<test_support::FakeClock>(kNowMs);
    service_ = std::make_shared<StudentModelService>(db_, clock_);
  }

  qint64 addCourse(const QString& name) {
    return awaitTask(db_->courses().insert(CoursesCompanion::insert(1, name, kNow)));
  }
  // Passing nullopt as the parent makes a root, which the service leaves out of its results even
  // when it is confirmed and has a state.
  qint64 addNode(qint64 courseId, std::optional<qint64> parentId, const QString& status, const QString& title = {}) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = parentId;
    options.status = status;
    return awaitTask(db_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, options)));
  }
  // Inserts the row without applyAttempt, so a test can pick a mastery and due time that no run of
  // answers would give.
  void setState(qint64 nodeId, double mastery, QDateTime due, qint64 interval = 1, qint64 streak = 0) {
    StudentNodeStatesCompanion::InsertOptions options;
    options.mastery = mastery;
    options.intervalDays = interval;
    options.streak = streak;
    awaitTask(db_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(nodeId, due, kNow, options)));
  }
  // An empty result means the node has not been answered yet, which the service treats differently
  // from a row with mastery 0 that is due later.
  std::optional<StudentNodeState> stateOf(qint64 nodeId) {
    const StudentNodeStatesTable& states = db_->studentNodeStates();
    return awaitTask(states.getSingleOrNull(SelectQuery(states.nodeId.equals(nodeId))));
  }
  // Keeps the order of the input, so comparing the ids also checks the order in which the service
  // returns nodes.
  QList<qint64> idsOf(const std::vector<KnowledgeNode>& nodes) {
    QList<qint64> ids;
    for (const KnowledgeNode& node : nodes) ids << node.id();
    return ids;
  }

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<test_support::FakeClock> clock_;
  std::shared_ptr<StudentModelService> service_;
};

// The next interval is the first of 1, 3, 7 and 14 above the current one, so the off-ladder value
// 2 goes to 3 and 30 comes back to 14. A correct answer adds 0.25 and a wrong one takes 0.35, held
// within 0 and 1: 0.9 ends at 1.0 instead of 1.15, and 0.2 at 0.0.
TEST(StudentModelRules, IntervalLadderAndMasteryClamp) {
  const struct {
    qint64 current;
    qint64 next;
  } intervals[] = {{0, 1}, {1, 3}, {2, 3}, {3, 7}, {7, 14}, {14, 14}, {30, 14}};
  for (const auto& c : intervals) EXPECT_EQ(StudentModelService::nextInterval(c.current), c.next) << c.current;

  const struct {
    bool correct;
    double mastery;
    double next;
  } masteries[] = {{true, 0.0, 0.25}, {true, 0.9, 1.0}, {false, 0.2, 0.0}, {false, 1.0, 0.65}, {true, 0.5, 0.75}};
  for (const auto& c : masteries) {
    EXPECT_DOUBLE_EQ(StudentModelService::nextMastery(c.correct, c.mastery), c.next) << c.correct << " " << c.mastery;
  }
}

TEST_F(StudentModelServiceTest, AnswersWalkTheLadderAndWrongAnswersReset) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 root = addNode(course, std::nullopt, QStringLiteral("confirmed"));
  const qint64 node = addNode(course, root, QStringLiteral("confirmed"));

  // A first correct answer on a node without a row.
  awaitTask(service_->applyAttempt(true, node));
  std::optional<StudentNodeState> state = stateOf(node);
  ASSERT_TRUE(state);
  // Without a row the answer starts from mastery 0 and interval 0, so one correct answer gives
  // 0.25 and a first interval of one day.
  EXPECT_DOUBLE_EQ(state->mastery(), 0.25);
  EXPECT_EQ(state->streak(), 1);
  EXPECT_EQ(state->intervalDays(), 1);
  EXPECT_EQ(state->dueAt().toSecsSinceEpoch(), kNowMs / 1000 + kDay);
  EXPECT_EQ(state->lastReviewedAt().toSecsSinceEpoch(), kNowMs / 1000);

  // Later answers rewrite the one row: 1 -> 3 -> 7 -> 14 -> 14, then a wrong one.
  const struct {
    bool correct;
    qint64 interval;
    qint64 streak;
    double mastery;
  } steps[] = {{true, 3, 2, 0.5}, {true, 7, 3, 0.75}, {true, 14, 4, 1.0}, {true, 14, 5, 1.0}, {false, 1, 0, 0.65}};
  for (const auto& step : steps) {
    // Moving the clock before each answer shows that the new due time counts from the moment of
    // the answer, not from the previous review or due time.
    clock_->advance(std::chrono::hours(1));
    awaitTask(service_->applyAttempt(step.correct, node));
    state = stateOf(node);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->intervalDays(), step.interval);
    EXPECT_EQ(state->streak(), step.streak);
    EXPECT_DOUBLE_EQ(state->mastery(), step.mastery);
    EXPECT_EQ(state->dueAt().toSecsSinceEpoch(), clock_->epochMs() / 1000 + step.interval * kDay);
  }
  // Six answers leave one row, so later attempts update it instead of adding to a history.
  EXPECT_EQ(awaitTask(db_->studentNodeStates().select()).size(), 1u);

  // A first wrong answer on another node.
  const qint64 other = addNode(course, root, QStringLiteral("linked"));
  awaitTask(service_->applyAttempt(false, other));
  state = stateOf(other);
  ASSERT_TRUE(state);
  // Taking 0.35 from 0 would go negative and is held at 0. The row is still created, with the node
  // due again in a day.
  EXPECT_DOUBLE_EQ(state->mastery(), 0.0);
  EXPECT_EQ(state->streak(), 0);
  EXPECT_EQ(state->intervalDays(), 1);
}

TEST_F(StudentModelServiceTest, OnlyNodesWithAParentAndAConfirmedStatusCount) {
  const qint64 course = addCourse(QStringLiteral("History"));
  const qint64 root = addNode(course, std::nullopt, QStringLiteral("confirmed"));
  const qint64 suggested = addNode(course, root, QStringLiteral("suggested"));
  const qint64 linkedBranch = addNode(course, root, QStringLiteral("linked"));
  const qint64 leaf = addNode(course, linkedBranch, QStringLiteral("confirmed"));
  // The root and the suggested node get full mastery and are due now, so counting either by
  // mistake would change the lists and the percentage below.
  setState(root, 1.0, kNow);
  setState(suggested, 1.0, kNow);
  setState(linkedBranch, 0.5, kNow);

  // The leaf has no row and still appears, since an unanswered node is due at once.
  EXPECT_EQ(idsOf(awaitTask(service_->dueNodes(course))), (QList<qint64>{linkedBranch, leaf}));
  // Only stored rows are returned here, so the leaf is absent although it counts elsewhere.
  EXPECT_EQ(awaitTask(service_->statesForCourse(course)).keys(), QList<qint64>{linkedBranch});
  // The mean of 0.5 and 0 for the leaf is 0.25. With the root and the suggested node it would be
  // 2.5 / 4, which rounds to 63.
  EXPECT_EQ(awaitTask(service_->examReadiness(course)), 25);
  const std::vector<WeakestNode> weakest = awaitTask(service_->weakestNodes(course));
  ASSERT_EQ(weakest.size(), 2u);
  EXPECT_EQ(weakest[0].node.id(), leaf);
  EXPECT_DOUBLE_EQ(weakest[0].mastery, 0.0);
  EXPECT_EQ(weakest[1].node.id(), linkedBranch);

  // Courses where nothing counts: only a root, or only suggested nodes.
  const qint64 onlyRoot = addCourse(QStringLiteral("Empty"));
  setState(addNode(onlyRoot, std::nullopt, QStringLiteral("confirmed")), 1.0, kNow);
  const qint64 onlySuggested = addCourse(QStringLiteral("Draft"));
  const qint64 draftRoot = addNode(onlySuggested, std::nullopt, QStringLiteral("confirmed"));
  setState(addNode(onlySuggested, draftRoot, QStringLiteral("suggested")), 1.0, kNow);
  for (qint64 empty : {onlyRoot, onlySuggested}) {
    // With no counting node there is nothing to average, and the result is 0 even though the
    // states in these courses hold full mastery.
    EXPECT_EQ(awaitTask(service_->examReadiness(empty)), 0) << empty;
    EXPECT_TRUE(awaitTask(service_->dueNodes(empty)).empty()) << empty;
    EXPECT_TRUE(awaitTask(service_->weakestNodes(empty)).empty()) << empty;
    EXPECT_TRUE(awaitTask(service_->statesForCourse(empty)).isEmpty()) << empty;
  }
}

TEST_F(StudentModelServiceTest, DueAtTheSecondAndReadinessRoundsTheMean) {
  const qint64 course = addCourse(QStringLiteral("Physics"));
  const qint64 root = addNode(course, std::nullopt, QStringLiteral("confirmed"));
  const qint64 dueNow = addNode(course, root, QStringLiteral("confirmed"));
  const qint64 dueLater = addNode(course, root, QStringLiteral("confirmed"));
  const qint64 noRow = addNode(course, root, QStringLiteral("confirmed"));
  setState(dueNow, 0.25, kNow);
  // One second past the clock is enough to keep a node off the due list, while a due time equal to
  // the clock is on it.
  setState(dueLater, 0.5, kNow.addSecs(1));

  EXPECT_EQ(idsOf(awaitTask(service_->dueNodes(course))), (QList<qint64>{dueNow, noRow}));
  // The node without a row is part of the mean: (0.25 + 0.5 + 0) / 3 = 0.25. Leaving it out would
  // give 37.5.
  EXPECT_EQ(awaitTask(service_->examReadiness(course)), 25);

  // The mean 0.125 x 100 = 12.5 rounds away from zero.
  const qint64 half = addCourse(QStringLiteral("Half"));
  const qint64 halfRoot = addNode(half, std::nullopt, QStringLiteral("confirmed"));
  setState(addNode(half, halfRoot, QStringLiteral("linked")), 0.25, kNow);
  addNode(half, halfRoot, QStringLiteral("linked"));
  // Both 0.125 and 12.5 are exact in binary, so the tie is real. Rounding half to even or cutting
  // off the fraction would give 12.
  EXPECT_EQ(awaitTask(service_->examReadiness(half)), 13);

  const std::vector<WeakestNode> weakest = awaitTask(service_->weakestNodes(course));
  ASSERT_EQ(weakest.size(), 3u);
  EXPECT_EQ(weakest.front().node.id(), noRow);
  EXPECT_EQ(weakest.back().node.id(), dueLater);
}

TEST_F(StudentModelServiceTest, WeakestKeepsFiveLowest) {
  const qint64 course = addCourse(QStringLiteral("Chemistry"));
  const qint64 root = addNode(course, std::nullopt, QStringLiteral("confirmed"));
  const double masteries[] = {0.9, 0.1, 0.7, 0.3, 0.5, 0.2, 0.8};
  // Inserted out of order, so the ascending result has to come from sorting by mastery. Of the
  // seven values, 0.8 and 0.9 are left out.
  for (double mastery : masteries) setState(addNode(course, root, QStringLiteral("confirmed")), mastery, kNow);
  const std::vector<WeakestNode> weakest = awaitTask(service_->weakestNodes(course));
  QList<double> got;
  for (const WeakestNode& pair : weakest) got << pair.mastery;
  // Exact comparison works because the values are stored and read back without arithmetic.
  EXPECT_EQ(got, (QList<double>{0.1, 0.2, 0.3, 0.5, 0.7}));
}

TEST_F(StudentModelServiceTest, AcrossCoursesListsEveryCourseAndResetMakesAllDue) {
  const qint64 studied = addCourse(QStringLiteral("Studied"));
  const qint64 root = addNode(studied, std::nullopt, QStringLiteral("confirmed"));
  const qint64 a = addNode(studied, root, QStringLiteral("confirmed"));
  const qint64 b = addNode(studied, root, QStringLiteral("linked"));
  // Both states fall due a day after the clock, so nothing is due until the reset removes the
  // rows.
  setState(a, 1.0, kNow.addSecs(kDay));
  setState(b, 0.5, kNow.addSecs(kDay));
  const qint64 empty = addCourse(QStringLiteral("Nothing yet"));
  const qint64 other = addCourse(QStringLiteral("Other"));
  const qint64 otherRoot = addNode(other, std::nullopt, QStringLiteral("confirmed"));
  const qint64 c = addNode(other, otherRoot, QStringLiteral("confirmed"));
  setState(c, 0.25, kNow.addSecs(kDay));

  const QMap<qint64, int> readiness = awaitTask(service_->readinessAcrossCourses());
  // The studied course averages 1.0 and 0.5 to 75. The course without nodes keeps its entry with 0
  // instead of being missing from the map.
  EXPECT_EQ(readiness, (QMap<qint64, int>{{studied, 75}, {empty, 0}, {other, 25}}));
  const QMap<qint64, int> due = awaitTask(service_->todayDueAcrossCourses());
  EXPECT_EQ(due, (QMap<qint64, int>{{studied, 0}, {empty, 0}, {other, 0}}));

  awaitTask(service_->resetAll());
  EXPECT_TRUE(awaitTask(db_->studentNodeStates().select()).empty());
  // The reset deletes states but leaves the nodes, and a node without a state is due. The studied
  // course therefore shows its two children and the other course its one, with the roots still not
  // counted.
  EXPECT_EQ(awaitTask(service_->todayDueAcrossCourses()), (QMap<qint64, int>{{studied, 2}, {empty, 0}, {other, 1}}));
  EXPECT_EQ(awaitTask(service_->readinessAcrossCourses()), (QMap<qint64, int>{{studied, 0}, {empty, 0}, {other, 0}}));
}

}  // namespace
