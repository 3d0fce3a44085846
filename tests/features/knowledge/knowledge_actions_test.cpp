// The knowledge map's data: the placement rules of a generation (domain of a title, segment of a point),
// generation from a lecture with the real AI tasks behind a loopback model server, confirmation and
// deletion of nodes, the segment's lecture, and the providers, on a real database in a temporary data
// root. Database failures are made by temporary triggers that refuse one insert or one deletion.

#include "features/knowledge/providers/knowledge_node_rules.h"
#include "features/knowledge/providers/knowledge_state_error.h"
#include "l10n/l10n.h"
#include "models/knowledge_providers.h"
#include "services/ai/ai_chat_exception.h"

#include "knowledge_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using test_support::awaitTask;
using test_support::LeafReply;
using test_support::SubtopicReply;

namespace {

// Statuses as they are stored in the rows: generated nodes start as suggested, and confirmation
// turns them into linked or confirmed.
const QString kSuggested = QStringLiteral("suggested");
const QString kConfirmed = QStringLiteral("confirmed");
const QString kLinked = QStringLiteral("linked");

// The id is also passed as the fourth constructor argument, so a case only has to choose an id and
// a name.
CourseDomain domain(qint64 id, const QString& name) { return CourseDomain(id, 1, name, id, QStringLiteral("active")); }

// Containment counts in either direction: the domain's name inside the title, or the title inside
// the name. The vector's order decides between several matches, so a caller has to pass the
// domains in the order of preference it wants.
TEST(KnowledgeNodeRules, DomainOfATitle) {
  struct Case {
    const char* name;
    std::vector<CourseDomain> domains;
    QString title;
    std::optional<qint64> domainId;
  };
  // For "Cell biology" with Chemistry (1) and biology (2), the first name is not part of the title
  // and the second is, so the answer is 2. The empty name is part of any string, hence domain 6
  // wins once Physics has failed to match.
  const std::vector<Case> cases{
      {"no domains", {}, "Cell biology", std::nullopt},
      {"name occurs in the title", {domain(1, "Chemistry"), domain(2, "biology")}, "Cell biology", 2},
      {"name contains the title", {domain(1, "Organic chemistry")}, "chemistry", 1},
      {"first match in order wins", {domain(3, "Cell"), domain(4, "biology")}, "Cell biology", 3},
      {"matching is case-sensitive", {domain(1, "Biology")}, "cell biology", std::nullopt},
      {"an empty name matches every title", {domain(5, "Physics"), domain(6, "")}, "Cell biology", 6},
      {"no name matches", {domain(1, "Physics"), domain(2, "Art")}, "Cell biology", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(knowledge_nodes::domainOfTitle(c.domains, c.title), c.domainId);
  }
}

// An index is usable only from 0 to count - 1. With three segments, 2 gives position 2 while 3 and
// -1 give none, and an empty transcript has no valid index at all.
TEST(KnowledgeNodeRules, SegmentOfAPoint) {
  struct Case {
    std::optional<int> index;
    qsizetype count;
    std::optional<qsizetype> position;
  };
  const std::vector<Case> cases{
      {std::nullopt, 3, std::nullopt}, {0, 3, 0}, {2, 3, 2}, {3, 3, std::nullopt},
      {-1, 3, std::nullopt},           {0, 0, std::nullopt}, {std::numeric_limits<int>::max(), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    // The -999 only labels the case without an index in a failure message; it is never passed to
    // the rule.
    SCOPED_TRACE(c.index ? *c.index : -999);
    EXPECT_EQ(knowledge_nodes::leafSegmentPosition(c.index, c.count), c.position);
  }
  // Only the presence of a segment id matters to the accepted status, not its value.
  EXPECT_EQ(knowledge_nodes::acceptedStatus(std::optional<qint64>(7)), kLinked);
  EXPECT_EQ(knowledge_nodes::acceptedStatus(std::nullopt), kConfirmed);
}

// Each test starts with one course and one linked lecture that has no transcript segments yet.
// Tests that need a transcript add it themselves, and the first case of FailuresWriteNothing
// depends on its absence.
class KnowledgeActionsTest : public test_support::KnowledgeDataTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first: it starts the model server and builds the provider
    // container that actions() reads from.
    KnowledgeDataTest::SetUp();
    course = addCourse(QStringLiteral("Biology"));
    lecture = addRecording(QStringLiteral("Cells"), 0);
    link(lecture, course);
  }

  // Runs a generation to its end and returns the number of nodes reported. That number leaves out
  // a newly created root. A failure inside the task comes out of this call as an exception, which
  // the failure tests catch.
  int generate(qint64 recordingId) {
    QCoro::Task<int> generating = actions().generateFromLecture(course, QStringLiteral("Biology"), recordingId);
    return awaitTask(std::move(generating));
  }
  // Three segments written out of time order: by start time they are first, second, third.
  void addThreeSegments() {
    // The ids follow this order of insertion, so segment index 0 leads to `first` only if the
    // segments are sorted by start time. Sorted by id, it would lead to `third`.
    third = addSegment(lecture, 9000, QStringLiteral("third"));
    first = addSegment(lecture, 1000, QStringLiteral("first"));
    second = addSegment(lecture, 5000, QStringLiteral("second"));
  }

  qint64 course = 0;
  qint64 lecture = 0;
  // These three stay 0 in tests that do not call addThreeSegments().
  qint64 first = 0;
  qint64 second = 0;
  qint64 third = 0;
};

TEST_F(KnowledgeActionsTest, AFirstGenerationWritesARootAndSuggestedNodesWithTheirSegments) {
  addThreeSegments();
  // The indexes cover an ordinary value (1), a missing one, one below the range (-1), one just
  // past the end (3), the first (0) and a fraction (2.7).
  server_.enqueue(extraction("Cells", {{"Membranes", {{"Lipids", 1}, {"Pumps", std::nullopt}, {"Channels", -1}}},
                                       {"Nucleus", {{"DNA", 3}, {"Histones", 0}, {"Pores", 2.7}}}}));

  // Two subtopics and six points make 8; the table holds 9 rows because the root is not counted.
  EXPECT_EQ(generate(lecture), 8);

  // The transcript went out in start-time order.
  const QString prompt = promptOf(0);
  ASSERT_LT(prompt.indexOf(QStringLiteral("first")), prompt.indexOf(QStringLiteral("second")));
  ASSERT_LT(prompt.indexOf(QStringLiteral("second")), prompt.indexOf(QStringLiteral("third")));

  // Rows come back by ascending id, so the positions below also pin the order of writing: the
  // root, then each subtopic directly followed by its own points.
  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 9u);
  const KnowledgeNode& root = nodes[0];
  EXPECT_EQ(root.title(), QStringLiteral("Cells"));
  EXPECT_EQ(root.status(), kConfirmed);
  EXPECT_EQ(root.parentId(), std::nullopt);
  struct Expected {
    QString title;
    qsizetype parent;  // position in `nodes`
    std::optional<qint64> segment;
    std::optional<qint64> ms;
  };
  // An index is a position in the time-sorted transcript: 1 gives `second` at 5000 ms and 0 gives
  // `first` at 1000 ms. The fraction 2.7 is cut to 2, not rounded to 3, and gives `third` at 9000
  // ms. A missing or out-of-range index still yields a node, only without segment and time.
  const std::vector<Expected> expected{
      {"Membranes", 0, std::nullopt, std::nullopt}, {"Lipids", 1, second, 5000},
      {"Pumps", 1, std::nullopt, std::nullopt},     {"Channels", 1, std::nullopt, std::nullopt},
      {"Nucleus", 0, std::nullopt, std::nullopt},   {"DNA", 5, std::nullopt, std::nullopt},
      {"Histones", 5, first, 1000},                 {"Pores", 5, third, 9000},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The offset skips the root, so expected[0] describes nodes[1]. The parent positions count the
    // root: parent 5 is Nucleus.
    const KnowledgeNode& row = nodes[i + 1];
    SCOPED_TRACE(row.title().toStdString());
    EXPECT_EQ(row.title(), expected[i].title);
    EXPECT_EQ(row.parentId(), nodes[std::size_t(expected[i].parent)].id());
    EXPECT_EQ(row.status(), kSuggested);
    EXPECT_EQ(row.sourceSegmentId(), expected[i].segment);
    EXPECT_EQ(row.sourceMs(), expected[i].ms);
    // The course has no domains here, so no title can match one.
    EXPECT_EQ(row.domainId(), std::nullopt);
  }
}

