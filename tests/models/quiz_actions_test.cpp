// The quiz data on a real database in a temporary data root, with the real learner model and weighting,
// and the real AI task behind a loopback model server that counts its requests.

#include "models/quiz_providers.h"

#include "core/language/current_locales.h"
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_task_providers.h"
#include "services/net/http_client.h"

#include "../features/courses/course_fixture.h"

#include "support/fake_http_server.h"
#include "support/loopback_ai_completion.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::ordered_json;
using test_support::awaitTask;
using test_support::rowCount;

namespace {

// Title that marks a course's root point. A parentless node with a different title does not count
// as the root, so fixtures that need one must use exactly this string.
const QString kRoot = QStringLiteral("考試重點");

// Builds the stored summary text with both lists of points present, so a lecture without manual
// points gets an empty array and not a missing key.
QString summaryJson(const QStringList& examPoints, const QStringList& manualPoints = {}) {
  ordered_json exam = ordered_json::array();
  for (const QString& point : examPoints) exam.push_back(point.toStdString());
  ordered_json manual = ordered_json::array();
  for (const QString& point : manualPoints) manual.push_back(point.toStdString());
  const ordered_json summary = {{"overview", "o"}, {"exam_points", exam}, {"manual_exam_points", manual}};
  return QString::fromStdString(summary.dump());
}

// Ids in ascending order, for checks on which questions a session holds when their ranking is not
// the subject.
std::vector<qint64> sortedIds(const std::vector<QuizQuestion>& questions) {
  std::vector<qint64> ids;
  for (const QuizQuestion& question : questions) ids.push_back(question.item.id());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Ids exactly as the session returned them, for the checks on ranking.
std::vector<qint64> idsInOrder(const std::vector<QuizQuestion>& questions) {
  std::vector<qint64> ids;
  for (const QuizQuestion& question : questions) ids.push_back(question.item.id());
  return ids;
}

// Fixture joining the course database with a model server on the loopback interface. Tests seed
// rows through the add helpers, run the actions read from the container, and then inspect both the
// tables and the requests the server recorded. The AI completion is the one provider overridden
// here, so the path from an action to an HTTP request and back into the database runs as real
// code.
class QuizActionsTest : public test_support::CourseDataTest {
 protected:
  // The base class sets up first, then the locales are fixed. English matters because the helpers
  // below find the point list by its English heading in the prompt.
  void SetUp() override {
    CourseDataTest::SetUp();
    setCurrentAppLocale(AppLocale(QStringLiteral("en")));
    setCurrentAiOutputLocale(std::nullopt);
    // The server listens before its address is handed to the completion on the next line. A failed
    // listen ends the setup here through the fatal assertion.
    ASSERT_TRUE(server_.listen());
    completion_ = std::make_shared<test_support::LoopbackAiCompletion>(http_, server_.url(QString()));
    makeContainer({aiCompletionProvider.overrideWithValue(std::shared_ptr<AiCompletion>(completion_))});
  }
  // Puts back the locales that were current when the fixture was constructed. They are set through
  // free functions and not held by the fixture, so without this the next test would inherit
  // English.
  void TearDown() override {
    CourseDataTest::TearDown();
    setCurrentAppLocale(appLocale_);
    setCurrentAiOutputLocale(aiOutputLocale_);
  }

  QuizActions& actions() { return *container_->read(quizActionsProvider); }

  // Inserts a node and returns its id. A null parent makes it a top-level node, which is a root
  // only if it also carries the root title.
  qint64 addNode(qint64 courseId, const QString& title, std::optional<qint64> parentId,
                 const QString& status = QStringLiteral("confirmed")) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = parentId;
    options.status = status;
    return awaitTask(database_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, options)));
  }
  qint64 addRoot(qint64 courseId) { return addNode(courseId, kRoot, std::nullopt); }

  // Inserts a question with three options whose right answer is by default the second one,
  // position 1. `minutes` sets the creation time, which decides the order between questions that
  // otherwise rank the same.
  qint64 addItem(qint64 nodeId, int minutes, const QString& answer = QStringLiteral(R"({"correct":[1]})"),
                 const QString& type = QStringLiteral("single")) {
    QuizItemsCompanion::InsertOptions options;
    options.optionsJson = QStringLiteral(R"(["a","b","c"])");
    options.answerJson = answer;
    return awaitTask(database_->quizItems().insert(
        QuizItemsCompanion::insert(nodeId, type, QStringLiteral("q"), at(minutes), options)));
  }
  // Stores an answer directly, without recordAttempt, so the learner state of the node stays
  // untouched and no provider is invalidated. The answers share one time.
  void addAttempt(qint64 itemId, bool correct) {
    awaitTask(database_->quizAttempts().insert(QuizAttemptsCompanion::insert(itemId, correct, at(0))));
  }
  // Inserts a state row and does not update an existing one, so a test that changes a due time
  // clears the table first.
  void setDue(qint64 nodeId, const QDateTime& due) {
    awaitTask(database_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(nodeId, due, at(0))));
  }

  // A lecture of the course with a summary naming the given points (no summary when `summary` is null).
  qint64 addLecture(qint64 courseId, int minutes, std::optional<QString> summary, bool deleted = false) {
    // The minute serves as both title and recording time, so lectures added with rising minutes
    // are listed in reverse when the newest comes first.
    const qint64 recording = addRecording(QStringLiteral("lecture %1").arg(minutes), minutes, deleted);
    link(recording, courseId);
    if (summary) addSummary(recording, *summary);
    return recording;
  }

  // Nodes in the order of their ids, which is the order of insertion. Tests rely on this when they
  // take the first node as the root and the rest as the points in the order asked.
  std::vector<KnowledgeNode> nodesOf(qint64 courseId) {
    const KnowledgeNodesTable& nodes = database_->knowledgeNodes();
    return awaitTask(nodes.select(SelectQuery(nodes.courseId.equals(courseId)).orderBy(nodes.id.asc())));
  }
  // Questions of one node in insertion order, so that index 0 is the first one the model wrote
  // about the point.
  std::vector<QuizItem> itemsOn(qint64 nodeId) {
    const QuizItemsTable& items = database_->quizItems();
    return awaitTask(items.select(SelectQuery(items.nodeId.equals(nodeId)).orderBy(items.id.asc())));
  }

  // Builds a session and waits for it. A null `lectureIds` means the whole course, while an empty
  // set means no lecture and gives an empty session.
  std::vector<QuizQuestion> session(qint64 courseId, std::optional<QSet<qint64>> lectureIds, bool dueOnly = false) {
    QCoro::Task<std::vector<QuizQuestion>> building = actions().buildSession(courseId, std::move(lectureIds), dueOnly);
    return awaitTask(std::move(building));
  }
  // Generates for the given points and returns the number of questions written, which differs from
  // the number of points when the model writes several about one.
  int generate(qint64 courseId, const QStringList& points) {
    QCoro::Task<int> generating = actions().generateFromExamPoints(courseId, QStringLiteral("Biology"), points);
    return awaitTask(std::move(generating));
  }

  // The numbered points of the `index`-th model request.
  QStringList pointsAsked(qsizetype index) const {
    // `index` counts all requests since the server started, including those whose reply led to a
    // failure.
    const auto body = ordered_json::parse(server_.requests().at(index).body.toStdString());
    const QString prompt = QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>());
    // The heading with its line break is 13 characters long, so the text after it starts with the
    // first numbered point. The last occurrence is taken in case the prompt uses the same words
    // earlier.
    const QString list = prompt.mid(prompt.lastIndexOf(QStringLiteral("Exam points:\n")) + 13);
    QStringList points;
    static const QRegularExpression numbered(QStringLiteral(R"(^(\d+)\. (.*)$)"));
    // The list has to run to the very end of the prompt: a trailing line break or any closing text
    // would give a line that fails the match below.
    for (const QString& line : list.split(u'\n')) {
      const QRegularExpressionMatch match = numbered.match(line);
      EXPECT_TRUE(match.hasMatch()) << line.toStdString();
      // The numbers start at 0, since `points` still lacks the current line: the first line must
      // be numbered 0, the second 1. The model refers to a point by this number in `point_index`.
      EXPECT_EQ(match.captured(1).toInt(), points.size());
      points << match.captured(2);
    }
    return points;
  }

  // The model writes `perPoint` questions about every point it is asked about.
  void answerEveryPoint(int perPoint = 1) {
    // `perPoint` is captured by value because the handler runs for later requests, after this
    // method has returned.
    server_.setHandler([this, perPoint](const test_support::RecordedRequest& request) {
      const auto body = ordered_json::parse(request.body.toStdString());
      const QString prompt = QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>());
      // Counting from the heading gives one line break per point: the one after the heading and
      // one between neighbouring points. Two points make "Exam points:\n0. a\n1. b", which holds
      // two.
      const qsizetype count = prompt.mid(prompt.lastIndexOf(QStringLiteral("Exam points:\n"))).count(u'\n');
      ordered_json items = ordered_json::array();
      for (qsizetype i = 0; i < count; ++i) {
        for (int n = 0; n < perPoint; ++n) {
          // The question text encodes the point and the question number, so "Q1.0" is the first
          // question about the second point; tests and a database trigger rely on that form. The
          // right position moves with the question number: 0 for the first, 1 for the second.
          items.push_back({{"point_index", i},
                           {"type", "single"},
                           {"question", "Q" + std::to_string(i) + "." + std::to_string(n)},
                           {"options", {"yes", "no", "maybe"}},
                           {"correct", {n % 3}},
                           {"explanation", "because"}});
        }
      }
      return modelReply(ordered_json{{"items", items}});
    });
  }
  // Wraps the content the way a chat completion carries it. `content` is dumped to a string inside
  // the body, which is dumped again, so the reader has to parse JSON twice.
  static test_support::ScriptedResponse modelReply(const ordered_json& content) {
    const ordered_json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
    return test_support::ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  }

  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  test_support::FakeHttpServer server_;
  std::shared_ptr<test_support::LoopbackAiCompletion> completion_;

 private:
  // Initialized while the fixture is constructed, which is before SetUp changes the locales, so
  // these hold the values to restore.
  std::optional<AppLocale> appLocale_ = currentAppLocale();
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

