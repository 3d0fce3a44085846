// The review tab, the quiz scope sheet and the quiz session in the real root view under Xvfb (real
// router, dialog host and snack bar; a temporary database with the real quiz actions), driven by mouse
// and keyboard from the navigation bar on, and saved as screenshots in English, Arabic (mirrored) and
// Traditional Chinese.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"

#include "review_fixture.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

using test_support::ActiveWindow;
using test_support::addAnswer;
using test_support::addExamPoint;
using test_support::addExamRoot;
using test_support::addQuestion;
using test_support::addQuestions;
using test_support::addSummarisedLecture;
using test_support::awaitTask;
using test_support::clickItem;
using test_support::find;
using test_support::findItem;
using test_support::focusRingShown;
using test_support::LogCapture;
using test_support::popupOpened;
using test_support::pressAndRepeat;
using test_support::QuestionSpec;
using test_support::reviewTime;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::shown;
using test_support::stackSettles;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitForFrame;
using test_support::waitUntil;

namespace {

const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// What the seed wrote: a course with ten questions (the newest a "multi" one) on points named by two
// lectures, and a course without questions.
struct ReviewSeed {
  qint64 practised = 0;
  qint64 empty = 0;
  std::vector<qint64> lectures;
};

class ReviewScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  static void key(ScreenHarness& screen, Qt::Key key) { QTest::keyClick(&screen.window(), key); }
  static QString focusedName(ScreenHarness& screen) {
    QQuickItem* item = screen.window().activeFocusItem();
    return item != nullptr ? item->objectName() : QString();
  }

  static ReviewSeed seed(ScreenHarness& screen) {
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    ReviewSeed seeded;
    seeded.practised = awaitTask(database.courses().insert(
        CoursesCompanion::insert(workspace.id(), QStringLiteral("Cell Biology and Molecular Genetics"), reviewTime(0))));
    seeded.empty = awaitTask(
        database.courses().insert(CoursesCompanion::insert(workspace.id(), QStringLiteral("藝術史"), reviewTime(10))));
    const qint64 root = addExamRoot(database, seeded.practised);
    const qint64 cells = addExamPoint(database, seeded.practised, root, QStringLiteral("Cells"));
    const qint64 genes = addExamPoint(database, seeded.practised, root, QStringLiteral("Genes"));
    for (int i = 0; i < 9; ++i) {
      QuestionSpec spec;
      spec.question = QStringLiteral("Question %1: which letter comes second?").arg(i + 2);
      addQuestion(database, i < 4 ? cells : genes, spec, i);
    }
    QuestionSpec multi;
    multi.type = QStringLiteral("multi");
    multi.question = QStringLiteral("Which of these are organelles of an <b>animal</b> cell?");
    multi.options = {QStringLiteral("Nucleus"), QStringLiteral("Cell wall"), QStringLiteral("Mitochondrion"),
                     QStringLiteral("Chloroplast")};
    multi.correct = {0, 2};
    multi.explanation = QStringLiteral("Animal cells have no cell wall and no chloroplasts; both belong to plant cells.");
    addQuestion(database, cells, multi, 100);
    seeded.lectures.push_back(addSummarisedLecture(database, seeded.practised,
                                                   QStringLiteral("Week 1: the cell and its membrane"), 0,
                                                   {QStringLiteral("Cells")}));
    seeded.lectures.push_back(addSummarisedLecture(
        database, seeded.practised,
        QStringLiteral("Week 2: genes, chromosomes and the long road from DNA to protein in every living cell"), 60 * 24 * 7,
        {QStringLiteral("Genes")}));
    // Answers on the "Genes" questions (ids 5 to 7): its point is wrong less often than the untried
    // "Cells", so the session starts with the newest "Cells" question, the "multi" one.
    addAnswer(database, 5, true);
    addAnswer(database, 6, true);
    addAnswer(database, 7, false);
    return seeded;
  }