TEST_F(KnowledgeActionsTest, NodesHangUnderTheLowestRootWithTheirSubtopicsDomainAndASecondRunDoublesThem) {
  addThreeSegments();
  // This root is inserted first and so has the lower id. Because a root exists already, the
  // reply's center, "Ignored", does not become a node.
  const qint64 examRoot = addNode(course, QStringLiteral("考試重點"), std::nullopt, kConfirmed);
  const qint64 otherRoot = addNode(course, QStringLiteral("Other"), std::nullopt, kConfirmed);
  // The domains are inserted against their sort order, so that insertion order and sort order can
  // be told apart when they are read back.
  addDomain(course, QStringLiteral("Nucleus"), 2);
  addDomain(course, QStringLiteral("membrane"), 1);
  server_.enqueue(extraction("Ignored", {{"Cell membranes", {{"Lipid bilayer", 0}}}, {"Nucleus", {}}}));
  server_.enqueue(extraction("Ignored", {{"Cell membranes", {{"Lipid bilayer", 0}}}, {"Nucleus", {}}}));

  // Each run reports two subtopics and one point. Nothing is merged by title, so the second run
  // adds the same three again: 2 roots + 2 * 3 nodes = 8 rows.
  EXPECT_EQ(generate(lecture), 3);
  EXPECT_EQ(generate(lecture), 3);

  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 8u);
  const auto domains = awaitTask(database_->courseDomains().select(
      SelectQuery().orderBy(database_->courseDomains().sortOrder.asc())));
  // Sorted by sort order, membrane (1) precedes Nucleus (2), although it was inserted later.
  const qint64 membrane = domains.at(0).id();
  const qint64 nucleus = domains.at(1).id();
  for (int run = 0; run < 2; ++run) {
    // Positions 0 and 1 are the two roots. The first run fills 2 to 4 and the second 5 to 7, each
    // time as subtopic, point, subtopic.
    const KnowledgeNode& subtopic = nodes[std::size_t(2 + run * 3)];
    const KnowledgeNode& leaf = nodes[std::size_t(3 + run * 3)];
    // In this loop `second` is a node and hides the fixture's segment id of the same name.
    const KnowledgeNode& second = nodes[std::size_t(4 + run * 3)];
    EXPECT_EQ(subtopic.parentId(), examRoot);
    EXPECT_EQ(subtopic.domainId(), membrane);
    // The point takes its subtopic's domain, not one of its own title.
    EXPECT_EQ(leaf.parentId(), subtopic.id());
    EXPECT_EQ(leaf.domainId(), membrane);
    EXPECT_EQ(second.title(), QStringLiteral("Nucleus"));
    EXPECT_EQ(second.domainId(), nucleus);
  }
  for (const KnowledgeNode& row : nodes) EXPECT_NE(row.parentId(), std::optional<qint64>(otherRoot));
}

