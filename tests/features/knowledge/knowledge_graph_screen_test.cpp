// The knowledge map screen opened through the router in the application's root view, in English,
// Arabic (mirrored) and Traditional Chinese, with real mouse and key input: the seeded map (teacher card,
// centre, an accepted and a suggested subtopic, a point's mastery, "to review" and a suggested point),
// the empty map, the app-bar buttons with their progress circles, the lecture chooser sheet through the
// real dialog host, and markup in data shown as text. Screenshots go to build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "l10n/l10n.h"
#include "models/knowledge_providers.h"
#include "models/quiz_actions.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_task_providers.h"
#include "services/net/http_client.h"

#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/loopback_ai_completion.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include <functional>

#include <nlohmann/json.hpp>

using test_support::ActiveWindow;
using test_support::awaitTask;
using test_support::clickItem;
using test_support::FakeHttpServer;
using test_support::find;
using test_support::LoopbackAiCompletion;
using test_support::ScreenHarness;
using test_support::scrollFlickable;
using test_support::scrollRange;
using test_support::ScriptedResponse;
using test_support::settle;
using test_support::shown;
using test_support::waitFor;
using test_support::waitForFrame;
using test_support::waitUntil;

namespace {

QDateTime atMinute(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// The rows of one course's map.
struct SeededMap {
  qint64 course = 0;
  qint64 lecture = 0;
  qint64 accepted = 0;
  qint64 proposed = 0;
  qint64 mastered = 0;
  qint64 pending = 0;
  qint64 suggestedLeaf = 0;
  qint64 timedLeaf = 0;
};

class Seeder {
 public:
  explicit Seeder(AppDatabase& database) : db_(database) {}

  qint64 course(const QString& name) { return awaitTask(db_.courses().insert(CoursesCompanion::insert(1, name, atMinute(0)))); }
  qint64 lecture(qint64 courseId, const QString& title, int minutes) {
    const qint64 id = awaitTask(
        db_.recordings().insert(RecordingsCompanion::insert(1, 1, title, QStringLiteral("lecture"), atMinute(minutes))));
    awaitTask(db_.lectureCourses().insert(LectureCoursesCompanion::insert(id, courseId)));
    return id;
  }
  qint64 segment(qint64 recordingId, qint64 startMs, const QString& text) {
    return awaitTask(db_.transcriptSegments().insert(TranscriptSegmentsCompanion::insert(recordingId, startMs, text)));
  }
  qint64 node(qint64 courseId, const QString& title, std::optional<qint64> parent, const QString& status,
              std::optional<qint64> segment = std::nullopt, std::optional<qint64> ms = std::nullopt) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = parent;
    options.status = status;
    options.sourceSegmentId = segment;
    options.sourceMs = ms;
    return awaitTask(db_.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, options)));
  }
  void mastery(qint64 nodeId, double value) {
    StudentNodeStatesCompanion::InsertOptions options;
    options.mastery = value;
    awaitTask(db_.studentNodeStates().insert(StudentNodeStatesCompanion::insert(nodeId, atMinute(100), atMinute(0), options)));
  }
  void insight(qint64 courseId, const nlohmann::ordered_json& json) {
    awaitTask(db_.professorInsights().insert(
        ProfessorInsightsCompanion::insert(courseId, QString::fromStdString(json.dump()), atMinute(0))));
  }

 private:
  AppDatabase& db_;
};