  // A course with `count` single-choice questions (the second option right) on one exam point, and the
  // window active on its quiz, whose first question shows.
  static qint64 startPlainQuiz(ScreenHarness& screen, int count) {
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    const qint64 course = awaitTask(
        database.courses().insert(CoursesCompanion::insert(workspace.id(), QStringLiteral("Statistics"), reviewTime(0))));
    addQuestions(database, addExamPoint(database, course, addExamRoot(database, course), QStringLiteral("Variance")), count);
    if (screen.showRootView() == nullptr) return 0;
    screen.container().read(appRouterProvider)->push(routes::quiz(course));
    if (waitFor(screen, QStringLiteral("quizOption_0")) == nullptr || !stackSettles(screen)) return 0;
    return course;
  }

  // On a question: chooses the options and submits; waits for the feedback.
  static void answerByMouse(ScreenHarness& screen, const std::vector<int>& options) {
    for (const int option : options) clickItem(screen.window(), waitFor(screen, QStringLiteral("quizOption_%1").arg(option)));
    clickItem(screen.window(), waitFor(screen, QStringLiteral("quizSubmit")));
    ASSERT_NE(waitFor(screen, QStringLiteral("quizFeedback")), nullptr);
  }
};

TEST_F(ReviewScreenTest, FromTheNavigationBarThroughTheSheetToTheScoreByMouseAndKeyboard) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  const ReviewSeed seeded = seed(screen);
  LogCapture log;
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const AppLocalizations& t = l10n::tr();

  // The review tab from the navigation bar.
  clickItem(screen.window(), waitFor(screen, QStringLiteral("tab_ReviewPage")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/review"); }));
  const QString start = QStringLiteral("reviewStart_%1").arg(seeded.practised);
  QQuickItem* startButton = waitFor(screen, start);
  ASSERT_NE(startButton, nullptr);
  EXPECT_TRUE(waitUntil([&] { return startButton->isEnabled(); }));
  QQuickItem* emptyStart = find(screen, QStringLiteral("reviewStart_%1").arg(seeded.empty));
  ASSERT_NE(emptyStart, nullptr);
  const QString practisedStats = QStringLiteral("reviewStats_%1").arg(seeded.practised);
  EXPECT_TRUE(waitUntil([&] { return textOf(screen, practisedStats) == t.reviewStatsWithAccuracy(10, 3, 67); }))
      << textOf(screen, practisedStats).toStdString();
  EXPECT_EQ(textOf(screen, QStringLiteral("reviewStats_%1").arg(seeded.empty)), t.reviewStats(0, 0));
  EXPECT_FALSE(emptyStart->isEnabled());

  // Tab reaches the enabled button (the disabled one is skipped); Enter opens the sheet, whose start
  // button has the keyboard; Escape closes it with nothing pushed.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  for (int i = 0; i < 8 && !startButton->hasActiveFocus(); ++i) key(screen, Qt::Key_Tab);
  ASSERT_TRUE(startButton->hasActiveFocus()) << focusedName(screen).toStdString();
  key(screen, Qt::Key_Return);
  QQuickItem* scopeStart = waitFor(screen, QStringLiteral("scopeStart"));
  ASSERT_NE(scopeStart, nullptr);
  EXPECT_TRUE(waitUntil([&] { return scopeStart->hasActiveFocus(); })) << focusedName(screen).toStdString();
  EXPECT_EQ(scopeStart->property("text").toString(), t.startQuizInScope(10));
  // Tab goes round the sheet's rows and back to the start button, which then shows its focus ring.
  for (int i = 0; i < 8; ++i) {
    key(screen, Qt::Key_Tab);
    if (scopeStart->hasActiveFocus()) break;
  }
  ASSERT_TRUE(scopeStart->hasActiveFocus()) << focusedName(screen).toStdString();
  waitForFrame(screen.window());
  EXPECT_TRUE(focusRingShown(scopeStart));
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("scopeStart"))); }));
  EXPECT_EQ(router->location(), QStringLiteral("/review"));

  // Opened again by mouse: unticking "All" disables the start, ticking the newer lecture (its box by
  // Space) enables it with that lecture's questions, and start pushes the quiz of that lecture.
  settle();
  clickItem(screen.window(), find(screen, start));
  ASSERT_NE(waitFor(screen, QStringLiteral("scopeStart")), nullptr);
  settle();
  clickItem(screen.window(), waitFor(screen, QStringLiteral("scopeAll")));
  EXPECT_TRUE(waitUntil([&] { return !find(screen, QStringLiteral("scopeStart"))->isEnabled(); }));
  EXPECT_EQ(textOf(screen, QStringLiteral("scopeStart")), t.startQuizInScope(0));
  QQuickItem* newer = waitFor(screen, QStringLiteral("scopeLecture_%1").arg(seeded.lectures.at(1)));
  ASSERT_NE(newer, nullptr);
  newer->forceActiveFocus();
  key(screen, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("scopeStart")) == t.startQuizInScope(5); }))
      << textOf(screen, QStringLiteral("scopeStart")).toStdString();
  clickItem(screen.window(), find(screen, QStringLiteral("scopeStart")));
  ASSERT_TRUE(waitUntil([&] {
    return router->location() == routes::quiz(seeded.practised, {seeded.lectures.at(1)});
  })) << router->location().toStdString();
  QQuickItem* quizPage = waitFor(screen, QStringLiteral("page_QuizSessionPage"));
  ASSERT_NE(quizPage, nullptr);
  ASSERT_TRUE(stackSettles(screen));
  // The back arrow returns to the review tab.
  ASSERT_NE(waitFor(screen, QStringLiteral("quizOption_0")), nullptr);
  EXPECT_EQ(textOf(screen, QStringLiteral("quizKind")), t.singleChoice());
  QQuickItem* back = findItem(quizPage, QStringLiteral("appBarBack"));
  ASSERT_TRUE(shown(back));
  settle();  // the closed sheet's dimmed layer goes away after the push
  clickItem(screen.window(), back);
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/review"); }));
  ASSERT_TRUE(stackSettles(screen));

  // The whole course, by keyboard: the first option has the keyboard; Space chooses it, Tab and Space
  // the next one too; Tab, Tab reaches "Submit answer", Enter submits and "Next question" takes the
  // keyboard.
  router->push(routes::quiz(seeded.practised));
  QQuickItem* first = waitFor(screen, QStringLiteral("quizOption_0"));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(stackSettles(screen));
  EXPECT_EQ(textOf(screen, QStringLiteral("quizKind")), t.multipleChoice());
  EXPECT_TRUE(waitUntil([&] { return first->hasActiveFocus(); })) << focusedName(screen).toStdString();
  EXPECT_FALSE(find(screen, QStringLiteral("quizSubmit"))->isEnabled());
  key(screen, Qt::Key_Space);
  key(screen, Qt::Key_Tab);
  EXPECT_EQ(focusedName(screen), QStringLiteral("quizOption_1"));
  key(screen, Qt::Key_Space);
  key(screen, Qt::Key_Tab);
  key(screen, Qt::Key_Tab);
  key(screen, Qt::Key_Tab);
  EXPECT_EQ(focusedName(screen), QStringLiteral("quizSubmit"));
  // Return held down while the keyboard repeats it submits once, on its release: "Next question" takes
  // the keyboard but not the held key, and the question stays.
  const QString question = textOf(screen, QStringLiteral("quizQuestionText"));
  pressAndRepeat(screen.window(), Qt::Key_Return, 3, std::chrono::milliseconds(500));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("quizFeedback"))));
  QTest::keyRelease(&screen.window(), Qt::Key_Return);
  ASSERT_NE(waitFor(screen, QStringLiteral("quizFeedback")), nullptr);
  settle();
  EXPECT_EQ(textOf(screen, QStringLiteral("quizQuestionText")), question);
  EXPECT_EQ(textOf(screen, QStringLiteral("quizFeedbackText")), t.answerWrong());
  EXPECT_TRUE(waitUntil([&] { return focusedName(screen) == QLatin1String("quizNext"); }))
      << focusedName(screen).toStdString();
  EXPECT_EQ(find(screen, QStringLiteral("quizOption_0"))->property("optionState").toString(), QStringLiteral("right"));
  EXPECT_EQ(find(screen, QStringLiteral("quizOption_1"))->property("optionState").toString(), QStringLiteral("chosenWrong"));
  EXPECT_EQ(find(screen, QStringLiteral("quizOption_2"))->property("optionState").toString(), QStringLiteral("right"));
  key(screen, Qt::Key_Return);

  // The other nine by mouse, eight of them right: 8 of 10, and "Finish" leaves the quiz.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(waitUntil([&] {
      return textOf(screen, QStringLiteral("quizQuestionText")).startsWith(QLatin1String("Question")) &&
             shown(find(screen, QStringLiteral("quizSubmit")));
    })) << "question: " << textOf(screen, QStringLiteral("quizQuestionText")).toStdString()
        << "; feedback shown: " << shown(find(screen, QStringLiteral("quizFeedback")));
    answerByMouse(screen, {i < 8 ? 1 : 2});
    EXPECT_EQ(textOf(screen, QStringLiteral("quizNext")), i < 8 ? t.nextQuestion() : t.seeScore());
    clickItem(screen.window(), find(screen, QStringLiteral("quizNext")));
  }
  ASSERT_NE(waitFor(screen, QStringLiteral("quizFinish")), nullptr);
  EXPECT_EQ(textOf(screen, QStringLiteral("quizScore")), t.quizScore(8, 10, 80));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("quizMissedNote"))));
  EXPECT_EQ(find(screen, QStringLiteral("quizResultIcon"))->property("name").toString(), QStringLiteral("emoji_events"));
  EXPECT_TRUE(waitUntil([&] { return focusedName(screen) == QLatin1String("quizFinish"); }));
  // The review card already shows the new answers behind the quiz.
  EXPECT_TRUE(waitUntil([&] { return textOf(screen, practisedStats) == t.reviewStatsWithAccuracy(10, 13, 77); }))
      << textOf(screen, practisedStats).toStdString();
  key(screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/review"); }));
  // The pages of the review feature and its quiz scope sheet warn of nothing (a binding loop included).
  const QStringList ours =
      log.warnings().filter(QRegularExpression(QStringLiteral("features/review/|QuizScopeSheet")));
  EXPECT_TRUE(ours.isEmpty()) << ours.join('\n').toStdString();
}