// The steps share one course, and the check for an empty node list at the end covers all three
// failures together.
TEST_F(KnowledgeActionsTest, FailuresWriteNothing) {
  // No transcript: no request, no node.
  try {
    // A try block is used instead of EXPECT_THROW because the message has to be compared too.
    generate(lecture);
    FAIL() << "expected a KnowledgeStateError";
  } catch (const KnowledgeStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().noTranscriptForKnowledge());
  }
  // The transcript is checked before the model is asked; otherwise a request would have reached
  // the server.
  EXPECT_TRUE(server_.requests().isEmpty());

  // A reply without a subtopic.
  addThreeSegments();
  server_.enqueue(modelReply({{"center", "Cells"}, {"subtopics", nlohmann::ordered_json::array()}}));
  EXPECT_THROW(generate(lecture), AiChatException);

  // A database failure at the second subtopic's point: neither the root nor the first subtopic stays.
  failInsertOf(QStringLiteral("Histones"));
  // By the order of writing, the root, Membranes, Lipids and Nucleus are already inserted when
  // Histones is refused. The trigger's ABORT undoes only its own statement, so the earlier rows
  // disappear only if the whole generation is one transaction.
  server_.enqueue(extraction("Cells", {{"Membranes", {{"Lipids", 1}}}, {"Nucleus", {{"Histones", 0}}}}));
  EXPECT_ANY_THROW(generate(lecture));
  EXPECT_TRUE(nodesOf(course).empty());
}

