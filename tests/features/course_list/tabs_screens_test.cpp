// The today tab, the course list tab with its dialogs and the live-text page in the real root view
// under Xvfb (real router, dialog host and snack bar; a temporary database), driven by mouse and
// keyboard, and saved as screenshots in English, Arabic (mirrored) and Traditional Chinese.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"

#include "course_screen_fixture.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

using test_support::accessibleName;
using test_support::ActiveWindow;
using test_support::addDuePoints;
using test_support::awaitTask;
using test_support::clickItem;
using test_support::find;
using test_support::findItem;
using test_support::LogCapture;
using test_support::popupOpened;
using test_support::rowCount;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::shown;
using test_support::stackSettles;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitForFrame;
using test_support::waitForStill;
using test_support::waitUntil;

namespace {

const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// The fixture keeps no state: its helpers are static and each test builds its own ScreenHarness,
// with its own container and database, and hands it to them.
class TabsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need not check again whether
    // they can render.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  static QPointF centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
  // Holds the left button on the item's centre long enough to count as a press-and-hold. The
  // ASSERT leaves just this helper, so after a null item the test goes on to its next check.
  static void longPress(ScreenHarness& screen, QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // The position is taken once the item has stopped moving; during a transition the press could
    // land beside it.
    waitForStill(screen.window(), item);
    const QPoint at = centreOf(item).toPoint();
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    // Longer than Qt's default press-and-hold interval of 800 ms.
    settle(std::chrono::milliseconds(1200));
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
  }
  static void key(ScreenHarness& screen, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&screen.window(), key, modifiers);
  }
  static void type(ScreenHarness& screen, const QString& text) {
    // Sends one key click per character. toLatin1 gives 0 for a character outside Latin-1, so this
    // suits plain Latin text and not the Chinese or Arabic names.
    for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
  }

  // Courses named as given, the first one newest, with lectures and points due in some of them; the
  // ids in the order given.
  static std::vector<qint64> seedCourses(ScreenHarness& screen, const QStringList& names) {
    // The rows go straight into the tables, past the course actions, so a list that is already
    // loaded does not learn of them. Tests that seed after the root view is shown invalidate
    // coursesListProvider themselves.
    AppDatabase& database = *screen.database();
    // Lets the app's own start-up work on the database finish before the workspace is asked for,
    // so the two do not overlap.
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    std::vector<qint64> ids;
    for (int i = 0; i < names.size(); ++i) {
      // Each course is an hour older than the one before: index 0 is created at 1,760,000,000
      // seconds and index 1 at 1,759,996,400. That keeps the newest-first list in the order given.
      const QDateTime created = QDateTime::fromSecsSinceEpoch(1'760'000'000 - i * 3600);
      const CoursesCompanion row = CoursesCompanion::insert(workspace.id(), names.at(i), created);
      ids.push_back(awaitTask(database.courses().insert(row)));
    }
    return ids;
  }
  // A greater hour makes a newer lecture, whatever the order of the calls: hour 3 gives
  // 1,760,010,800 seconds and hour 2 gives 1,760,007,200.
  static void addLecture(ScreenHarness& screen, qint64 courseId, const QString& title, int hour) {
    AppDatabase& database = *screen.database();
    const RecordingsCompanion row = RecordingsCompanion::insert(
        1, 1, title, QStringLiteral("lecture"), QDateTime::fromSecsSinceEpoch(1'760'000'000 + hour * 3600));
    const qint64 id = awaitTask(database.recordings().insert(row));
    // This row ties the recording to its course; without it the course's tile would not count the
    // lecture.
    awaitTask(database.lectureCourses().insert(LectureCoursesCompanion::insert(id, courseId)));
  }
  static void addDuePoints(ScreenHarness& screen, qint64 courseId, int count) {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // function of the same name brought in by the using declaration.
    test_support::addDuePoints(*screen.database(), courseId, count);
  }
  // The names mix a very long title, one with HTML tags, Chinese and Arabic. Their places matter,
  // because the language test picks courses by index up to 6.
  static QStringList sevenCourses() {
    return {QStringLiteral("Data Structures"),
            QStringLiteral("Introduction to Macroeconomics and Public Finance in Developing Economies"),
            QStringLiteral("Organic Chemistry"),
            QStringLiteral("<b>Linear</b> Algebra"),
            QStringLiteral("統計學"),
            QStringLiteral("علم النفس"),
            QStringLiteral("Art History")};
  }
  static qint64 courseCount(ScreenHarness& screen) { return rowCount(*screen.database(), QStringLiteral("courses")); }
};

TEST_F(TabsScreenTest, FromTodayToTheCourseListAndItsDialogsByMouseAndKeyboard) {
  // Uses the real ports, so navigation, dialogs and snacks go through the actual router and
  // windows and are checked on screen rather than in a recorder.
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  // Seeded before the root view is shown, so the first load finds the rows and nothing has to be
  // invalidated.
  const std::vector<qint64> ids = seedCourses(screen, {QStringLiteral("Algebra"), QStringLiteral("Biology")});
  addLecture(screen, ids.at(0), QStringLiteral("Week 1: groups"), 1);
  // Starts before the root view is created, so warnings given while the pages load are caught too;
  // they are read at the end of the test.
  LogCapture log;
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

  QQuickItem* courses = waitFor(screen, QStringLiteral("coursesTile"));
  ASSERT_NE(courses, nullptr);
  EXPECT_EQ(courses->property("subtitle").toString(), l10n::tr().courseCount(2));
  // The second recent course has to be there before Tab is pressed, or the focus order could be
  // walked on a half-filled page.
  ASSERT_NE(waitFor(screen, QStringLiteral("recentCourse_%1").arg(ids.at(1))), nullptr);

  // Today: Tab goes through the navigation bar, then the review tile and the courses tile, which Enter
  // opens.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  QStringList focused;
  // Six presses: four destinations in the navigation bar, then the two tiles.
  for (int i = 0; i < 6; ++i) {
    key(screen, Qt::Key_Tab);
    QQuickItem* item = screen.window().activeFocusItem();
    // A lost focus is noted as an empty name, so the comparison below shows at which press it went
    // wrong.
    focused << (item != nullptr ? item->objectName() : QString());
  }
  EXPECT_EQ(focused, (QStringList{QStringLiteral("tab_TodayPage"), QStringLiteral("tab_LecturesPage"),
                                  QStringLiteral("tab_ReviewPage"), QStringLiteral("tab_LearnerPage"),
                                  QStringLiteral("reviewTile"), QStringLiteral("coursesTile")}));
  EXPECT_TRUE(courses->hasActiveFocus());
  key(screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures"); }))
      << router->location().toStdString();

  // The course list: the newest course first, its lecture line, a tap opens its hub.
  QQuickItem* algebra = waitFor(screen, QStringLiteral("courseTile_%1").arg(ids.at(0)));
  ASSERT_NE(algebra, nullptr);
  // The tile appears before its lectures are loaded, so its subtitle is polled.
  ASSERT_TRUE(waitUntil([&] {
    return algebra->property("subtitle").toString() == l10n::tr().lectureCountLatest(1, QStringLiteral("Week 1: groups"));
  })) << algebra->property("subtitle").toString().toStdString();
  EXPECT_EQ(find(screen, QStringLiteral("courseTile_%1").arg(ids.at(1)))->property("subtitle").toString(),
            l10n::tr().lectureCount(0));
  clickItem(screen.window(), algebra);
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::course(ids.at(0)); }));
  router->pop();
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures"); }));
  ASSERT_TRUE(stackSettles(screen));  // the pop transition

  // A long press opens the course's actions; Escape closes them with nothing done.
  longPress(screen, find(screen, QStringLiteral("courseTile_%1").arg(ids.at(1))));
  QQuickItem* rename = waitFor(screen, QStringLiteral("courseActionRename"));
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(textOf(screen, QStringLiteral("courseActionsName")), QStringLiteral("Biology"));
  // Escape is sent to the focused item, so the focus must have moved into the sheet first.
  EXPECT_TRUE(waitUntil([&] { return rename->hasActiveFocus(); }));
  key(screen, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("courseActionRename"))); }));

  // The menu key on a focused tile does the same; Edit name, then the kit's text dialog renames.
  find(screen, QStringLiteral("courseTile_%1").arg(ids.at(1)))->forceActiveFocus();
  key(screen, Qt::Key_Menu);
  ASSERT_NE(waitFor(screen, QStringLiteral("courseActionRename")), nullptr);
  settle(std::chrono::milliseconds(250));  // the opening transition
  // Looked up again after the pause rather than reusing the pointer from the first opening, whose
  // sheet has been closed since.
  clickItem(screen.window(), find(screen, QStringLiteral("courseActionRename")));
  QQuickItem* field = waitFor(screen, QStringLiteral("textInputField"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  // The old name is selected, so typing replaces it. Otherwise the new text would be added to
  // "Biology".
  EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("Biology"));
  type(screen, QStringLiteral("Marine Biology"));
  key(screen, Qt::Key_Return);
  // The tile is found anew at each poll and may be missing for a moment, since the list can
  // rebuild its tiles after the rename.
  EXPECT_TRUE(waitUntil([&] {
    QQuickItem* tile = find(screen, QStringLiteral("courseTile_%1").arg(ids.at(1)));
    return tile != nullptr && tile->property("title").toString() == QLatin1String("Marine Biology");
  }));

  // Add course: the name field has the focus; a blank name keeps the dialog open without a message.
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("textInputField")) == nullptr; }));
  clickItem(screen.window(), find(screen, QStringLiteral("addCourseButton")));
  QQuickItem* name = waitFor(screen, QStringLiteral("courseNameField"));
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(waitUntil([&] { return name->hasActiveFocus(); }));
  type(screen, QStringLiteral("   "));
  // The blank name is submitted both ways, by Enter in the field and by the button, and neither
  // may close the dialog.
  key(screen, Qt::Key_Return);
  clickItem(screen.window(), find(screen, QStringLiteral("createCourseAdd")));
  // The checks below expect that nothing happens, so a wrong close or a late snack gets time to
  // show first.
  settle(std::chrono::milliseconds(300));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("courseNameField"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("snackBar"))));
  EXPECT_EQ(courseCount(screen), 2);

  // Escape closes it with nothing written; opened again, the filled dialog opens the new course's hub.
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("courseNameField"))); }));
  EXPECT_EQ(courseCount(screen), 2);
  settle(std::chrono::milliseconds(250));
  clickItem(screen.window(), find(screen, QStringLiteral("addCourseButton")));
  // The dialog was closed in between, so the earlier pointer may no longer be valid and the field
  // is fetched again.
  name = waitFor(screen, QStringLiteral("courseNameField"));
  ASSERT_NE(name, nullptr);
  // Typed once the dialog has opened: it hands the keyboard to the name field again at that moment,
  // which would take it back from a later field.
  ASSERT_TRUE(waitUntil([&] { return popupOpened(name) && name->hasActiveFocus(); }));
  // The spaces around the name are there to be trimmed: the stored name is compared with
  // "Chemistry" below.
  type(screen, QStringLiteral(" Chemistry "));
  // Tab goes from name to professor to syllabus and then to the cancel button.
  key(screen, Qt::Key_Tab);
  type(screen, QStringLiteral("Prof. Curie"));
  key(screen, Qt::Key_Tab);
  type(screen, QStringLiteral("Week 1"));
  key(screen, Qt::Key_Tab);
  EXPECT_TRUE(find(screen, QStringLiteral("createCourseCancel"))->hasActiveFocus()) << "Tab leaves the syllabus";
  clickItem(screen.window(), find(screen, QStringLiteral("createCourseAdd")));
  ASSERT_TRUE(waitUntil([&] { return router->location().startsWith(QLatin1String("/courses/")); }))
      << router->location().toStdString();
  // The new id is the rest of the path: "/courses/3" gives 3. Anything after the number would make
  // the conversion give 0, and the query would then find no row.
  const qint64 created = router->location().mid(QStringLiteral("/courses/").size()).toLongLong();
  // Read from the table itself, so the texts are checked as stored and not as a view model holds
  // them.
  const SqlResult row = awaitTask(screen.database()->customSelect(
      QStringLiteral("SELECT name, professor_name, syllabus_text FROM courses WHERE id = ?"), {SqlValue(created)}));
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows.at(0).at(0).text(), QStringLiteral("Chemistry"));
  EXPECT_EQ(row.rows.at(0).at(1).text(), QStringLiteral("Prof. Curie"));
  EXPECT_EQ(row.rows.at(0).at(2).text(), QStringLiteral("Week 1"));
  // The pages and dialogs of this feature warn of nothing (the kit's text dialog is not theirs).
  const QStringList ours = log.warnings().filter(QRegularExpression(QStringLiteral("features/(today|course_list)/")));
  EXPECT_TRUE(ours.isEmpty()) << ours.join('\n').toStdString();
}