// A course whose questions come from no class recording: its scope sheet shows only its note and the
// start button, the one stop of the sheet's focus chain. Tab and Shift+Tab stay on it and show its focus
// ring, as Tab does wherever it moves the focus; Return starts the quiz of the whole course.
TEST_F(ReviewScreenTest, TabShowsTheRingOnTheStartButtonOfASheetWithOnlyItsNote) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    const qint64 course = awaitTask(
        database.courses().insert(CoursesCompanion::insert(workspace.id(), QStringLiteral("Statistics"), reviewTime(0))));
    const qint64 root = addExamRoot(database, course);
    addQuestions(database, addExamPoint(database, course, root, QStringLiteral("Variance")), 3);
    ASSERT_NE(screen.showRootView(), nullptr);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/review"));
    const QString start = QStringLiteral("reviewStart_%1").arg(course);
    ASSERT_NE(waitFor(screen, start), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find(screen, start)->isEnabled(); }));
    const ActiveWindow active(screen.window());
    ASSERT_TRUE(active.active());

    clickItem(screen.window(), find(screen, start));
    ASSERT_NE(waitFor(screen, QStringLiteral("scopeEmpty")), nullptr);
    QQuickItem* scopeStart = waitFor(screen, QStringLiteral("scopeStart"));
    ASSERT_NE(scopeStart, nullptr);
    ASSERT_TRUE(waitUntil([&] { return scopeStart->hasActiveFocus() && popupOpened(scopeStart); }))
        << focusedName(screen).toStdString();
    EXPECT_FALSE(shown(find(screen, QStringLiteral("scopeAll"))));
    for (const Qt::Key press : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
      SCOPED_TRACE(press == Qt::Key_Tab ? "Tab" : "Shift+Tab");
      if (press == Qt::Key_Backtab) {
        QTest::keyClick(&screen.window(), Qt::Key_Backtab, Qt::ShiftModifier);
      } else {
        key(screen, press);
      }
      waitForFrame(screen.window());
      EXPECT_TRUE(scopeStart->hasActiveFocus()) << focusedName(screen).toStdString();
      EXPECT_TRUE(focusRingShown(scopeStart));
    }
    settle();
    screen.screenshot(QStringLiteral("quiz-scope-sheet-note-focused"));

    key(screen, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return router->location() == routes::quiz(course); }))
        << router->location().toStdString();
    ASSERT_NE(waitFor(screen, QStringLiteral("quizOption_0")), nullptr);
    ASSERT_TRUE(stackSettles(screen));
  }
}