TEST_F(KnowledgeActionsTest, ConfirmingWritesLinkedOrConfirmedAndRefreshesTheCourse) {
  const qint64 segment = addSegment(lecture, 65000, QStringLiteral("x"));
  const qint64 root = addNode(course, QStringLiteral("Root"), std::nullopt, kConfirmed);
  // Node A has a segment and a time, node B only a time. This separates the two conditions: the
  // segment alone makes a node linked, and B keeps its 3000 ms when it becomes confirmed.
  const qint64 withSource = addNode(course, QStringLiteral("A"), root, kSuggested, segment, 65000);
  const qint64 timeOnly = addNode(course, QStringLiteral("B"), root, kSuggested, std::nullopt, 3000);
  EXPECT_EQ(awaitTask(container_->future(courseNodeCountProvider(course))), 3);

  awaitTask(actions().confirmNode(node(withSource)));
  awaitTask(actions().confirmNode(node(timeOnly)));

  EXPECT_EQ(node(withSource).status(), kLinked);
  EXPECT_EQ(node(timeOnly).status(), kConfirmed);
  EXPECT_EQ(node(timeOnly).sourceMs(), std::optional<qint64>(3000));
  const std::vector<KnowledgeNode> read = awaitTask(container_->future(courseNodesProvider(course)));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].status(), kLinked);
}

// Deletes a point, then a subtopic that still has a child, then a root. The second root with its
// point must survive all three.
TEST_F(KnowledgeActionsTest, DeletingRemovesTheSubtreeOnlyAndLeavesTheQuizRows) {
  const qint64 root = addNode(course, QStringLiteral("Root"), std::nullopt, kConfirmed);
  const qint64 membranes = addNode(course, QStringLiteral("Membranes"), root);
  const qint64 lipids = addNode(course, QStringLiteral("Lipids"), membranes, kConfirmed);
  const qint64 pumps = addNode(course, QStringLiteral("Pumps"), membranes);
  const qint64 nucleus = addNode(course, QStringLiteral("Nucleus"), root, kConfirmed);
  const qint64 dna = addNode(course, QStringLiteral("DNA"), nucleus, kConfirmed);
  const qint64 examRoot = addNode(course, QStringLiteral("考試重點"), std::nullopt, kConfirmed);
  const qint64 examPoint = addNode(course, QStringLiteral("Point"), examRoot, kConfirmed);
  // The quiz item is created with the id of Lipids, which goes away with Membranes below. The item
  // has to remain even though its node is gone.
  const qint64 item = awaitTask(database_->quizItems().insert(
      QuizItemsCompanion::insert(lipids, QStringLiteral("single"), QStringLiteral("q"), at(0))));

  awaitTask(actions().deleteNode(node(pumps)));
  EXPECT_EQ(idsOf(course), (std::vector<qint64>{root, membranes, lipids, nucleus, dna, examRoot, examPoint}));

  // Lipids is removed along with its parent; Pumps is gone already.
  awaitTask(actions().deleteNode(node(membranes)));
  EXPECT_EQ(idsOf(course), (std::vector<qint64>{root, nucleus, dna, examRoot, examPoint}));

  awaitTask(actions().deleteNode(node(root)));
  EXPECT_EQ(idsOf(course), (std::vector<qint64>{examRoot, examPoint}));
  EXPECT_EQ(test_support::rowCount(*database_, QStringLiteral("quiz_items")), 1);
  EXPECT_EQ(awaitTask(database_->quizItems().select()).at(0).id(), item);
}