// Every stop of Tab on the today tab and on the course list (the navigation bar's destinations, the
// tiles, the add-course button) shows the kit's focus ring and has a name for screen readers; Enter opens
// a destination, the add-course dialog and a course, Space a course too.
TEST_F(TabsScreenTest, EveryTabStopOfTodayAndTheCourseListShowsItsRingAndOpensFromTheKeyboard) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  const std::vector<qint64> ids = seedCourses(screen, {QStringLiteral("Algebra"), QStringLiteral("Biology")});
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  // The last recent course must be present first, since the walk below counts on both tiles being
  // in the Tab order.
  ASSERT_NE(waitFor(screen, QStringLiteral("recentCourse_%1").arg(ids.at(1))), nullptr);
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());

  // A missing item or a missing ring counts as not shown, so the caller needs no null check of its
  // own.
  const auto ringShown = [](QQuickItem* item) {
    QQuickItem* ring = item != nullptr ? findItem(item, QStringLiteral("focusRing")) : nullptr;
    return ring != nullptr && ring->isVisible();
  };
  // Presses Tab once per name and checks where the focus lands, that it shows and is named.
  const auto tabThrough = [&](const QStringList& stops) {
    // The ASSERT in this loop ends the lambda and not the test, so the checks after the walk still
    // run.
    for (const QString& expected : stops) {
      SCOPED_TRACE(expected.toStdString());
      key(screen, Qt::Key_Tab);
      // Lets a frame be drawn with the new focus before the ring is looked at.
      waitForFrame(screen.window());
      QQuickItem* item = screen.window().activeFocusItem();
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->objectName(), expected);
      EXPECT_TRUE(ringShown(item));
      EXPECT_FALSE(accessibleName(item).isEmpty());
    }
  };
  const QString algebra = QString::number(ids.at(0));
  const QString biology = QString::number(ids.at(1));

  // After the last recent course Tab wraps round to the navigation bar. The walk ends on the
  // course list's destination, which is the item Enter then opens.
  tabThrough({QStringLiteral("tab_TodayPage"), QStringLiteral("tab_LecturesPage"), QStringLiteral("tab_ReviewPage"),
              QStringLiteral("tab_LearnerPage"), QStringLiteral("reviewTile"), QStringLiteral("coursesTile"),
              QStringLiteral("recentCourse_") + algebra, QStringLiteral("recentCourse_") + biology,
              QStringLiteral("tab_TodayPage"), QStringLiteral("tab_LecturesPage")});
  // Enter on the focused destination opens the course list.
  key(screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures"); }))
      << router->location().toStdString();
  ASSERT_NE(waitFor(screen, QStringLiteral("courseTile_") + biology), nullptr);
  // The focus stays on the destination that was just opened, so the walk goes on from there with
  // the review tab instead of starting over.
  tabThrough({QStringLiteral("tab_ReviewPage"), QStringLiteral("tab_LearnerPage"), QStringLiteral("courseTile_") + algebra,
              QStringLiteral("courseTile_") + biology, QStringLiteral("addCourseButton")});
  EXPECT_EQ(accessibleName(find(screen, QStringLiteral("courseTile_") + algebra)), QStringLiteral("Algebra"));

  // Enter on the add-course button opens its dialog.
  key(screen, Qt::Key_Return);
  ASSERT_NE(waitFor(screen, QStringLiteral("courseNameField")), nullptr);
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("courseNameField"))); }));
  settle(std::chrono::milliseconds(300));

  // Enter and Space on a focused course tile open its hub.
  for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Space}) {
    SCOPED_TRACE(pressed == Qt::Key_Return ? "Enter" : "Space");
    // The Tab reason makes the focus count as coming from the keyboard, as it would for a user.
    find(screen, QStringLiteral("courseTile_") + biology)->forceActiveFocus(Qt::TabFocusReason);
    key(screen, pressed);
    ASSERT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/courses/") + biology; }))
        << router->location().toStdString();
    // The push transition has to end before the pop, and the pop below before the next key is
    // tried on the tile.
    ASSERT_TRUE(stackSettles(screen));
    router->pop();
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures"); }));
    ASSERT_TRUE(stackSettles(screen));
  }
}