// The quiz puts the focus on the first answer of each question, and on "Next question" after an answer,
// without a ring. The first Tab shows the ring where the focus is instead of leaving that answer unseen;
// the next moves on. Space on such a focus shows the ring as it chooses, and Tab then moves on. A click
// shows where the focus is: Tab moves on from a clicked answer at once.
TEST_F(ReviewScreenTest, TheFirstTabShowsTheRingWhereTheQuizPutTheFocus) {
  for (const QString& languageTag : {QStringLiteral("en"), QStringLiteral("ar")}) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(startPlainQuiz(screen, 3), 0);
    const ActiveWindow active(screen.window());
    ASSERT_TRUE(active.active());
    QQuickItem* first = find(screen, QStringLiteral("quizOption_0"));
    ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); })) << focusedName(screen).toStdString();
    waitForFrame(screen.window());
    EXPECT_FALSE(focusRingShown(first));

    key(screen, Qt::Key_Tab);
    waitForFrame(screen.window());
    EXPECT_EQ(focusedName(screen), QStringLiteral("quizOption_0"));
    EXPECT_TRUE(focusRingShown(first));
    settle();
    screen.screenshot(QStringLiteral("quiz-question-first-tab"));
    key(screen, Qt::Key_Tab);
    EXPECT_EQ(focusedName(screen), QStringLiteral("quizOption_1"));
    waitForFrame(screen.window());
    EXPECT_TRUE(focusRingShown(find(screen, QStringLiteral("quizOption_1"))));
    EXPECT_FALSE(focusRingShown(first));

    // The right answer, submitted by keyboard: "Next question" takes the focus, and the first Tab shows
    // its ring there.
    key(screen, Qt::Key_Space);
    key(screen, Qt::Key_Tab);
    key(screen, Qt::Key_Tab);
    ASSERT_EQ(focusedName(screen), QStringLiteral("quizSubmit"));
    key(screen, Qt::Key_Return);
    QQuickItem* next = find(screen, QStringLiteral("quizNext"));
    ASSERT_TRUE(waitUntil([&] { return next->hasActiveFocus(); })) << focusedName(screen).toStdString();
    waitForFrame(screen.window());
    EXPECT_FALSE(focusRingShown(next));
    key(screen, Qt::Key_Tab);
    waitForFrame(screen.window());
    EXPECT_EQ(focusedName(screen), QStringLiteral("quizNext"));
    EXPECT_TRUE(focusRingShown(next));
    key(screen, Qt::Key_Return);

    // The second question: Space on the first answer shows the ring as it chooses; Tab moves on.
    ASSERT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("quizQuestionText")) == QLatin1String("Question 2"); }))
        << textOf(screen, QStringLiteral("quizQuestionText")).toStdString();
    first = find(screen, QStringLiteral("quizOption_0"));
    ASSERT_TRUE(waitUntil([&] { return first->hasActiveFocus(); })) << focusedName(screen).toStdString();
    key(screen, Qt::Key_Space);
    waitForFrame(screen.window());
    EXPECT_TRUE(first->property("chosen").toBool());
    EXPECT_TRUE(focusRingShown(first));
    key(screen, Qt::Key_Tab);
    EXPECT_EQ(focusedName(screen), QStringLiteral("quizOption_1"));

    // A click on the third answer: Tab goes on to "Submit answer".
    clickItem(screen.window(), find(screen, QStringLiteral("quizOption_2")));
    ASSERT_EQ(focusedName(screen), QStringLiteral("quizOption_2"));
    key(screen, Qt::Key_Tab);
    EXPECT_EQ(focusedName(screen), QStringLiteral("quizSubmit"));
  }
}