SeededMap seedMap(AppDatabase& database) {
  Seeder seed(database);
  SeededMap map;
  map.course = seed.course(QStringLiteral("Cell Biology"));
  map.lecture = seed.lecture(map.course, QStringLiteral("Week 3: Membranes"), 0);
  const qint64 segment = seed.segment(map.lecture, 65000, QStringLiteral("Lipids form a bilayer."));
  const qint64 root = seed.node(map.course, QStringLiteral("The cell"), std::nullopt, QStringLiteral("confirmed"));
  map.accepted = seed.node(map.course, QStringLiteral("Membranes and transport"), root, QStringLiteral("confirmed"));
  map.mastered = seed.node(map.course, QStringLiteral("Lipid bilayer"), map.accepted, QStringLiteral("linked"), segment, 65000);
  map.pending = seed.node(map.course, QStringLiteral("Ion pumps"), map.accepted, QStringLiteral("confirmed"));
  map.suggestedLeaf =
      seed.node(map.course, QStringLiteral("Aquaporins"), map.accepted, QStringLiteral("suggested"), segment, 65000);
  map.proposed = seed.node(map.course, QStringLiteral("The nucleus"), root, QStringLiteral("suggested"));
  map.timedLeaf = seed.node(map.course, QStringLiteral("Nuclear pores"), map.proposed, QStringLiteral("suggested"),
                            std::nullopt, 754000);
  seed.mastery(map.mastered, 0.625);
  seed.insight(map.course,
               {{"stats",
                 {{"lectureCount", 5},
                  {"crossLectureTerms",
                   {"membrane", "osmosis", "diffusion", "ATP", "gradient", "channel", "receptor", "vesicle", "extra"}}}},
                {"suggestions", {"Expect a question on active versus passive transport.",
                                 "The lecturer repeated the sodium-potassium pump in three classes."}}});
  return map;
}

class KnowledgeGraphScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // Opens the map of the course through the router, as a link to it would.
  static QQuickItem* openMap(ScreenHarness& screen, qint64 courseId) {
    QQuickItem* root = screen.showRootView();
    if (root == nullptr) return nullptr;
    screen.container().read(appRouterProvider)->go(routes::knowledgeMap(courseId));
    return waitFor(screen, QStringLiteral("page_KnowledgeGraphPage"));
  }
  // Whether the item lies inside the window and overlaps none of `others`.
  static bool inWindowApart(ScreenHarness& screen, QQuickItem* item, const std::vector<QQuickItem*>& others) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!QRectF(0, 0, screen.window().width(), screen.window().height()).contains(box)) return false;
    for (QQuickItem* other : others) {
      if (other != item && box.intersects(other->mapRectToScene(QRectF(0, 0, other->width(), other->height())))) {
        return false;
      }
    }
    return true;
  }
};

