// The screens read their data on the database worker: the Today and Classes tabs, the lecture page with
// its timeline, the knowledge map and the review tab, each shown in the real root view over a real
// database, load their rows through statements that ran on the worker's thread, and the connection's
// thread check refused none (a statement sent from the UI thread would be refused and counted).

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "data/sqlite_connection.h"

#include "support/await.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include <functional>

using test_support::awaitTask;
using test_support::findInScene;
using test_support::ScreenHarness;
using test_support::waitUntil;

namespace {

// Ids handed from the seeding to the test, which builds routes and item names from them. Zero
// means not set yet: the seeding relies on that to tell whether the subtopic's id has been taken.
struct Data {
  qint64 courseId = 0;
  qint64 lectureId = 0;
  qint64 subtopicId = 0;
};

// A course with a lecture (segments and a summary), a knowledge map of a root and one subtopic with a
// point, and a question answered once.
Data seedThreadData(ScreenHarness& screen) {
  AppDatabase& database = *screen.database();
  // Waits until the database is initialised, so the default workspace and the inserts below find
  // it ready.
  awaitTask(screen.container().future(databaseInitProvider));
  const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
  const QDateTime created = QDateTime::fromSecsSinceEpoch(1'760'000'000);
  Data data;
  data.courseId = awaitTask(database.courses().insert(CoursesCompanion::insert(workspace.id(), QStringLiteral("Physics"), created)));
  data.lectureId = awaitTask(database.recordings().insert(
      RecordingsCompanion::insert(workspace.id(), 1, QStringLiteral("Heat engines"), QStringLiteral("lecture"), created)));
  awaitTask(database.lectureCourses().insert(LectureCoursesCompanion::insert(data.lectureId, data.courseId)));
  for (int i = 0; i < 3; ++i) {
    awaitTask(database.transcriptSegments().insert(
        TranscriptSegmentsCompanion::insert(data.lectureId, i * 4000, QStringLiteral("Segment %1.").arg(i))));
  }
  awaitTask(database.lectureSummaries().insert(
      LectureSummariesCompanion::insert(data.lectureId, QStringLiteral(R"({"overview":"Engines"})"), created)));
  // Shared by all three nodes. The root is inserted with it as it stands, so it has no parent id;
  // the loop below adds one to a copy.
  KnowledgeNodesCompanion::InsertOptions confirmed;
  confirmed.status = QStringLiteral("confirmed");
  qint64 parent = awaitTask(database.knowledgeNodes().insert(
      KnowledgeNodesCompanion::insert(data.courseId, QStringLiteral("Thermodynamics"), confirmed)));
  // Each pass hangs its node under the one before, because parent is overwritten with the new id:
  // Thermodynamics, then Cycles under it, then Carnot efficiency under Cycles. After the loop
  // parent is the deepest node, the point that the question below belongs to.
  for (const QString& title : {QStringLiteral("Cycles"), QStringLiteral("Carnot efficiency")}) {
    KnowledgeNodesCompanion::InsertOptions options = confirmed;
    options.parentId = std::optional<qint64>(parent);
    parent = awaitTask(database.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(data.courseId, title, options)));
    // Holds on the first pass only, so the id kept is that of Cycles; SQLite numbers rows from 1,
    // so a real id is not taken for unset.
    if (data.subtopicId == 0) data.subtopicId = parent;
  }
  QuizItemsCompanion::InsertOptions question;
  question.optionsJson = QStringLiteral(R"(["Heat","Work"])");
  // The index counts from zero, so 1 marks "Work" as right.
  question.answerJson = QStringLiteral(R"({"correct":[1],"explanation":""})");
  const qint64 item = awaitTask(database.quizItems().insert(
      QuizItemsCompanion::insert(parent, QStringLiteral("single"), QStringLiteral("Which one?"), created, question)));
  awaitTask(database.quizAttempts().insert(QuizAttemptsCompanion::insert(item, true, created)));
  return data;
}

// Looks the list up afresh on each call and takes a missing one as not shown yet, so it can be
// polled while a page is still being built. The count keeps a visible but empty list from passing.
bool listShowsRows(QQuickWindow& window, const QString& name) {
  QQuickItem* list = findInScene(window, name);
  return list != nullptr && list->isVisible() && list->property("count").toInt() > 0;
}

// Enough for items whose name carries a row's id, as their presence already shows that the row was
// loaded.
bool itemShown(QQuickWindow& window, const QString& name) {
  QQuickItem* item = findInScene(window, name);
  return item != nullptr && item->isVisible();
}

// The cases share one root view and run in order: the first creates the view that the later ones
// navigate in. Seeding comes before it, so the first screen finds its rows at once.
TEST(ScreensDatabaseThread, EveryScreenReadsItsRowsOnTheDatabaseWorker) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  const Data data = seedThreadData(screen);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

  struct Case {
    const char* screen;
    // Returns void because ASSERT_NE in the first case leaves its function without a value; that
    // ends the lambda, not the test.
    std::function<void()> open;
    std::function<bool()> showsRows;
  };
  QQuickWindow& window = screen.window();
  // The location is captured by value, since the string passed in is gone by the time the case
  // runs; the router outlives the cases and is captured by reference.
  const auto go = [&](const QString& location) { return [&router, location] { router->go(location); }; };
  const auto push = [&](const QString& location) { return [&router, location] { router->push(location); }; };
  const std::vector<Case> cases = {
      {"Today", [&] { ASSERT_NE(screen.showRootView(), nullptr); },
       [&] { return itemShown(window, QStringLiteral("recentCourse_%1").arg(data.courseId)); }},
      {"Classes", go(QStringLiteral("/lectures")), [&] { return listShowsRows(window, QStringLiteral("courseList")); }},
      {"lecture", push(routes::lecture(data.lectureId)),
       [&] { return listShowsRows(window, QStringLiteral("timelineList")); }},
      {"knowledge map", push(routes::knowledgeMap(data.courseId)),
       [&] { return itemShown(window, QStringLiteral("subtopicCard_%1").arg(data.subtopicId)); }},
      {"review", go(QStringLiteral("/review")), [&] { return listShowsRows(window, QStringLiteral("reviewList")); }},
  };

  // Taken once, after the seeding, so a refusal on one screen also fails the check of each later
  // one.
  const qint64 refusedBefore = SqliteConnection::statementsRefusedOffThread();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    // Taken anew for each screen and before it opens, so statements of the screens before cannot
    // stand in for its own, and its first reads are not counted into the baseline.
    const qint64 onWorkerBefore = SqliteConnection::statementsOnBoundThread();
    c.open();
    // The counters are compared only once rows show, as opening a screen does not wait for its
    // data.
    ASSERT_TRUE(waitUntil(c.showsRows, std::chrono::seconds(20)));
    EXPECT_GT(SqliteConnection::statementsOnBoundThread(), onWorkerBefore) << "its rows were read on the worker";
    EXPECT_EQ(SqliteConnection::statementsRefusedOffThread(), refusedBefore);
  }
}

}  // namespace