TEST_F(TabsScreenTest, PullingTheTodayListDownLoadsItAgain) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  seedCourses(screen, {QStringLiteral("Algebra")});
  ASSERT_NE(screen.showRootView(), nullptr);
  QQuickItem* courses = waitFor(screen, QStringLiteral("coursesTile"));
  ASSERT_NE(courses, nullptr);
  // Waits for the first count, so the later change from 1 to 2 can be told from the initial load.
  ASSERT_TRUE(waitUntil([&] { return courses->property("subtitle").toString() == l10n::tr().courseCount(1); }));

  // A course written behind the providers' backs shows after the pull.
  const QDateTime created = QDateTime::fromSecsSinceEpoch(1'760'100'000);
  awaitTask(screen.database()->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Biology"), created)));
  settle(std::chrono::milliseconds(150));
  // The count still being 1 shows that the insert alone changes nothing on screen. Without this
  // check the test could pass with no pull at all.
  EXPECT_EQ(courses->property("subtitle").toString(), l10n::tr().courseCount(1));
  QQuickItem* list = find(screen, QStringLiteral("todayList"));
  ASSERT_NE(list, nullptr);
  // Starts near the list's top edge, which leaves room to drag downwards.
  QPoint at = list->mapToScene(QPointF(list->width() / 2, 60)).toPoint();
  QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
  // Sixteen moves of 20 pixels make a pull of 320 pixels. The small steps with a pause between
  // them let the list follow it as a drag rather than see a single jump.
  for (int step = 0; step < 16; ++step) {
    at.ry() += 20;
    QTest::mouseMove(&screen.window(), at, 16);
  }
  // The reload is looked for after the button is released.
  QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at, 16);
  EXPECT_TRUE(waitUntil([&] { return courses->property("subtitle").toString() == l10n::tr().courseCount(2); }))
      << courses->property("subtitle").toString().toStdString();
}