TEST_P(KnowledgeGraphScreenTest, TheSeededMapWithItsChipsAndButtons) {
  ScreenHarness screen(language());
  const SeededMap map = seedMap(*screen.database());
  ASSERT_NE(openMap(screen, map.course), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("leafChip_%1").arg(map.mastered)), nullptr);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* card = find(screen, QStringLiteral("professorInsightCard"));
    return card != nullptr && card->height() > 120;
  }));
  settle(std::chrono::milliseconds(400));
  screen.screenshot(QStringLiteral("knowledge-map"));
  // A narrow window: the chips wrap and the suggested point's buttons stay apart and inside.
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("knowledge-map-800x600"));

  QQuickItem* generate = find(screen, QStringLiteral("knowledgeGenerate"));
  QQuickItem* analyze = find(screen, QStringLiteral("knowledgeAnalyze"));
  ASSERT_NE(generate, nullptr);
  ASSERT_NE(analyze, nullptr);
  EXPECT_TRUE(generate->isEnabled());
  EXPECT_TRUE(analyze->isEnabled());
  // Only the suggested subtopic and point carry a check and a cross.
  EXPECT_FALSE(shown(find(screen, QStringLiteral("subtopicConfirm_%1").arg(map.accepted))));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("subtopicConfirm_%1").arg(map.proposed))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("leafConfirm_%1").arg(map.mastered))));
  QQuickItem* leafConfirm = find(screen, QStringLiteral("leafConfirm_%1").arg(map.suggestedLeaf));
  QQuickItem* leafDelete = find(screen, QStringLiteral("leafDelete_%1").arg(map.suggestedLeaf));
  ASSERT_TRUE(leafConfirm->isVisible() && leafDelete->isVisible());
  EXPECT_TRUE(inWindowApart(screen, leafConfirm, {leafDelete}));
  EXPECT_TRUE(inWindowApart(screen, generate, {analyze}));

  // A tap on a point with a source opens its lecture at its time; Enter on a focused chip does the same.
  // (Items are looked up again before each use: a change of the map rebuilds its cards.)
  const QString masteredName = QStringLiteral("leafChip_%1").arg(map.mastered);
  clickItem(screen.window(), find(screen, masteredName));
  ASSERT_TRUE(waitUntil([&] { return !screen.nav().calls().isEmpty(); }));
  const QString expected = QStringLiteral("push /lectures/%1?seekMs=65000").arg(map.lecture);
  EXPECT_EQ(screen.nav().calls(), QStringList{expected});
  find(screen, masteredName)->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return screen.nav().calls().size() == 2; }));
  EXPECT_EQ(screen.nav().calls().at(1), expected);
  // Tab moves on to the next chip.
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(find(screen, QStringLiteral("leafChip_%1").arg(map.pending))->hasActiveFocus());

  // The suggested point's check accepts it; the suggested subtopic's cross deletes it with its point.
  clickItem(screen.window(), find(screen, QStringLiteral("leafConfirm_%1").arg(map.suggestedLeaf)));
  ASSERT_TRUE(waitUntil([&] {
    return find(screen, QStringLiteral("leafChip_%1").arg(map.suggestedLeaf)) != nullptr &&
           !shown(find(screen, QStringLiteral("leafConfirm_%1").arg(map.suggestedLeaf)));
  }));
  clickItem(screen.window(), find(screen, QStringLiteral("subtopicDelete_%1").arg(map.proposed)));
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("subtopicCard_%1").arg(map.proposed)) == nullptr; }));
  ASSERT_TRUE(waitUntil([&] {
    return find(screen, QStringLiteral("leafChip_%1").arg(map.suggestedLeaf)) != nullptr &&
           !shown(find(screen, QStringLiteral("leafConfirm_%1").arg(map.suggestedLeaf)));
  }));
  const std::vector<KnowledgeNode> nodes =
      awaitTask(screen.container().future(courseNodesProvider(map.course)));
  EXPECT_EQ(nodes.size(), 5u);
  for (const KnowledgeNode& node : nodes) {
    if (node.id() == map.suggestedLeaf) {
      EXPECT_EQ(node.status(), QStringLiteral("linked"));
    }
  }
}

// A map longer than several screens: the list builds only the cards near the screen, and Tab still walks
// every point in turn, each scrolled into view when it takes the keyboard.
TEST_P(KnowledgeGraphScreenTest, TabWalksEveryPointOfALongMapInView) {
  ScreenHarness screen(language());
  Seeder seed(*screen.database());
  const qint64 course = seed.course(QStringLiteral("Physics"));
  const qint64 root = seed.node(course, QStringLiteral("Physics"), std::nullopt, QStringLiteral("confirmed"));
  QStringList points;
  for (int i = 0; i < 20; ++i) {
    const qint64 subtopic =
        seed.node(course, QStringLiteral("Subtopic %1").arg(i), root, QStringLiteral("confirmed"));
    for (int j = 0; j < 3; ++j) {
      const qint64 point = seed.node(course, QStringLiteral("Point %1.%2").arg(i).arg(j), subtopic, QStringLiteral("confirmed"));
      points << QStringLiteral("leafChip_%1").arg(point);
    }
  }
  ASSERT_NE(openMap(screen, course), nullptr);
  QQuickItem* first = waitFor(screen, points.first());
  ASSERT_NE(first, nullptr);
  // Not every card is built at once.
  EXPECT_EQ(find(screen, points.last()), nullptr);
  QQuickItem* list = find(screen, QStringLiteral("knowledgeMap"));
  ASSERT_NE(list, nullptr);
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  first->forceActiveFocus(Qt::TabFocusReason);

  QStringList reached{points.first()};
  for (int i = 1; i < points.size(); ++i) {
    QTest::keyClick(&screen.window(), Qt::Key_Tab);
    QQuickItem* focused = screen.window().activeFocusItem();
    ASSERT_NE(focused, nullptr);
    reached << focused->objectName();
    if (focused->objectName() != points.at(i)) break;
    waitForFrame(screen.window());
    const QRectF box = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    EXPECT_TRUE(view.contains(box)) << focused->objectName().toStdString();
  }
  EXPECT_EQ(reached, points);
}