// Runs the parser over stored rows without a database. An item with any flaw in its options,
// positions or explanation is dropped whole and not repaired.
TEST(QuizItemParsing, OnlyQuestionsThatCanBeAnsweredRight) {
  struct Case {
    const char* name;
    QString type;
    QString options;
    QString answer;
    std::optional<QSet<int>> correct;  // none: the item is left out
    QString explanation;
  };
  // Four options, so the valid positions are 0 to 3 and position 4 is the first one outside.
  const QString abcd = QStringLiteral(R"(["a","b","c","d"])");
  // One bad position spoils the item: a multi question with [0,9] gives nothing and not {0}.
  // Repeats collapse before the count is judged, so [3,3] passes as a single answer while [0,1]
  // does not. A type the parser does not know, such as "choice", is held to one answer like a
  // single question.
  const std::vector<Case> cases{
      {"single with one position", "single", abcd, R"({"correct":[1],"explanation":"why"})", QSet<int>{1}, "why"},
      {"a whole number written as a real", "single", abcd, R"({"correct":[2.0]})", QSet<int>{2}, ""},
      {"a repeated position is one", "single", abcd, R"({"correct":[3,3]})", QSet<int>{3}, ""},
      {"position outside the options", "single", abcd, R"({"correct":[7]})", std::nullopt, ""},
      {"position equal to the option count", "single", abcd, R"({"correct":[4]})", std::nullopt, ""},
      {"negative position", "single", abcd, R"({"correct":[-1]})", std::nullopt, ""},
      {"fractional position", "single", abcd, R"({"correct":[1.5]})", std::nullopt, ""},
      {"position as text", "single", abcd, R"({"correct":["1"]})", std::nullopt, ""},
      {"two positions on a single question", "single", abcd, R"({"correct":[0,1]})", std::nullopt, ""},
      {"two positions on an unknown type", "choice", abcd, R"({"correct":[0,1]})", std::nullopt, ""},
      {"both answers of true or false", "tf", R"(["True","False"])", R"({"correct":[0,1]})", std::nullopt, ""},
      {"true or false with one answer", "tf", R"(["True","False"])", R"({"correct":[1]})", QSet<int>{1}, ""},
      {"multi with two positions", "multi", abcd, R"({"correct":[0,2],"explanation":null})", QSet<int>{0, 2}, ""},
      {"multi with one outside", "multi", abcd, R"({"correct":[0,9]})", std::nullopt, ""},
      {"missing correct", "single", abcd, R"({"explanation":"x"})", std::nullopt, ""},
      {"empty correct", "multi", abcd, R"({"correct":[]})", std::nullopt, ""},
      {"correct not a list", "single", abcd, R"({"correct":1})", std::nullopt, ""},
      {"empty options", "single", "[]", R"({"correct":[0]})", std::nullopt, ""},
      {"options that are numbers", "single", "[1,2,3]", R"({"correct":[0]})", std::nullopt, ""},
      {"options as an object", "single", R"({"a":"b"})", R"({"correct":[0]})", std::nullopt, ""},
      {"options not JSON", "single", R"(["a",)", R"({"correct":[0]})", std::nullopt, ""},
      {"answer not JSON", "single", abcd, R"({"correct":[0)", std::nullopt, ""},
      {"answer a list", "single", abcd, "[0]", std::nullopt, ""},
      {"explanation a number", "single", abcd, R"({"correct":[0],"explanation":3})", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuizItem item(7, 3, c.type, QStringLiteral("q"), c.options, c.answer, QDateTime::fromSecsSinceEpoch(0));
    const std::optional<QuizQuestion> question = QuizActions::_parseItem(item);
    // A mismatch ends the whole test here, so the cases after it do not run; the trace names the
    // one that failed.
    ASSERT_EQ(question.has_value(), c.correct.has_value());
    if (!question) continue;
    EXPECT_EQ(question->item, item);
    EXPECT_EQ(question->correct, *c.correct);
    EXPECT_EQ(question->explanation, c.explanation);
    // The options must come through complete: two for the true or false rows, four for the other
    // accepted rows, which all use `abcd`.
    EXPECT_EQ(question->options.size(), c.type == "tf" ? 2 : 4);
    EXPECT_EQ(question->isMulti(), c.type == "multi");
  }
}

// Pins down the size of a session, its order, and that the cut to ten happens before unanswerable
// questions are removed.
TEST_F(QuizActionsTest, SessionTakesTheTenHeaviestAndDropsUnanswerableOnes) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 recording = addLecture(course, 0, std::nullopt);
  // Five points whose titles come up 5, 4, 3, 2 and 1 times in the transcript: weights 6 down to 2.
  const QStringList titles{"alpha", "bravo", "charlie", "delta", "echo"};
  // Point i is named in 5 - i segments: five for "alpha", one for "echo". The start value i * 100
  // + n keeps the segments distinct.
  for (int i = 0; i < titles.size(); ++i) {
    for (int n = 0; n < 5 - i; ++n) addSegment(recording, i * 100 + n, titles[i]);
  }
  // The points must hang below the root, and `minute` runs on across them, so "echo" has the
  // newest questions of all. A session ordered by age alone would therefore start with the wrong
  // point.
  const qint64 root = addRoot(course);
  std::vector<std::vector<qint64>> itemsByPoint;
  int minute = 0;
  for (const QString& title : titles) {
    const qint64 node = addNode(course, title, root);
    std::vector<qint64> items;
    // Created oldest first: the session wants them the other way round.
    for (int n = 0; n < 5; ++n) items.push_back(addItem(node, minute++));
    itemsByPoint.push_back(items);
  }

  // With five questions a point, the two heaviest points fill the ten places. Walking each list
  // backwards gives the newest question first within a point.
  std::vector<qint64> expected;
  for (int point = 0; point < 2; ++point) {
    for (auto it = itemsByPoint[point].rbegin(); it != itemsByPoint[point].rend(); ++it) expected.push_back(*it);
  }
  EXPECT_EQ(idsInOrder(session(course, std::nullopt)), expected);

  // Three of the ten cannot be answered right; they are left out and not replaced by the eleventh.
  const qint64 noCorrect = itemsByPoint[0][4];
  const qint64 outside = itemsByPoint[1][0];
  const qint64 twoOnSingle = itemsByPoint[1][2];
  // The answers are spoiled by direct SQL on existing rows, so ids, creation times and thus the
  // ranking stay as they were in the first session.
  std::vector<SqlValue> args;
  args.emplace_back(noCorrect);
  awaitTask(database_->customStatement(
      QStringLiteral(R"(UPDATE quiz_items SET answer_json = '{"explanation":"x"}' WHERE id = ?)"), args));
  args.clear();
  args.emplace_back(outside);
  awaitTask(database_->customStatement(
      QStringLiteral(R"(UPDATE quiz_items SET answer_json = '{"correct":[7]}' WHERE id = ?)"), args));
  args.clear();
  args.emplace_back(twoOnSingle);
  awaitTask(database_->customStatement(
      QStringLiteral(R"(UPDATE quiz_items SET answer_json = '{"correct":[0,1]}' WHERE id = ?)"), args));
  // Seven remain: four of "alpha", which loses its newest, and three of "bravo", which loses its
  // oldest and its middle one. A refill from "charlie" would show up as extra ids.
  std::erase_if(expected, [&](qint64 id) { return id == noCorrect || id == outside || id == twoOnSingle; });
  EXPECT_EQ(idsInOrder(session(course, std::nullopt)), expected);
}