TEST_F(TabsScreenTest, TheLiveTextSwitchLivesAsLongAsItsPage) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const AppLocalizations& t = l10n::tr();

  router->push(QStringLiteral("/recording/abc/live"));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_LiveTextPage")), nullptr);
  // Clicks need positions that have stopped moving, so the switch is used once the page is in
  // place.
  ASSERT_TRUE(stackSettles(screen));  // the push transition
  EXPECT_EQ(textOf(screen, QStringLiteral("liveTextState")), t.notShared());
  EXPECT_EQ(textOf(screen, QStringLiteral("liveTextDescription")), t.notSharedDesc());
  clickItem(screen.window(), find(screen, QStringLiteral("liveTextSwitch")));
  // State and description change together: the text is polled first, and the description is then
  // read without waiting.
  EXPECT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("liveTextState")) == t.shared(); }));
  EXPECT_EQ(textOf(screen, QStringLiteral("liveTextDescription")), t.sharedDesc());
  EXPECT_TRUE(find(screen, QStringLiteral("liveTextSwitch"))->property("checked").toBool());

  clickItem(screen.window(), find(screen, QStringLiteral("liveTextCancel")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/"); })) << router->location().toStdString();
  // The old page must be gone before the next push, or the lookups below could find it, with its
  // switch still on, instead of the new one.
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("page_LiveTextPage"))); }));

  // Opened again (a numeric id works alike), it starts switched off; Space turns the focused switch on.
  router->push(QStringLiteral("/recording/7/live"));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_LiveTextPage")), nullptr);
  ASSERT_TRUE(stackSettles(screen));
  // The first page was left switched on, so an "off" here shows that the state went with that
  // page.
  EXPECT_EQ(textOf(screen, QStringLiteral("liveTextState")), t.notShared());
  // Focused directly, so that this part checks the Space key and not the Tab order.
  find(screen, QStringLiteral("liveTextSwitch"))->forceActiveFocus();
  key(screen, Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return textOf(screen, QStringLiteral("liveTextState")) == t.shared(); }));
}