// A course whose first node is its exam-points root (exam points were stored before any map): the centre
// is headed with the interface language's name for the exam points, not the root's stored title, which
// stays as it is; an exam point titled like the root keeps its own title.
TEST_P(KnowledgeGraphScreenTest, TheExamPointsRootIsHeadedInTheInterfaceLanguage) {
  ScreenHarness screen(language());
  Seeder seed(*screen.database());
  const qint64 course = seed.course(QStringLiteral("Statistics"));
  const qint64 root = seed.node(course, QuizActions::kExamPointsRootTitle, std::nullopt, QStringLiteral("confirmed"));
  const qint64 point = seed.node(course, QuizActions::kExamPointsRootTitle, root, QStringLiteral("confirmed"));
  seed.node(course, QStringLiteral("Variance of a sum"), point, QStringLiteral("confirmed"));
  ASSERT_NE(openMap(screen, course), nullptr);
  QQuickItem* centre = waitFor(screen, QStringLiteral("centreCard"));
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(waitUntil([&] { return centre->isVisible(); }));
  ASSERT_NE(waitFor(screen, QStringLiteral("subtopicCard_%1").arg(point)), nullptr);
  EXPECT_EQ(centre->property("title").toString(), l10n::tr().sectionExam());
  EXPECT_EQ(find(screen, QStringLiteral("subtopicCard_%1").arg(point))->property("title").toString(),
            QuizActions::kExamPointsRootTitle);
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("knowledge-map-exam-points"));
  const std::vector<KnowledgeNode> nodes = awaitTask(screen.container().future(courseNodesProvider(course)));
  ASSERT_FALSE(nodes.empty());
  for (const KnowledgeNode& node : nodes) {
    if (node.id() == root) EXPECT_EQ(node.title(), QuizActions::kExamPointsRootTitle);
  }
}

// The map opens at its top, the teacher card's title in view, also once the card has filled in; and when
// the teacher statistics have run (no AI key: local statistics only) and the card has grown, its title
// is still in view.
TEST_P(KnowledgeGraphScreenTest, TheMapStaysAtItsTopAsTheTeacherCardGrows) {
  ScreenHarness screen(language());
  screen.container().read(preferenceStoreProvider)->setBool(QLatin1String(preference_keys::kConsentLlmTranscript), true);
  Seeder seed(*screen.database());
  const qint64 course = seed.course(QStringLiteral("Cell Biology"));
  for (int i = 0; i < 3; ++i) {
    const qint64 lecture = seed.lecture(course, QStringLiteral("Week %1").arg(i + 1), i * 60);
    seed.segment(lecture, 0, QStringLiteral("The membrane gradient drives osmosis; the membrane pump keeps the gradient."));
  }
  const qint64 root = seed.node(course, QStringLiteral("The cell"), std::nullopt, QStringLiteral("confirmed"));
  for (int i = 0; i < 12; ++i) {
    const qint64 subtopic = seed.node(course, QStringLiteral("Subtopic %1").arg(i), root, QStringLiteral("confirmed"));
    seed.node(course, QStringLiteral("Point %1").arg(i), subtopic, QStringLiteral("confirmed"));
  }
  ASSERT_NE(openMap(screen, course), nullptr);
  QQuickItem* list = waitFor(screen, QStringLiteral("knowledgeMap"));
  QQuickItem* card = waitFor(screen, QStringLiteral("professorInsightCard"));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(card, nullptr);
  // The card's top lies at the list's top margin (16), nothing of it above.
  const auto cardTopInList = [&] { return card->mapToItem(list, QPointF(0, 0)).y(); };
  settle(std::chrono::milliseconds(600));
  EXPECT_NEAR(cardTopInList(), 16, 0.5);
  EXPECT_TRUE(list->property("atYBeginning").toBool());
  const qreal before = card->height();

  QQuickItem* analyze = find(screen, QStringLiteral("knowledgeAnalyze"));
  ASSERT_TRUE(waitUntil([&] { return analyze->isEnabled(); }));
  clickItem(screen.window(), analyze);
  ASSERT_TRUE(waitUntil([&] { return card->property("hasInsight").toBool(); }));
  settle(std::chrono::milliseconds(600));
  EXPECT_GT(card->height(), before);
  EXPECT_NEAR(cardTopInList(), 16, 0.5);
  screen.screenshot(QStringLiteral("knowledge-map-statistics"));

  // Scrolled down by the student, the list stays where it was put.
  scrollFlickable(screen.window(), list, scrollRange(list).first + 200);
  settle();
  EXPECT_NEAR(cardTopInList(), 16 - 200, 0.5);
}