// Isolates the two ranking factors besides transcript weight: the share of wrong answers on a
// node, and how often an item has been tried.
TEST_F(QuizActionsTest, SessionRanksByWrongRateAndAttempts) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 root = addRoot(course);
  const qint64 wrong = addNode(course, QStringLiteral("wrong"), root);
  const qint64 untried = addNode(course, QStringLiteral("untried"), root);
  const qint64 right = addNode(course, QStringLiteral("right"), root);
  const qint64 mixed = addNode(course, QStringLiteral("mixed"), root);
  const qint64 bare = addNode(course, QStringLiteral("bare"), root);
  // This question is the newest of all and still has to come last, so creation time cannot outrank
  // the wrong rate.
  const qint64 rightItem = addItem(right, 3);
  addAttempt(rightItem, true);
  addAttempt(rightItem, true);
  const qint64 untriedItem = addItem(untried, 2);
  const qint64 wrongItem = addItem(wrong, 1);
  addAttempt(wrongItem, false);
  addAttempt(wrongItem, false);
  // One wrong answer in four, spread over two items of one node.
  const qint64 mixedFirst = addItem(mixed, 0);
  // Both questions of the mixed node share a creation time, so nothing but their attempts, three
  // against one, separates them.
  const qint64 mixedSecond = addItem(mixed, 0);
  addAttempt(mixedFirst, false);
  addAttempt(mixedFirst, true);
  addAttempt(mixedFirst, true);
  addAttempt(mixedSecond, true);

  const std::vector<qint64> nodes{wrong, untried, right, mixed, bare};
  const QMap<qint64, double> rates = awaitTask(actions()._nodeWrongRates(nodes));
  // The rate belongs to the node: mixed has 1 wrong of 4 across its two items, hence 0.25. Nodes
  // without answers get 0.5, whether they have questions (untried) or none (bare), which places
  // them between known and unknown material.
  EXPECT_EQ(rates, (QMap<qint64, double>{{wrong, 1.0}, {untried, 0.5}, {right, 0.0}, {mixed, 0.25}, {bare, 0.5}}));
  const std::vector<qint64> items{rightItem, untriedItem, wrongItem, mixedFirst, mixedSecond};
  // An item without attempts is missing from the map and has no zero entry, so readers of the map
  // need a default for it.
  EXPECT_EQ(awaitTask(actions()._itemAttemptCounts(items)),
            (QMap<qint64, int>{{rightItem, 2}, {wrongItem, 2}, {mixedFirst, 3}, {mixedSecond, 1}}));
  // An empty list of ids is a valid argument and gives an empty map.
  EXPECT_TRUE(awaitTask(actions()._itemAttemptCounts({})).isEmpty());

  // Equal weights (no transcript): 1.5, 1.0, 0.75 (the less tried item first), 0.5.
  EXPECT_EQ(idsInOrder(session(course, std::nullopt)),
            (std::vector<qint64>{wrongItem, untriedItem, mixedSecond, mixedFirst, rightItem}));
}