TEST_F(TabsScreenTest, TheTabsAndDialogsInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    // A new harness for each language starts with an empty database, which the empty screenshots
    // need; the seeding comes after them.
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(screen.showRootView(), nullptr);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

    // Empty: no course yet.
    ASSERT_NE(waitFor(screen, QStringLiteral("coursesTile")), nullptr);
    // With no course, the heading of the recent courses is hidden as well.
    EXPECT_FALSE(shown(find(screen, QStringLiteral("recentCoursesHeader"))));
    screen.screenshot(QStringLiteral("today-empty"));
    router->go(QStringLiteral("/lectures"));
    ASSERT_NE(waitFor(screen, QStringLiteral("coursesEmpty")), nullptr);
    EXPECT_TRUE(shown(find(screen, QStringLiteral("addCourseButton"))));
    screen.screenshot(QStringLiteral("classes-empty"));

    // Seven courses, with lectures and due points.
    const std::vector<qint64> ids = seedCourses(screen, sevenCourses());
    // The newer week is added first, so a tile that went by insertion order would name the wrong
    // lecture.
    addLecture(screen, ids.at(0), QStringLiteral("Week 3: balanced trees"), 3);
    addLecture(screen, ids.at(0), QStringLiteral("Week 2: heaps"), 2);
    addLecture(screen, ids.at(4), QStringLiteral("第一週：機率"), 1);
    // The three points here and the two below make the 5 that the review tile has to show later.
    addDuePoints(screen, ids.at(0), 3);
    addDuePoints(screen, ids.at(6), 2);
    // The seeding wrote directly to the tables after both providers may have loaded. Dropping
    // their results makes the list and the due count read the new rows.
    screen.container().invalidate(coursesListProvider);
    screen.container().invalidate(todayDueProvider);
    ASSERT_NE(waitFor(screen, QStringLiteral("courseTile_%1").arg(ids.at(0))), nullptr);
    // Lets transitions and late text finish, so the screenshots do not catch a page in motion.
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("classes"));

    clickItem(screen.window(), find(screen, QStringLiteral("addCourseButton")));
    ASSERT_NE(waitFor(screen, QStringLiteral("courseNameField")), nullptr);
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("create-course"));
    key(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("courseNameField"))); }));

    // The second course has the very long name, so the screenshot shows how the sheet lays it out.
    find(screen, QStringLiteral("courseTile_%1").arg(ids.at(1)))->forceActiveFocus();
    // Shift+F10 is the other usual key for a context menu, besides the Menu key tried in the mouse
    // and keyboard test.
    key(screen, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(waitFor(screen, QStringLiteral("courseActionDelete")), nullptr);
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("course-actions"));
    key(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("courseActionDelete"))); }));

    router->go(QStringLiteral("/"));
    QQuickItem* review = waitFor(screen, QStringLiteral("reviewTile"));
    ASSERT_NE(review, nullptr);
    // The two seeded courses with points count together: 3 + 2 = 5.
    EXPECT_TRUE(waitUntil([&] { return review->property("title").toString() == l10n::tr().todayReviewCount(5); }))
        << review->property("title").toString().toStdString();
    // Today lists five of the seven courses: index 4 is the last one shown, and for index 5 no
    // tile exists at all.
    EXPECT_TRUE(shown(find(screen, QStringLiteral("recentCourse_%1").arg(ids.at(4)))));
    EXPECT_EQ(find(screen, QStringLiteral("recentCourse_%1").arg(ids.at(5))), nullptr);
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("today"));

    router->push(QStringLiteral("/recording/abc/live"));
    ASSERT_NE(waitFor(screen, QStringLiteral("liveTextSwitch")), nullptr);
    ASSERT_TRUE(stackSettles(screen));
    screen.screenshot(QStringLiteral("live-text"));

    // The narrow window: the same pages at 800 x 600.
    if (languageTag == QLatin1String("en")) {
      screen.window().resize(800, 600);
      router->go(QStringLiteral("/"));
      settle(std::chrono::milliseconds(400));
      screen.screenshot(QStringLiteral("today-narrow"));
      // A tile below the fold that takes the keyboard's focus scrolls into view.
      const auto inView = [&](const QString& name, const QString& viewName) {
        QQuickItem* item = find(screen, name);
        QQuickItem* view = find(screen, viewName);
        if (item == nullptr || view == nullptr) return false;
        const qreal top = item->mapToItem(view, QPointF(0, 0)).y();
        return top >= 0 && top + item->height() <= view->height();
      };
      const QString fifth = QStringLiteral("recentCourse_%1").arg(ids.at(4));
      // The tile must start outside the view, or the check after the focus would prove nothing.
      EXPECT_FALSE(inView(fifth, QStringLiteral("todayList")));
      find(screen, fifth)->forceActiveFocus();
      EXPECT_TRUE(waitUntil([&] { return inView(fifth, QStringLiteral("todayList")); }));
      router->go(QStringLiteral("/lectures"));
      settle(std::chrono::milliseconds(400));
      screen.screenshot(QStringLiteral("classes-narrow"));
      // The oldest of the seven courses, so it is at the end of the list and furthest from the
      // top.
      const QString last = QStringLiteral("courseTile_%1").arg(ids.at(6));
      EXPECT_FALSE(inView(last, QStringLiteral("courseList")));
      find(screen, last)->forceActiveFocus();
      EXPECT_TRUE(waitUntil([&] { return inView(last, QStringLiteral("courseList")); }));
      // The add button is clicked with the list scrolled down to its end.
      clickItem(screen.window(), find(screen, QStringLiteral("addCourseButton")));
      ASSERT_NE(waitFor(screen, QStringLiteral("courseNameField")), nullptr);
      settle(std::chrono::milliseconds(300));
      screen.screenshot(QStringLiteral("create-course-narrow"));
      key(screen, Qt::Key_Escape);
    }
  }
}