TEST_P(KnowledgeGraphScreenTest, TheEmptyMap) {
  ScreenHarness screen(language());
  const qint64 course = Seeder(*screen.database()).course(QStringLiteral("Organic Chemistry"));
  ASSERT_NE(openMap(screen, course), nullptr);
  QQuickItem* empty = waitFor(screen, QStringLiteral("knowledgeEmpty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(find(screen, QStringLiteral("professorInsightCard"))->isVisible() &&
               find(screen, QStringLiteral("knowledgeMap"))->isVisible());
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("knowledge-map-empty"));

  // No lecture yet: the generate button says so and opens no sheet.
  clickItem(screen.window(), find(screen, QStringLiteral("knowledgeGenerate")));
  ASSERT_TRUE(waitUntil([&] { return !screen.snacks().shown().isEmpty(); }));
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().courseHasNoLectures()});
  EXPECT_TRUE(screen.dialogs().viewsShown().isEmpty());
}

TEST_P(KnowledgeGraphScreenTest, AnUnknownCourseHasTheDefaultTitleAndNoButtons) {
  ScreenHarness screen(language());
  ASSERT_NE(openMap(screen, 4242), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("knowledgeEmpty")), nullptr);
  EXPECT_FALSE(find(screen, QStringLiteral("knowledgeGenerate"))->isEnabled());
  EXPECT_FALSE(find(screen, QStringLiteral("knowledgeAnalyze"))->isEnabled());
  // Back leaves the map.
  clickItem(screen.window(), find(screen, QStringLiteral("appBarBack")));
  ASSERT_TRUE(waitUntil([&] { return screen.nav().calls() == QStringList{QStringLiteral("pop")}; }));
}