// Covers how a lecture leads to questions: the points its summary names are matched by title to
// nodes below the root, and those nodes bring their questions. The due filter then narrows the
// result.
TEST_F(QuizActionsTest, LectureScopesAndDueFilter) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 other = addCourse(QStringLiteral("Other"));
  const qint64 root = addRoot(course);
  const qint64 p1 = addNode(course, QStringLiteral("P1"), root);
  const qint64 p2 = addNode(course, QStringLiteral("P2"), root);
  const qint64 p3 = addNode(course, QStringLiteral("P3"), root);
  const qint64 p4 = addNode(course, QStringLiteral("P4"), root);  // named, but without questions
  // The counts 2, 3 and 1 differ on purpose for the sums below: the first lecture names P1 and P2
  // for 5 questions, the second P2 and P3 for 4.
  const std::vector<qint64> p1Items{addItem(p1, 0), addItem(p1, 1)};
  const std::vector<qint64> p2Items{addItem(p2, 2), addItem(p2, 3), addItem(p2, 4)};
  const std::vector<qint64> p3Items{addItem(p3, 5)};

  const qint64 first = addLecture(course, 10, summaryJson({"P1", "P2"}));
  // "unknown" matches no node and is ignored. "  P3 " comes from the manual list and matches only
  // once its spaces are trimmed.
  const qint64 second = addLecture(course, 20, summaryJson({"P2", "unknown"}, {"  P3 "}));
  const qint64 noSummary = addLecture(course, 30, std::nullopt);
  // A deleted lecture still appears in the map of named points but is not offered as a scope.
  const qint64 deleted = addLecture(course, 40, summaryJson({"P1"}), /*deleted=*/true);
  // Valid JSON with the wrong shape: `exam_points` is text and not a list, so the lecture names
  // nothing.
  const qint64 unreadable = addLecture(course, 50, QStringLiteral(R"({"exam_points":"P1"})"));
  const qint64 broken = addLecture(course, 60, QStringLiteral("{not json"));
  // Names a real point without questions, so it is in the map and yet missing from the scopes.
  const qint64 onlyBare = addLecture(course, 70, summaryJson({"P4"}));
  // A lecture of another course never counts here.
  addLecture(other, 80, summaryJson({"P1"}));

  // The lookup returns what the summaries name, regardless of whether a point has questions or its
  // lecture is deleted; quizScopes does that filtering.
  const QMap<qint64, QSet<qint64>> named = awaitTask(actions()._examNodeIdsByRecording(course));
  EXPECT_EQ(named,
            (QMap<qint64, QSet<qint64>>{{first, {p1, p2}}, {second, {p2, p3}}, {deleted, {p1}}, {onlyBare, {p4}}}));
  // Lectures that name nothing have no key at all, as opposed to a key with an empty set.
  EXPECT_FALSE(named.contains(unreadable));
  EXPECT_FALSE(named.contains(broken));
  EXPECT_FALSE(named.contains(noSummary));

  // Scopes: listed lectures with questions, newest first, a point named twice counted in both.
  std::vector<std::pair<qint64, int>> scopes;
  for (const QuizScope& scope : awaitTask(actions().quizScopes(course))) {
    scopes.emplace_back(scope.recording.id(), scope.questionCount);
  }
  // The second lecture comes first because it is newer (minute 20 against 10). The three questions
  // of P2 count in both, so the scopes add up to 9 although the course has 6 questions.
  EXPECT_EQ(scopes, (std::vector<std::pair<qint64, int>>{{second, 4}, {first, 5}}));

  // Both times lie at least a day from now, so the running time of the test cannot turn a future
  // point into a due one.
  const QDateTime future = QDateTime::currentDateTime().addDays(3);
  const QDateTime past = QDateTime::currentDateTime().addDays(-1);
  // The expected lists are sorted because they are compared with sortedIds.
  std::vector<qint64> all;
  for (const auto* items : {&p1Items, &p2Items, &p3Items}) all.insert(all.end(), items->begin(), items->end());
  std::sort(all.begin(), all.end());
  std::vector<qint64> p1AndP2(p1Items);
  p1AndP2.insert(p1AndP2.end(), p2Items.begin(), p2Items.end());
  std::sort(p1AndP2.begin(), p1AndP2.end());

  // `lectureIds` keeps null and the empty set apart, which the first and the fourth case rely on.
  struct Case {
    const char* name;
    std::optional<QSet<qint64>> lectureIds;
    bool dueOnly;
    QSet<qint64> duePoints;  // the other points get a due time in the future
    std::vector<qint64> expected;
  };
  // Two cases show how the filters combine. Both lectures together give 6 questions and not 9,
  // since P2 is shared. With P1 and P3 due, the first lecture gives just the questions of P1: P2
  // is not due, and P3 is not one of its points.
  const std::vector<Case> cases{
      {"whole course", std::nullopt, false, {}, all},
      {"two lectures sharing a point give it once", QSet<qint64>{first, second}, false, {}, all},
      {"one lecture", QSet<qint64>{first}, false, {}, p1AndP2},
      {"an empty set", QSet<qint64>{}, false, {}, {}},
      {"a lecture without summary", QSet<qint64>{noSummary}, false, {}, {}},
      {"an unreadable summary adds nothing", QSet<qint64>{unreadable, broken, first}, false, {}, p1AndP2},
      {"an unknown recording", QSet<qint64>{9999}, false, {}, {}},
      {"due only with every due time ahead", std::nullopt, true, {}, {}},
      {"due only keeps the due points", std::nullopt, true, {p3}, p3Items},
      {"due only within the lectures", QSet<qint64>{first}, true, {p1, p3}, p1Items},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // States from the previous case must go first, as setDue inserts new rows for the same nodes.
    awaitTask(database_->customStatement(QStringLiteral("DELETE FROM student_node_states")));
    // All four points get a row, because a missing state is not neutral: a point with a question
    // and no state already counts as due in courseDueCountProvider.
    for (const qint64 node : {p1, p2, p3, p4}) setDue(node, c.duePoints.contains(node) ? past : future);
    EXPECT_EQ(sortedIds(session(course, c.lectureIds, c.dueOnly)), c.expected);
  }
}