// A full score missed nothing: the result says no word of missed points coming first next time.
TEST_F(ReviewScreenTest, AFullScoreSaysNothingOfMissedPoints) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(startPlainQuiz(screen, 3), 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("quizSubmit"))); }));
      answerByMouse(screen, {1});
      clickItem(screen.window(), find(screen, QStringLiteral("quizNext")));
    }
    ASSERT_NE(waitFor(screen, QStringLiteral("quizFinish")), nullptr);
    EXPECT_EQ(textOf(screen, QStringLiteral("quizScore")), l10n::tr().quizScore(3, 3, 100));
    QQuickItem* note = find(screen, QStringLiteral("quizMissedNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    settle();
    screen.screenshot(QStringLiteral("quiz-result-full-score"));
  }
}

TEST_F(ReviewScreenTest, TheReviewScreensInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(screen.showRootView(), nullptr);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

    router->go(QStringLiteral("/review"));
    ASSERT_NE(waitFor(screen, QStringLiteral("reviewEmpty")), nullptr);
    settle();
    screen.screenshot(QStringLiteral("review-empty"));

    const ReviewSeed seeded = seed(screen);
    screen.container().invalidate(coursesListProvider);
    const QString start = QStringLiteral("reviewStart_%1").arg(seeded.practised);
    ASSERT_NE(waitFor(screen, start), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find(screen, start)->isEnabled(); }));
    settle();
    screen.screenshot(QStringLiteral("review"));

    clickItem(screen.window(), find(screen, start));
    ASSERT_NE(waitFor(screen, QStringLiteral("scopeLecture_%1").arg(seeded.lectures.at(1))), nullptr);
    settle();
    screen.screenshot(QStringLiteral("quiz-scope-sheet"));
    key(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("scopeStart"))); }));

    router->push(routes::quiz(seeded.practised));
    ASSERT_NE(waitFor(screen, QStringLiteral("quizOption_0")), nullptr);
    ASSERT_TRUE(stackSettles(screen));
    answerByMouse(screen, {0, 1});
    settle();
    screen.screenshot(QStringLiteral("quiz-question"));
    if (languageTag == QLatin1String("en")) {
      screen.window().resize(800, 600);
      settle();
      screen.screenshot(QStringLiteral("quiz-question-narrow"));
      screen.window().resize(1280, 720);
    }
    clickItem(screen.window(), find(screen, QStringLiteral("quizNext")));
    for (int i = 0; i < 9; ++i) {
      ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("quizSubmit"))); }));
      answerByMouse(screen, {i < 8 ? 1 : 0});
      clickItem(screen.window(), find(screen, QStringLiteral("quizNext")));
    }
    ASSERT_NE(waitFor(screen, QStringLiteral("quizFinish")), nullptr);
    settle();
    screen.screenshot(QStringLiteral("quiz-result"));

    if (languageTag == QLatin1String("en")) {
      router->pop();
      ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/review"); }));
      screen.window().resize(800, 600);
      settle(std::chrono::milliseconds(500));
      screen.screenshot(QStringLiteral("review-narrow"));
      clickItem(screen.window(), find(screen, start));
      ASSERT_NE(waitFor(screen, QStringLiteral("scopeStart")), nullptr);
      settle();
      screen.screenshot(QStringLiteral("quiz-scope-sheet-narrow"));
      key(screen, Qt::Key_Escape);
    }
  }
}