// The generate button through the real dialog host: the chooser sheet lists the lectures, Escape closes
// it without an answer; chosen with the keyboard, the flow goes on to the model, and the button shows its
// progress circle until the model has answered.
TEST_P(KnowledgeGraphScreenTest, TheLectureChooserAndTheBusyButton) {
  FakeHttpServer server;
  ASSERT_TRUE(server.listen());
  const std::shared_ptr<QNetworkAccessManager> http(createHttpClient());
  const auto completion = std::make_shared<LoopbackAiCompletion>(http, server.url(QString()));
  ScreenHarness screen(language(), {aiCompletionProvider.overrideWithValue(std::shared_ptr<AiCompletion>(completion))},
                       ScreenHarness::Ports::real);
  screen.container().read(preferenceStoreProvider)->setBool(QLatin1String(preference_keys::kConsentLlmTranscript), true);
  Seeder seed(*screen.database());
  const qint64 course = seed.course(QStringLiteral("Genetics"));
  const qint64 older = seed.lecture(course, QStringLiteral("Week 1: Mendel"), 0);
  const qint64 newer = seed.lecture(course, QStringLiteral("Week 2: Linkage and crossing over"), 10);
  seed.segment(newer, 0, QStringLiteral("Genes on one chromosome are linked."));
  nlohmann::ordered_json content = {{"center", "Genetics"},
                                    {"subtopics", {{{"title", "Linkage"}, {"children", {{{"title", "Crossing over"}}}}}}}};
  const nlohmann::ordered_json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
  ScriptedResponse reply = ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  reply.delay = std::chrono::milliseconds(800);
  server.enqueue(reply);
  ASSERT_NE(openMap(screen, course), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("knowledgeEmpty")), nullptr);
  QQuickItem* generate = find(screen, QStringLiteral("knowledgeGenerate"));
  ASSERT_TRUE(waitUntil([&] { return generate->isEnabled(); }));

  clickItem(screen.window(), generate);
  QQuickItem* first = waitFor(screen, QStringLiteral("lectureChoice_%1").arg(newer));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("lectureChoice_%1").arg(older)), nullptr);
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("knowledge-lecture-chooser"));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* row = find(screen, QStringLiteral("lectureChoice_%1").arg(newer));
    return row == nullptr || !row->isVisible();
  }));
  settle(std::chrono::milliseconds(200));
  EXPECT_TRUE(server.requests().isEmpty());

  clickItem(screen.window(), generate);
  first = waitFor(screen, QStringLiteral("lectureChoice_%1").arg(newer));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); }));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  QQuickItem* busy = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    busy = find(screen, QStringLiteral("knowledgeGenerateBusy"));
    return busy != nullptr && busy->isVisible();
  }));
  EXPECT_FALSE(generate->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !busy->isVisible(); }));
  EXPECT_TRUE(generate->isEnabled());
  EXPECT_EQ(server.requests().size(), 1);
  ASSERT_NE(waitFor(screen, QStringLiteral("centreCard")), nullptr);
}

// Text from the database, a model or a peer that looks like markup is shown as it is: nothing is fetched.
TEST_P(KnowledgeGraphScreenTest, MarkupInDataIsShownAsText) {
  FakeHttpServer listener;
  ASSERT_TRUE(listener.listen());
  const QString markup = QStringLiteral("<img src=http://127.0.0.1:%1/x>").arg(listener.port());
  ScreenHarness screen(language());
  Seeder seed(*screen.database());
  const qint64 course = seed.course(markup);
  const qint64 root = seed.node(course, markup, std::nullopt, QStringLiteral("confirmed"));
  const qint64 subtopic = seed.node(course, markup, root, QStringLiteral("suggested"));
  const qint64 leaf = seed.node(course, markup, subtopic, QStringLiteral("confirmed"));
  seed.insight(course, {{"stats", {{"lectureCount", 1}, {"crossLectureTerms", {markup.toStdString()}}}},
                        {"suggestions", {markup.toStdString()}}});
  ASSERT_NE(openMap(screen, course), nullptr);
  ASSERT_NE(waitFor(screen, QStringLiteral("leafChip_%1").arg(leaf)), nullptr);
  settle(std::chrono::milliseconds(600));
  EXPECT_TRUE(listener.requests().isEmpty());

  // The course name, the centre, the subtopic, the point and the term each show the text itself, plainly.
  int shown = 0;
  QQuickItem* top = screen.window().contentItem();
  const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    if (item->isVisible() && item->property("text").toString() == markup) {
      ++shown;
      EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText)) << item->metaObject()->className();
    }
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(top);
  EXPECT_GE(shown, 5);
}

const auto kLanguageName = [](const auto& info) {
  return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
};

INSTANTIATE_TEST_SUITE_P(Languages, KnowledgeGraphScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);

}  // namespace