// Missing pieces lead to empty results and not to errors: first a course without a root, then one
// with a root but no lectures.
TEST_F(QuizActionsTest, WithoutRootOrLecturesNothingIsNamed) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  // A parentless node with another title is no root.
  const qint64 notRoot = addNode(course, QStringLiteral("Overview"), std::nullopt);
  addNode(course, QStringLiteral("P1"), notRoot);
  // The summary names P1 and a node with that title exists, so the missing root is what keeps the
  // two from being matched.
  const qint64 lecture = addLecture(course, 0, summaryJson({"P1"}));
  EXPECT_TRUE(awaitTask(actions()._examNodeIdsByRecording(course)).isEmpty());
  EXPECT_TRUE(awaitTask(actions().quizScopes(course)).empty());
  // The point has no questions either, so this checks that a lecture scope without a root ends
  // quietly.
  EXPECT_TRUE(session(course, QSet<qint64>{lecture}).empty());

  const qint64 lonely = addCourse(QStringLiteral("No lectures"));
  addRoot(lonely);
  EXPECT_TRUE(awaitTask(actions()._examNodeIdsByRecording(lonely)).isEmpty());
  EXPECT_TRUE(session(lonely, std::nullopt).empty());
}

// Follows one answer through everything it touches: the stored attempt, the learner state of the
// node, and the six providers that have to reload.
TEST_F(QuizActionsTest, RecordAttemptStoresItMovesTheLearnerAndInvalidatesInOrder) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 root = addRoot(course);
  const qint64 node = addNode(course, QStringLiteral("P1"), root);
  const qint64 itemId = addItem(node, 0);
  const QuizItem item = itemsOn(node).at(0);
  ASSERT_EQ(item.id(), itemId);

  // Names of the providers in the order in which they went back to loading.
  QStringList reloads;
  // Kept until the end of the test so that the listeners stay registered while attempts are
  // recorded.
  std::vector<rx::Subscription> subscriptions;
  // Generic because every provider delivers a different value type. `name` is copied into the
  // listener, which outlives this call, while `reloads` is shared by all of them.
  auto follow = [&](const auto& provider, const char* name) {
    subscriptions.push_back(container_->listen(provider, [&reloads, name](const auto& value) {
      if (value.isLoading()) reloads << QString::fromLatin1(name);
    }));
    // Waits for the first value, so that a later loading state means a reload and not the initial
    // load.
    awaitTask(container_->future(provider));
  };
  follow(courseQuizStatsProvider(course), "stats");
  follow(courseDueCountProvider(course), "due");
  follow(courseReadinessProvider(course), "readiness");
  follow(courseMasteryProvider(course), "mastery");
  follow(todayDueProvider, "todayDue");
  follow(todayReadinessProvider, "todayReadiness");
  // The new point is due before it has any state. The root is not counted, otherwise this would be
  // 2.
  EXPECT_EQ(awaitTask(container_->future(courseDueCountProvider(course))), 1);
  // Drops whatever the setup recorded, so the list compared below holds the reloads of one answer.
  reloads.clear();

  const QDateTime before = QDateTime::currentDateTime();
  awaitTask(actions().recordAttempt(course, true, item));
  // The comparison is exact: a missing provider, a second reload or a changed order of
  // invalidation fails it.
  EXPECT_EQ(reloads, (QStringList{"stats", "due", "readiness", "mastery", "todayDue", "todayReadiness"}));

  const std::vector<QuizAttempt> attempts = awaitTask(database_->quizAttempts().select());
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].quizItemId(), itemId);
  EXPECT_TRUE(attempts[0].isCorrect());
  // Allows a second of slack, so a stored time with less precision than `before` still passes.
  EXPECT_GE(attempts[0].answeredAt(), before.addMSecs(-1000));
  const StudentNodeStatesTable& states = database_->studentNodeStates();
  StudentNodeState state = awaitTask(states.getSingle(SelectQuery(states.nodeId.equals(node))));
  // One right answer takes a new point from nothing to a mastery of 0.25, a streak of 1 and an
  // interval of one day, which also moves the due time a day ahead.
  EXPECT_DOUBLE_EQ(state.mastery(), 0.25);
  EXPECT_EQ(state.streak(), 1);
  EXPECT_EQ(state.intervalDays(), 1);
  EXPECT_GE(state.dueAt(), before.addDays(1).addMSecs(-1000));

  // The providers deliver the new state.
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(course))), (CourseQuizStats{1, 1, 1}));
  // The count falls from 1 to 0 because the only point with a question is now due tomorrow.
  EXPECT_EQ(awaitTask(container_->future(courseDueCountProvider(course))), 0);
  // The course has a single practised point, so its mastery of 0.25 shows as 25 percent.
  EXPECT_EQ(awaitTask(container_->future(courseReadinessProvider(course))), 25);
  const QMap<qint64, StudentNodeState> mastery = awaitTask(container_->future(courseMasteryProvider(course)));
  // The root has no state and gets no entry.
  ASSERT_EQ(mastery.keys(), QList<qint64>{node});
  EXPECT_EQ(mastery.first(), state);
  // A course with nothing due stays in the map with 0.
  EXPECT_EQ(awaitTask(container_->future(todayDueProvider)), (QMap<qint64, int>{{course, 0}}));
  EXPECT_EQ(awaitTask(container_->future(todayReadinessProvider)), (QMap<qint64, int>{{course, 25}}));

  // A wrong answer takes mastery from 0.25 back to 0 and ends the streak; the interval stays at
  // one day.
  awaitTask(actions().recordAttempt(course, false, item));
  // `state` is a copy of the row as it was, so it has to be read again.
  state = awaitTask(states.getSingle(SelectQuery(states.nodeId.equals(node))));
  EXPECT_DOUBLE_EQ(state.mastery(), 0.0);
  EXPECT_EQ(state.streak(), 0);
  EXPECT_EQ(state.intervalDays(), 1);
  // Questions, answers, right answers: the second answer raises the middle number alone.
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(course))), (CourseQuizStats{1, 2, 1}));
}