// The expected beginnings are written out here rather than taken from the localisation calls, so a
// wrong plural form in the translations fails the test instead of matching itself.
TEST_F(TabsScreenTest, CourseTilesCountOneAndTwoClassesInTheFormsOfTheirLanguage) {
  const struct {
    QString tag;
    // The separator belongs to the text, so the count phrase must end there: "1 classes" would not
    // match "1 class  ·  ".
    QString one;  // the line of a course with one class starts so
    // Arabic uses a word of its own for two, without a numeral, while English changes to the
    // plural and Chinese changes just the number.
    QString two;  // with two
  } cases[] = {
      {QStringLiteral("en"), QStringLiteral("1 class  ·  "), QStringLiteral("2 classes  ·  ")},
      {QStringLiteral("ar"), QStringLiteral("محاضرة واحدة  ·  "), QStringLiteral("محاضرتان  ·  ")},
      {QStringLiteral("zh-Hant"), QStringLiteral("1 堂課  ·  "), QStringLiteral("2 堂課  ·  ")},
  };
  // A harness per case, since the language is set when the harness is built.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.toStdString());
    ScreenHarness screen(c.tag, {}, ScreenHarness::Ports::real);
    ASSERT_NE(screen.showRootView(), nullptr);
    const std::vector<qint64> ids =
        seedCourses(screen, {QStringLiteral("Organic Chemistry"), QStringLiteral("Data Structures")});
    // One lecture for the first course and two for the second, so both forms are seen on one page.
    addLecture(screen, ids.at(0), QStringLiteral("Week 1: atoms"), 1);
    addLecture(screen, ids.at(1), QStringLiteral("Week 1: arrays"), 1);
    addLecture(screen, ids.at(1), QStringLiteral("Week 2: heaps"), 2);
    // The root view was shown before the seeding, so a list loaded while empty has to be read
    // again.
    screen.container().invalidate(coursesListProvider);
    screen.container().read(appRouterProvider)->go(QStringLiteral("/lectures"));
    QQuickItem* one = waitFor(screen, QStringLiteral("courseTile_%1").arg(ids.at(0)));
    QQuickItem* two = waitFor(screen, QStringLiteral("courseTile_%1").arg(ids.at(1)));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The tile may come up before its lectures are counted, so the beginning of its line is
    // polled; on failure the actual text is printed.
    EXPECT_TRUE(waitUntil([&] { return one->property("subtitle").toString().startsWith(c.one); }))
        << one->property("subtitle").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return two->property("subtitle").toString().startsWith(c.two); }))
        << two->property("subtitle").toString().toStdString();
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("classes-counts"));
  }
}

}  // namespace