// The refused row sits in the second branch, so other nodes may have been removed by the time it
// is reached. They come back only if the deletion runs in one transaction, because ABORT cancels
// just the refused statement.
TEST_F(KnowledgeActionsTest, ADeletionThatFailsPartWayLeavesTheWholeTree) {
  const qint64 root = addNode(course, QStringLiteral("Root"), std::nullopt, kConfirmed);
  const qint64 first = addNode(course, QStringLiteral("First"), root, kConfirmed);
  addNode(course, QStringLiteral("First point"), first, kConfirmed);
  const qint64 second = addNode(course, QStringLiteral("Second"), root, kConfirmed);
  const qint64 refused = addNode(course, QStringLiteral("Second point"), second, kConfirmed);
  const std::vector<qint64> before = idsOf(course);
  failDeleteOf(refused);

  EXPECT_ANY_THROW(awaitTask(actions().deleteNode(node(root))));
  EXPECT_EQ(idsOf(course), before);
}

// The tree has 1 root, 3 subtopics and 6 points. Deleting these 10 rows must cause one refresh,
// not one for each row.
TEST_F(KnowledgeActionsTest, ADeletionRefreshesTheCourseOnce) {
  const qint64 root = addNode(course, QStringLiteral("Root"), std::nullopt, kConfirmed);
  for (int s = 0; s < 3; ++s) {
    const qint64 subtopic = addNode(course, QStringLiteral("S%1").arg(s), root);
    for (int l = 0; l < 2; ++l) addNode(course, QStringLiteral("L%1%2").arg(s).arg(l), subtopic);
  }
  int reloads = 0;
  // The subscription is kept in a local so that it stays active until the counting is finished.
  const rx::Subscription watching = container_->listen(
      courseNodesProvider(course), [&](const rx::AsyncValue<std::vector<KnowledgeNode>>& value) {
        // A loading state that still holds a value is a reload of earlier data. The first load has
        // no value yet and is not counted.
        if (value.isLoading() && value.hasValue()) ++reloads;
      });
  // The first load must be finished before the deletion, or the refresh would carry no earlier
  // value and would escape the counter.
  awaitTask(container_->future(courseNodesProvider(course)));

  awaitTask(actions().deleteNode(node(root)));
  // Gives queued notifications several turns of the event loop, so that a surplus reload is
  // counted before the check.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(awaitTask(container_->future(courseNodesProvider(course))).empty());
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(awaitTask(container_->future(courseNodeCountProvider(course))), 0);
}

// An unknown segment id gives an empty result, not an exception. The table holds a single segment,
// so its id plus 100 is certain to be unused.
TEST_F(KnowledgeActionsTest, TheLectureOfASegment) {
  const qint64 segment = addSegment(lecture, 0, QStringLiteral("x"));
  EXPECT_EQ(awaitTask(actions().recordingIdOfSegment(segment)), std::optional<qint64>(lecture));
  EXPECT_EQ(awaitTask(actions().recordingIdOfSegment(segment + 100)), std::nullopt);
}

// A missing row and a stored text that is not JSON both read as no insight, so the provider's
// future completes without an error in either case.
TEST_F(KnowledgeActionsTest, TheStoredTeacherInsight) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    bool readable;
  };
  const std::vector<Case> cases{
      {"none stored", std::nullopt, false},
      {"stored", QStringLiteral(R"({"stats":{"lectureCount":3,"crossLectureTerms":["cell"]},"suggestions":["Read"]})"),
       true},
      {"unreadable", QStringLiteral("not json"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own course, so an insight stored for one cannot show up in another.
    const qint64 id = addCourse(QString::fromLatin1(c.name));
    if (c.stored) {
      awaitTask(database_->professorInsights().insert(ProfessorInsightsCompanion::insert(id, *c.stored, at(0))));
    }
    const std::optional<ProfessorInsightData> insight = awaitTask(container_->future(professorInsightProvider(id)));
    // This is an assertion so that a mismatch ends the test at once.
    ASSERT_EQ(insight.has_value(), c.readable);
    if (insight) {
      EXPECT_EQ(insight->stats().lectureCount(), 3);
      EXPECT_EQ(insight->suggestions(), QStringList{QStringLiteral("Read")});
    }
  }
}

}  // namespace