// The three numbers are the questions of the course, the answers given to them, and the right ones
// among those. The status and level of a node make no difference.
TEST_F(QuizActionsTest, CourseQuizStatsCountsTheCoursesQuestionsAndAnswers) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 root = addRoot(course);
  const qint64 a = addNode(course, QStringLiteral("A"), root);
  const qint64 b = addNode(course, QStringLiteral("B"), root, QStringLiteral("suggested"));
  std::vector<qint64> items;
  // Four questions land on each node: 0, 3, 6 and 9 on the root, 1, 5, 7 and 11 on A, and 2, 4, 8
  // and 10 on B, which is merely suggested. A count that skipped the root or B would give 8 and
  // not 12.
  for (int i = 0; i < 12; ++i) items.push_back(addItem(i % 3 == 0 ? root : (i % 2 ? a : b), i));
  addAttempt(items[0], true);
  addAttempt(items[0], false);
  addAttempt(items[5], true);
  addAttempt(items[7], true);
  addAttempt(items[11], false);
  // Another course's questions and answers do not count.
  const qint64 other = addCourse(QStringLiteral("Other"));
  // Uses the title "A" again, so counting by title and not by course would mix the two.
  const qint64 otherNode = addNode(other, QStringLiteral("A"), std::nullopt);
  addAttempt(addItem(otherNode, 0), true);
  const qint64 empty = addCourse(QStringLiteral("Empty"));

  // Five answers, since item 0 was answered twice; three of them are right (items 0, 5 and 7).
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(course))), (CourseQuizStats{12, 5, 3}));
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(empty))), (CourseQuizStats{0, 0, 0}));
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(other))), (CourseQuizStats{1, 1, 1}));
}