TEST_F(ReviewScreenTest, TheScopeSheetCountsOneAndTwoQuestionsInTheFormsOfItsLanguage) {
  // A lecture with one question and one with two; ticking changes the button's count from 3 to 1.
  const struct {
    QString tag;
    QString one;      // a tile with one question ends so
    QString two;      // a tile with two
    QString startThree;
    QString startOne;
  } cases[] = {
      {QStringLiteral("en"), QStringLiteral("1 question"), QStringLiteral("2 questions"),
       QStringLiteral("Start quiz (3 questions in scope)"), QStringLiteral("Start quiz (1 question in scope)")},
      {QStringLiteral("ar"), QStringLiteral("سؤال واحد"), QStringLiteral("سؤالان"),
       QStringLiteral("بدء الاختبار (3 أسئلة مختارة)"), QStringLiteral("بدء الاختبار (سؤال واحد مختار)")},
      {QStringLiteral("zh-Hant"), QStringLiteral("1 題"), QStringLiteral("2 題"),
       QStringLiteral("開始測驗（範圍內 3 題）"), QStringLiteral("開始測驗（範圍內 1 題）")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.toStdString());
    ScreenHarness screen(c.tag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(screen.showRootView(), nullptr);
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    const qint64 course = awaitTask(
        database.courses().insert(CoursesCompanion::insert(workspace.id(), QStringLiteral("Cell Biology"), reviewTime(0))));
    const qint64 root = addExamRoot(database, course);
    addQuestions(database, addExamPoint(database, course, root, QStringLiteral("Cells")), 1);
    addQuestions(database, addExamPoint(database, course, root, QStringLiteral("Genes")), 2);
    const qint64 oneQuestion =
        addSummarisedLecture(database, course, QStringLiteral("Week 1: cells"), 0, {QStringLiteral("Cells")});
    const qint64 twoQuestions =
        addSummarisedLecture(database, course, QStringLiteral("Week 2: genes"), 60, {QStringLiteral("Genes")});

    screen.container().invalidate(coursesListProvider);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/review"));
    const QString start = QStringLiteral("reviewStart_%1").arg(course);
    ASSERT_NE(waitFor(screen, start), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find(screen, start)->isEnabled(); }));
    clickItem(screen.window(), find(screen, start));
    QQuickItem* one = waitFor(screen, QStringLiteral("scopeLecture_%1").arg(oneQuestion));
    QQuickItem* two = waitFor(screen, QStringLiteral("scopeLecture_%1").arg(twoQuestions));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(one->property("subtitle").toString().endsWith(QStringLiteral(" · ") + c.one))
        << one->property("subtitle").toString().toStdString();
    EXPECT_TRUE(two->property("subtitle").toString().endsWith(QStringLiteral(" · ") + c.two))
        << two->property("subtitle").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("scopeStart")) == c.startThree; }))
        << textOf(screen, QStringLiteral("scopeStart")).toStdString();
    settle();
    screen.screenshot(QStringLiteral("quiz-scope-counts"));

    clickItem(screen.window(), two);
    EXPECT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("scopeStart")) == c.startOne; }))
        << textOf(screen, QStringLiteral("scopeStart")).toStdString();
    settle();
    screen.screenshot(QStringLiteral("quiz-scope-counts-one"));
  }
}

}  // namespace