// Walks through a first generation and then two calls that must not reach the model.
TEST_F(QuizActionsTest, GenerateAsksOnceAboutEachNewPoint) {
  answerEveryPoint();
  const qint64 course = addCourse(QStringLiteral("Biology"));
  // Counts returns to loading and is not reset after the first load, so the value checked below
  // covers everything since the listener was added.
  int statsReloads = 0;
  const rx::Subscription statsSubscription = container_->listen(
      courseQuizStatsProvider(course), [&statsReloads](const rx::AsyncValue<CourseQuizStats>& value) {
        if (value.isLoading()) ++statsReloads;
      });
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(course))), (CourseQuizStats{0, 0, 0}));

  // Trimming comes before removing blanks and repeats: " Mitosis " and "Mitosis\n" become one
  // point and "   " disappears, which leaves two points with one question each.
  EXPECT_EQ(generate(course, {" Mitosis ", "Meiosis", "   ", "Mitosis\n"}), 2);
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(pointsAsked(0), (QStringList{"Mitosis", "Meiosis"}));

  // Generation created the root itself, so there are three nodes with the root first.
  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].title(), kRoot);
  EXPECT_FALSE(nodes[0].parentId());
  EXPECT_EQ(nodes[0].status(), QStringLiteral("confirmed"));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(nodes[i].parentId(), std::optional<qint64>(nodes[0].id()));
    EXPECT_EQ(nodes[i].status(), QStringLiteral("confirmed"));
    // Generated points carry neither a domain nor a source segment.
    EXPECT_FALSE(nodes[i].domainId());
    EXPECT_FALSE(nodes[i].sourceSegmentId());
  }
  EXPECT_EQ(nodes[1].title(), QStringLiteral("Mitosis"));
  EXPECT_EQ(nodes[2].title(), QStringLiteral("Meiosis"));
  const std::vector<QuizItem> mitosis = itemsOn(nodes[1].id());
  ASSERT_EQ(mitosis.size(), 1u);
  EXPECT_EQ(mitosis[0].type(), QStringLiteral("single"));
  EXPECT_EQ(mitosis[0].question(), QStringLiteral("Q0.0"));
  // Reads the stored row back through the session's parser, which shows that what generation
  // writes is accepted as an answerable question.
  const std::optional<QuizQuestion> stored = QuizActions::_parseItem(mitosis[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->options, (QStringList{"yes", "no", "maybe"}));
  EXPECT_EQ(stored->correct, QSet<int>{0});
  EXPECT_EQ(stored->explanation, QStringLiteral("because"));
  // The statistics follow the new questions; the new points are due at once.
  EXPECT_EQ(statsReloads, 1);
  EXPECT_EQ(awaitTask(container_->future(courseQuizStatsProvider(course))), (CourseQuizStats{2, 0, 0}));
  EXPECT_EQ(awaitTask(container_->future(courseDueCountProvider(course))), 2);

  // Every point has its question: no request.
  EXPECT_EQ(generate(course, {"Meiosis", "Mitosis"}), 0);
  // Still the one request from before: points that already have a question are filtered out ahead
  // of the model call.
  EXPECT_EQ(server_.requests().size(), 1);
  // Nothing left after trimming: nothing asked, nothing read.
  EXPECT_EQ(generate(course, {" ", ""}), 0);
  EXPECT_EQ(server_.requests().size(), 1);
  // The repeated calls added no nodes either.
  EXPECT_EQ(nodesOf(course).size(), 3u);
}

// One call handles at most twelve points that lack questions, so a longer list takes several calls
// with the same arguments.
TEST_F(QuizActionsTest, GenerateAsksAboutTwelveAtATimeAndFillsPointsWithoutQuestions) {
  answerEveryPoint();
  const qint64 course = addCourse(QStringLiteral("Biology"));
  // An existing root with a point that has no question yet: both are reused.
  const qint64 root = addRoot(course);
  // Sits in the middle of the first batch, so reusing it must not disturb the order of the points
  // asked.
  const qint64 existing = addNode(course, QStringLiteral("P3"), root);
  QStringList points;
  for (int i = 1; i <= 15; ++i) points << QStringLiteral("P%1").arg(i);

  // Twelve of the fifteen points go out in a single request; the other three are left for the next
  // call and are not an error.
  EXPECT_EQ(generate(course, points), 12);
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(pointsAsked(0), points.mid(0, 12));
  // The question hangs on the node that was there already.
  EXPECT_EQ(itemsOn(existing).size(), 1u);

  // The first twelve now have questions and are skipped, which leaves P13 to P15. pointsAsked also
  // checks that their numbers start at 0 again.
  EXPECT_EQ(generate(course, points), 3);
  ASSERT_EQ(server_.requests().size(), 2);
  EXPECT_EQ(pointsAsked(1), points.mid(12));
  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  // A second node for P3 would make this 17.
  EXPECT_EQ(nodes.size(), 16u);  // the root and one node per point
  EXPECT_EQ(rowCount(*database_, QStringLiteral("quiz_items")), 15);
}

// Checks two failures, an unusable reply and a refused write, and then that neither stands in the
// way of a later success.
TEST_F(QuizActionsTest, GenerateFailuresLeaveOnlyTheRoot) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  // The model's reply holds no usable question.
  server_.enqueue(modelReply(ordered_json{{"items", ordered_json::array({{{"point_index", 5}, {"question", "?"}}})}}));
  // Reached without an exception, generate runs on to ADD_FAILURE, which keeps a silent success
  // from passing the test.
  try {
    generate(course, {"Mitosis", "Meiosis"});
    ADD_FAILURE() << "generation succeeded";
  } catch (const AiChatException& error) {
    EXPECT_EQ(error.message(), l10n::tr().aiNoExamQuiz());
  }
  // The root outlives the failure, while no point is left behind without a question.
  std::vector<KnowledgeNode> nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].title(), kRoot);
  EXPECT_EQ(rowCount(*database_, QStringLiteral("quiz_items")), 0);

  // A write that fails half-way through the questions takes the points written before it back with it.
  answerEveryPoint();
  // Refuses the question about the second point, so the first point and its question have been
  // handled by the time the write fails.
  awaitTask(database_->customStatement(
      QStringLiteral("CREATE TRIGGER refuse_second BEFORE INSERT ON quiz_items WHEN NEW.question = 'Q1.0' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  EXPECT_ANY_THROW(generate(course, {"Mitosis", "Meiosis"}));
  // The second request did go out, so the failure came from writing and not from the model.
  EXPECT_EQ(server_.requests().size(), 2);
  // Mitosis is gone along with its question: the points and questions of one generation are stored
  // together or not at all.
  nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].title(), kRoot);
  EXPECT_EQ(rowCount(*database_, QStringLiteral("quiz_items")), 0);

  // Once writing works again, the same root takes the points.
  awaitTask(database_->customStatement(QStringLiteral("DROP TRIGGER refuse_second")));
  EXPECT_EQ(generate(course, {"Mitosis", "Meiosis"}), 2);
  nodes = nodesOf(course);
  // One root and two points; a new root for each attempt would make this larger.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].parentId(), std::optional<qint64>(nodes[0].id()));
}

// Two generations for one course must run one after the other, or both would find no questions and
// write the root and the points twice.
TEST_F(QuizActionsTest, OverlappingGenerationsWriteOneRootAndOneNodePerPoint) {
  answerEveryPoint();
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 otherCourse = addCourse(QStringLiteral("Chemistry"));
  const QStringList points{"Mitosis", "Meiosis"};
  // A QCoro task starts running when it is called, so all three are under way before the first
  // wait.
  QCoro::Task<int> first = actions().generateFromExamPoints(course, QStringLiteral("Biology"), points);
  QCoro::Task<int> second = actions().generateFromExamPoints(course, QStringLiteral("Biology"), points);
  // Another course does not wait for this one.
  QCoro::Task<int> third = actions().generateFromExamPoints(otherCourse, QStringLiteral("Chemistry"), points);
  // The other course is awaited first, while the two for Biology are still pending.
  const int thirdCount = awaitTask(std::move(third));
  const int firstCount = awaitTask(std::move(first));
  const int secondCount = awaitTask(std::move(second));

  EXPECT_EQ(firstCount, 2);
  EXPECT_EQ(secondCount, 0);  // it saw the first one's questions
  EXPECT_EQ(thirdCount, 2);
  // One request per course: the second Biology call found the questions of the first and asked
  // nothing.
  EXPECT_EQ(server_.requests().size(), 2);
  // Exactly one root and one node per point, in the order asked.
  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].title(), kRoot);
  EXPECT_EQ(nodes[1].title(), QStringLiteral("Mitosis"));
  EXPECT_EQ(nodes[2].title(), QStringLiteral("Meiosis"));
  EXPECT_EQ(itemsOn(nodes[1].id()).size(), 1u);
  EXPECT_EQ(nodesOf(otherCourse).size(), 3u);
}

// Two questions about the same point must share its node and keep the order of the reply.
TEST_F(QuizActionsTest, SeveralQuestionsForOnePointHangOnOneNode) {
  answerEveryPoint(/*perPoint=*/2);
  const qint64 course = addCourse(QStringLiteral("Biology"));
  // The result counts questions, so one point gives 2.
  EXPECT_EQ(generate(course, {"Mitosis"}), 2);
  const std::vector<KnowledgeNode> nodes = nodesOf(course);
  // The root and a single node for the point.
  ASSERT_EQ(nodes.size(), 2u);
  const std::vector<QuizItem> items = itemsOn(nodes[1].id());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].question(), QStringLiteral("Q0.0"));
  EXPECT_EQ(items[1].question(), QStringLiteral("Q0.1"));
  // The scripted model marks position n % 3 as right, so the second question (n = 1) must come
  // back with 1. That shows the answers were not mixed up between the two.
  EXPECT_EQ(QuizActions::_parseItem(items[1])->correct, QSet<int>{1});
}

}  // namespace
