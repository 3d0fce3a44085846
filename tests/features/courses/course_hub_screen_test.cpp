// The course hub in the real root view under Xvfb (real router, dialog host and snack bar; a temporary
// database): reached from the course list, its lectures opened, renamed and merged, its preview card's
// units and professor/syllabus dialog, the recording screen opened for the course, all by mouse and
// keyboard; saved as screenshots in English, Arabic (mirrored) and Traditional Chinese.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/knowledge_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/audio/playback_providers.h"

#include "../review/review_fixture.h"

#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/recording_session_rig.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace test_support;

namespace {

// The language tags that TheHubInEveryLanguage goes through; a fresh screen and database are made
// for each. The first, "en", also gets the narrow-window screenshot.
const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// The stored preview of the seeded course. Its three modules become previewUnit_0 to
// previewUnit_2, so the tests wait for previewUnit_2 to know that the whole list is open; a module
// more or less here changes that number. The last module's prep is empty, which puts a unit
// without preparation text on the card too.
const QString kPreviewJson = QStringLiteral(
    R"({"overview":"How cells build, copy and read their genes, from membranes to protein synthesis.",)"
    R"("modules":[{"title":"Membranes and transport","prep":"Revise diffusion and osmosis."},)"
    R"({"title":"DNA replication","prep":"Draw the replication fork once."},)"
    R"({"title":"Transcription and translation","prep":""}],)"
    R"("prep_points":["Bring the cell atlas","Read chapter 2 before week 1"],"keywords":["cell"]})");

// What seed() has put in the database. The order of the ids matters to the tests: at(0) is the
// newest lecture, whose title the hub shows as its subtitle, and back() is the oldest one still
// linked to the course.
struct HubSeed {
  qint64 course = 0;
  std::vector<qint64> lectures;  // newest first
};

// Helpers shared by the tests below. The usual order is to build a ScreenHarness, call seed(),
// then showRootView(), then openHub() or openInSelectMode(), so that the rows exist before the
// first page reads them. The fixture itself holds no state: each helper is static and works on the
// harness it is given.
class CourseHubScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies may take a working
    // renderer for granted.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  // The key goes to the window and from there to whichever item has the focus, so callers first
  // make sure that the right item holds it.
  static void key(ScreenHarness& screen, Qt::Key key) { QTest::keyClick(&screen.window(), key); }
  static void type(ScreenHarness& screen, const QString& text) {
    // Each character passes through Latin-1, and toLatin1() gives 0 for one outside it. Text typed
    // this way must therefore be Latin, even though titles in the database may be Chinese.
    for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
  }
  // The hub's list scrolled, within its bounds, so that the item is in view.
  static void scrollTo(ScreenHarness& screen, QQuickItem* item, qreal margin = 40) {
    // The namespace must be spelled out: inside the class the member of the same name hides the
    // function from test_support, and an unqualified call would not find the one with these
    // parameters.
    test_support::scrollTo(screen.window(), find(screen, QStringLiteral("hubList")), item, margin);
  }

  // A course with a professor, a stored preview, three lectures (the oldest of 3 725 s without audio)
  // and two practice questions.
  static HubSeed seed(ScreenHarness& screen, bool withPreview = true) {
    // Fills the database directly, without the user interface, and awaits each step because the
    // next one needs its id: the course needs the workspace, and the links, the preview and the
    // nodes need the course. It can be called twice on one screen, which then holds two separate
    // courses.
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    HubSeed seeded;
    CoursesCompanion::InsertOptions course;
    course.professorName = QStringLiteral("Dr. Lin");
    seeded.course = awaitTask(database.courses().insert(CoursesCompanion::insert(
        workspace.id(), QStringLiteral("Cell Biology and Molecular Genetics"), reviewTime(0), std::move(course))));
    // The three lists run in parallel, newest lecture first. The long first title tests how rows
    // and dialogs cope with little room, and the Chinese one shows up again in the default name of
    // a merge.
    const QStringList titles{QStringLiteral("Week 3: from DNA to protein, transcription and translation in detail"),
                             QStringLiteral("Week 2: membranes"), QStringLiteral("第一週：細胞")};
    // The first lecture is stored as 59 s but its file is reported as 45:10, so a row that shows
    // 45:10 must have taken the player's length. The second proves nothing of the kind, as 2710 s
    // is 45:10 already.
    const std::vector<qint64> lengths{59, 2710, 3725};
    const QStringList audio{QStringLiteral("recordings/week3.wav"), QStringLiteral("recordings/week2.wav"), QString()};
    for (int i = 0; i < 3; ++i) {
      RecordingsCompanion::InsertOptions options;
      options.durationSec = lengths.at(std::size_t(i));
      options.audioPath = audio.at(i);
      // The offsets (3 - i) * 60 * 24 * 7 are 30240, 20160 and 10080, so the first title gets the
      // latest time and the ids are collected newest first.
      const qint64 id = awaitTask(database.recordings().insert(RecordingsCompanion::insert(
          1, 1, titles.at(i), QStringLiteral("lecture"), reviewTime((3 - i) * 60 * 24 * 7), std::move(options))));
      // A lecture belongs to a course through a row of its own in this table. Deleting that row
      // takes the lecture off the hub and leaves the recording, which the last test uses.
      awaitTask(database.lectureCourses().insert(LectureCoursesCompanion::insert(id, seeded.course)));
      seeded.lectures.push_back(id);
    }
    if (withPreview) {
      awaitTask(database.coursePreviews().insert(CoursePreviewsCompanion::insert(seeded.course, kPreviewJson, reviewTime(0))));
    }
    // The root and the point "Cells" are the two nodes that the knowledge map's figure is expected
    // to count. The two questions hang on the point and give the quiz figure something to offer.
    const qint64 root = addExamRoot(database, seeded.course);
    addQuestions(database, addExamPoint(database, seeded.course, root, QStringLiteral("Cells")), 2);
    return seeded;
  }

  // The audio files are read by a player that reports 45:10 for each.
  static std::vector<rx::Override> player() {
    // The type is written out so that the lambda's pointer to the fake player is converted to a
    // pointer to the AudioPlayer interface. Each call makes a new player with its own log, so the
    // lengths of several files can be read independently of each other.
    std::function<std::unique_ptr<AudioPlayer>()> factory = [] {
      auto fake = std::make_unique<FakeAudioPlayer>(std::make_shared<FakeAudioPlayerLog>());
      // In milliseconds: 2 710 000 ms is 2710 s, or 45 min 10 s.
      fake->loadDuration = 2'710'000;
      return fake;
    };
    return {audioPlayerFactoryProvider.overrideWithValue(factory)};
  }

  // The hub opened as openHub does, with Merge clicked: select mode; its "Merge selected" button.
  static QQuickItem* openInSelectMode(ScreenHarness& screen, const HubSeed& seeded) {
    // The helpers hand back null on failure and leave the assertion to the test, because the
    // ASSERT macros return without a value and cannot stand in a function that returns a pointer.
    if (openHub(screen, seeded) == nullptr) return nullptr;
    QQuickItem* toggle = waitFor(screen, QStringLiteral("hubMergeToggle"));
    if (toggle == nullptr) return nullptr;
    // The button's words are compared in English, so this helper serves English screens;
    // TheHubInEveryLanguage turns select mode on by its own steps.
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Merge"));
    scrollTo(screen, toggle);
    click(screen, toggle);
    QQuickItem* mergeSelected = waitFor(screen, QStringLiteral("hubMergeSelected"));
    // The same button now leaves select mode, hence its new text. It is checked after "Merge
    // selected" has appeared, when the mode has surely changed.
    if (mergeSelected != nullptr) {
      EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Cancel"));
    }
    return mergeSelected;
  }

  // Opens the hub of the course over the course list and waits until its lectures are shown.
  static QQuickItem* openHub(ScreenHarness& screen, const HubSeed& seeded) {
    // The list is made the current page first and the hub pushed over it, so that a later pop()
    // has a page to return to. This also lets a test call the helper again for another course.
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    router->go(QStringLiteral("/lectures"));
    router->push(routes::course(seeded.course));
    // The oldest linked lecture's row is the sign that the list has loaded. A test that unlinks
    // lectures must shorten seeded.lectures as well, or this would wait for a row that never
    // comes.
    if (waitFor(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.back())) == nullptr) return nullptr;
    if (!stackSettles(screen)) return nullptr;
    // The page itself is returned so that a test can look for items under it, such as the app
    // bar's title, without meeting an item of the same name on another page.
    return find(screen, QStringLiteral("page_CourseHubPage"));
  }
};

// One walk through the hub's ways in and out: tile, rename, lecture, materials and quiz. Each
// visit ends back on the hub before the next begins, and the router's location is the proof of
// where a click has led. At the end no warning may name the feature's own source folder.
TEST_F(CourseHubScreenTest, FromTheCourseListToALectureAndARename) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);
  // Started after the seeding and before the first page is built, so that warnings given while the
  // hub is built are caught too.
  LogCapture log;
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

  // The course list's tile opens the hub.
  router->go(QStringLiteral("/lectures"));
  click(screen, waitFor(screen, QStringLiteral("courseTile_%1").arg(seeded.course)));
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::course(seeded.course); }));
  QQuickItem* page = waitFor(screen, QStringLiteral("page_CourseHubPage"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(stackSettles(screen));
  QQuickItem* newest = waitFor(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(0)));
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(findItem(page, QStringLiteral("appBarTitle"))->property("text").toString(),
            QStringLiteral("Cell Biology and Molecular Genetics"));
  // The subtitle is the newest lecture's title, compared with the row's own text and not with a
  // second copy of the string.
  EXPECT_EQ(findItem(page, QStringLiteral("appBarSubtitle"))->property("text").toString(),
            newest->property("title").toString());
  // The oldest lecture has no audio: its stored length; the others the probed one.
  QQuickItem* oldest = find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(2)));
  // 3725 s is 1 h, 2 min and 5 s. Without an audio file there is nothing to probe, so the stored
  // length is expected at once, with no waiting.
  EXPECT_TRUE(oldest->property("subtitle").toString().endsWith(QStringLiteral("  ·  1:02:05")));
  // The stored 59 s may be shown until the player has reported the file's length, so the text is
  // polled.
  EXPECT_TRUE(waitUntil([&] { return newest->property("subtitle").toString().endsWith(QStringLiteral("  ·  45:10")); }))
      << newest->property("subtitle").toString().toStdString();
  // The figure becomes usable once the course's questions are known; the click on it further down
  // needs that.
  EXPECT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("hubQuizFigure"))->isEnabled(); }));

  // Rename from the row's menu, by keyboard: Space opens the menu, the dialog saves the new title and the
  // row follows.
  QQuickItem* menu = find(screen, QStringLiteral("lectureMenu_%1").arg(seeded.lectures.at(1)));
  ASSERT_NE(menu, nullptr);
  // The window must be active before the keyboard steps, since they rely on an item having the
  // active focus.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  menu->forceActiveFocus();
  key(screen, Qt::Key_Space);
  QQuickItem* rename = waitFor(screen, QStringLiteral("lectureRename"));
  ASSERT_NE(rename, nullptr);
  // The click aims at the place where the entry stands, so the menu is left to come to rest first.
  settle();
  click(screen, rename);
  QQuickItem* field = waitFor(screen, QStringLiteral("textInputField"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
  // The old title is not deleted first. The row must end up as exactly "Membranes", so the dialog
  // has to open with its text selected; otherwise the typed text would be joined to "Week 2:
  // membranes".
  type(screen, QStringLiteral("Membranes"));
  key(screen, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] {
    // The row is looked up again at each poll and may be missing for a moment, so the check also
    // holds if the list builds the row anew after the change.
    QQuickItem* row = find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(1)));
    return row != nullptr && row->property("title").toString() == QLatin1String("Membranes");
  }));

  // A tap on a lecture opens its page; back returns to the hub.
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("textInputField"))); }));
  // The dialog has to be out of the way before the row is clicked, or it could take the click
  // meant for the row.
  settle();
  QQuickItem* third = find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(2)));
  scrollTo(screen, third);
  click(screen, third);
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::lecture(seeded.lectures.at(2)); }))
      << router->location().toStdString();
  ASSERT_TRUE(stackSettles(screen));
  router->pop();
  // The location can change before the pages have stopped moving, so both are awaited; a click in
  // between could land on the leaving page.
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::course(seeded.course); }));
  ASSERT_TRUE(stackSettles(screen));

  // The materials figure opens the course's materials.
  QQuickItem* materials = waitFor(screen, QStringLiteral("hubMaterialsFigure"));
  scrollTo(screen, materials);
  click(screen, materials);
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::courseBooks(seeded.course); }))
      << router->location().toStdString();
  ASSERT_TRUE(stackSettles(screen));
  router->pop();
  ASSERT_TRUE(stackSettles(screen));

  // The quiz figure opens the course's scope sheet; Escape closes it.
  QQuickItem* quiz = waitFor(screen, QStringLiteral("hubQuizFigure"));
  scrollTo(screen, quiz);
  click(screen, quiz);
  // The sheet lies over the hub and is no page of its own: the hub is still there, and the
  // location checked after Escape has not changed.
  ASSERT_NE(waitFor(screen, QStringLiteral("page_CourseHubPage")), nullptr);
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("scopeStart"))); }));
  settle();
  key(screen, Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("scopeStart"))); }));
  EXPECT_EQ(router->location(), routes::course(seeded.course));
  // Warnings from elsewhere do not count here; the filter keeps those whose text contains the path
  // of the course feature.
  const QStringList ours = log.warnings().filter(QRegularExpression(QStringLiteral("features/courses/")));
  EXPECT_TRUE(ours.isEmpty()) << ours.join('\n').toStdString();
}

// Direction marks in a stored name could make it read as something else on screen. The tile, the
// app bar and the lecture row must show the names without the marks, while the database keeps
// them.
TEST_F(CourseHubScreenTest, NamesWithDirectionalOverridesShowInTheOrderTheyAreStored) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);
  // "Bidi", RIGHT-TO-LEFT OVERRIDE, "gnp.exe", POP DIRECTIONAL FORMATTING would read "Bidiexe.png".
  const QString rlo(QChar(0x202E));
  const QString pdf(QChar(0x202C));
  // Stored are 13 characters: "Bidi", the override, "gnp.exe" and the closing mark. Shown are the
  // 11 of "Bidignp.exe".
  const QString courseName = QStringLiteral("Bidi") + rlo + QStringLiteral("gnp.exe") + pdf;
  // U+2067 opens a right-to-left isolate that is never closed, so a name with an unpaired mark is
  // covered as well.
  const QString lectureTitle = QStringLiteral("Notes") + QString(QChar(0x2067)) + QStringLiteral("fdp.exe");
  // Written with bound values, which keeps the marks as they are, and before the root view is
  // shown, so that the first read already finds the new names.
  awaitTask(screen.database()->customStatement(QStringLiteral("UPDATE courses SET name = ? WHERE id = ?"),
                                               {SqlValue(courseName), SqlValue(seeded.course)}));
  awaitTask(screen.database()->customStatement(QStringLiteral("UPDATE recordings SET title = ? WHERE id = ?"),
                                               {SqlValue(lectureTitle), SqlValue(seeded.lectures.at(0))}));
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

  router->go(QStringLiteral("/lectures"));
  QQuickItem* tile = waitFor(screen, QStringLiteral("courseTile_%1").arg(seeded.course));
  ASSERT_NE(tile, nullptr);
  // The exact comparison fails if a mark is still in the text, even one that cannot be seen.
  EXPECT_EQ(tile->property("title").toString(), QStringLiteral("Bidignp.exe"));
  // The newest lecture's title in the tile's line, after the count.
  EXPECT_TRUE(waitUntil([&] { return tile->property("subtitle").toString().endsWith(QStringLiteral("Notesfdp.exe")); }))
      << tile->property("subtitle").toString().toStdString();

  QQuickItem* page = openHub(screen, seeded);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(findItem(page, QStringLiteral("appBarTitle"))->property("text").toString(), QStringLiteral("Bidignp.exe"));
  EXPECT_EQ(findItem(page, QStringLiteral("appBarSubtitle"))->property("text").toString(), QStringLiteral("Notesfdp.exe"));
  EXPECT_EQ(find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(0)))->property("title").toString(),
            QStringLiteral("Notesfdp.exe"));
  settle();
  screen.screenshot(QStringLiteral("course-hub-bidi-name"));
  // Stored as they came.
  const SqlResult stored = awaitTask(screen.database()->customSelect(QStringLiteral("SELECT name FROM courses WHERE id = ?"),
                                                                     {SqlValue(seeded.course)}));
  // The full name with both marks must come back, which shows that they are dropped for display
  // and not on the way into or out of the database.
  EXPECT_EQ(stored.rows.at(0).at(0).text(), courseName);
}

// The knowledge map's figure counts the course's nodes, follows a change of them, and opens the course's
// map by mouse and by keyboard.
TEST_F(CourseHubScreenTest, TheKnowledgeMapFigureCountsTheNodesAndOpensTheMap) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);  // the exam root and one exam point
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(openHub(screen, seeded), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const QString hub = routes::course(seeded.course);
  const QString map = routes::knowledgeMap(seeded.course);
  QQuickItem* figure = waitFor(screen, QStringLiteral("hubMapFigure"));
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(waitUntil([&] { return figure->property("value").toInt() == 2; })) << figure->property("value").toInt();
  // A screen reader hears the count along with the label, here "2" after the translated name.
  EXPECT_EQ(accessibleName(figure), l10n::tr().knowledgeMap() + QStringLiteral(" 2"));

  // A node more: the figure follows.
  awaitTask(screen.database()->knowledgeNodes().insert(
      KnowledgeNodesCompanion::insert(seeded.course, QStringLiteral("Membranes"))));
  // The row was inserted behind the provider's back, so the provider is told to read again; the
  // figure then goes from 2 to 3.
  screen.container().invalidate(courseNodesProvider(seeded.course));
  EXPECT_TRUE(waitUntil([&] { return figure->property("value").toInt() == 3; })) << figure->property("value").toInt();

  // A click opens the map with the course's nodes; back returns to the hub.
  click(screen, figure);
  ASSERT_TRUE(waitUntil([&] { return router->location() == map; })) << router->location().toStdString();
  ASSERT_NE(waitFor(screen, QStringLiteral("page_KnowledgeGraphPage")), nullptr);
  ASSERT_TRUE(stackSettles(screen));
  router->pop();
  ASSERT_TRUE(waitUntil([&] { return router->location() == hub; }));
  ASSERT_TRUE(stackSettles(screen));

  // Tab goes from the materials figure to it, with the ring; Enter opens the map.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  // Looked up again after the visit to the map, before the pointer is used for the focus checks.
  figure = waitFor(screen, QStringLiteral("hubMapFigure"));
  ASSERT_NE(figure, nullptr);
  // Focus is given with the Tab reason, as if the user had come by keyboard. The Tab that follows
  // must then land on the map figure and show its ring, which Qt's controls report as visualFocus.
  find(screen, QStringLiteral("hubMaterialsFigure"))->forceActiveFocus(Qt::TabFocusReason);
  key(screen, Qt::Key_Tab);
  EXPECT_TRUE(figure->hasActiveFocus());
  EXPECT_TRUE(figure->property("visualFocus").toBool());
  key(screen, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return router->location() == map; })) << router->location().toStdString();
}

TEST_F(CourseHubScreenTest, NewRecordingRecordsALectureOfTheCourse) {
  // Declared before the rig and the screen and so destroyed after them: the folder, which is
  // deleted with this object, outlasts what records into it.
  QTemporaryDir audio;
  RecordingSessionRig rig(audio.path());
  ScreenHarness screen(QStringLiteral("en"), rig.overrides(), ScreenHarness::Ports::real);
  // The consent is stored beforehand, because the steps below go straight from the button to the
  // microphone and answer no question on the way.
  screen.container().read(preferenceStoreProvider)
      ->setValue(QString::fromLatin1(preference_keys::kConsentClassroomRecording), true);
  const HubSeed seeded = seed(screen, false);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(openHub(screen, seeded), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

  // The button, from the keyboard.
  QQuickItem* record = waitFor(screen, QStringLiteral("hubNewRecording"));
  ASSERT_NE(record, nullptr);
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  record->forceActiveFocus();
  key(screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::newLecture(seeded.course); }))
      << router->location().toStdString();
  QQuickItem* mic = nullptr;
  // The lambda also fills mic, so the click below uses the very item that was last seen shown and
  // enabled.
  ASSERT_TRUE(waitUntil([&] {
    mic = find(screen, QStringLiteral("micButton"));
    return shown(mic) && mic->isEnabled();
  }));
  ASSERT_TRUE(stackSettles(screen));

  // Record, end: the new lecture belongs to the course and its page replaces the recording screen.
  click(screen, mic);
  const auto notifier = screen.container().read(recordingSessionProvider.notifier);
  ASSERT_TRUE(waitUntil([&] { return notifier->state().status == RecordingSessionStatus::recording; }));
  // Read while the recording runs, when the state holds an id, and kept because the lecture's page
  // and its link are checked against it after the end.
  const qint64 id = *notifier->state().recordingId;
  click(screen, find(screen, QStringLiteral("endButton")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::lecture(id); }))
      << router->location().toStdString();
  const SqlResult link = awaitTask(screen.database()->customSelect(
      QStringLiteral("SELECT course_id FROM lecture_courses WHERE recording_id = ?"), {SqlValue(id)}));
  // Exactly one link: none would leave the lecture out of the course, and a second would list it
  // twice or elsewhere. It also guards the access to the first row below.
  ASSERT_EQ(link.rows.size(), 1u);
  EXPECT_EQ(link.rows.at(0).at(0).integer(), seeded.course);

  // Back on the hub the new lecture leads the list.
  ASSERT_TRUE(stackSettles(screen));
  // A single pop must reach the hub. If the recording screen were still underneath, the location
  // would be that of the new lecture instead.
  router->pop();
  EXPECT_TRUE(waitUntil([&] { return router->location() == routes::course(seeded.course); }));
  EXPECT_NE(waitFor(screen, QStringLiteral("lectureRow_%1").arg(id)), nullptr);
}

// The units are opened with one key and closed with another, then the dialog is left once with
// Escape and once with Save. The same meta line is read after each, so it shows both that Escape
// changes nothing and that Save takes effect.
TEST_F(CourseHubScreenTest, PreviewUnitsAndTheProfessorDialog) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(openHub(screen, seeded), nullptr);
  QQuickItem* meta = waitFor(screen, QStringLiteral("previewMetaLine"));
  ASSERT_NE(meta, nullptr);
  // No syllabus has been seeded, so the line names the professor alone.
  EXPECT_EQ(meta->property("text").toString(), QStringLiteral("Professor: Dr. Lin"));
  // The button offers to regenerate because the course already has a stored preview.
  EXPECT_EQ(find(screen, QStringLiteral("previewGenerate"))->property("text").toString(), QStringLiteral("Regenerate"));

  // The units open and close from the keyboard.
  QQuickItem* units = waitFor(screen, QStringLiteral("previewUnits"));
  ASSERT_NE(units, nullptr);
  EXPECT_FALSE(shown(find(screen, QStringLiteral("previewUnit_0"))));
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  units->forceActiveFocus();
  key(screen, Qt::Key_Space);
  // Space opens the list and Return closes it with the focus still on the heading; the last unit
  // is awaited for opening and the first for closing.
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("previewUnit_2"))); }));
  key(screen, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("previewUnit_0"))); }));

  // The dialog: Escape leaves everything as it was.
  click(screen, find(screen, QStringLiteral("previewEditMeta")));
  QQuickItem* professor = waitFor(screen, QStringLiteral("previewProfessorField"));
  ASSERT_NE(professor, nullptr);
  ASSERT_TRUE(waitUntil([&] { return professor->hasActiveFocus(); }));
  EXPECT_EQ(professor->property("text").toString(), QStringLiteral("Dr. Lin"));
  // The added letter makes the field differ from the stored name; without a change, Escape would
  // prove nothing.
  type(screen, QStringLiteral("X"));
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("previewProfessorField"))); }));
  settle();
  EXPECT_EQ(meta->property("text").toString(), QStringLiteral("Professor: Dr. Lin"));

  // Saved: professor cleared, a syllabus typed; the card follows.
  click(screen, find(screen, QStringLiteral("previewEditMeta")));
  professor = waitFor(screen, QStringLiteral("previewProfessorField"));
  ASSERT_NE(professor, nullptr);
  ASSERT_TRUE(waitUntil([&] { return professor->hasActiveFocus(); }));
  // Sent without key(), which takes no modifier. Selecting the text and deleting it leaves an
  // empty field, which has to be saved as no professor.
  QTest::keyClick(&screen.window(), Qt::Key_A, Qt::ControlModifier);
  key(screen, Qt::Key_Delete);
  key(screen, Qt::Key_Tab);
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("previewSyllabusField"))->hasActiveFocus(); }));
  type(screen, QStringLiteral("Week 1 cells"));
  QQuickItem* syllabusHeight = find(screen, QStringLiteral("previewSyllabusField"));
  EXPECT_GE(syllabusHeight->height(), 4 * 14);
  click(screen, find(screen, QStringLiteral("previewMetaSave")));
  // With the professor gone and a syllabus given, the line holds the syllabus note and no leftover
  // "Professor:" label.
  EXPECT_TRUE(waitUntil([&] { return meta->property("text").toString() == QLatin1String("Syllabus provided"); }))
      << meta->property("text").toString().toStdString();
  EXPECT_EQ(find(screen, QStringLiteral("previewSourceLine"))->property("text").toString(), l10n::tr().previewFromSyllabus());
}

// Covers the merge from the ticks to the merged lecture's page, with a refused name and a
// cancelled dialog in between. The ticks survive the cancel, so the second round opens the dialog
// without ticking again.
TEST_F(CourseHubScreenTest, MergingTwoLecturesByMouseAndKeyboard) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  QQuickItem* mergeSelected = openInSelectMode(screen, seeded);
  ASSERT_NE(mergeSelected, nullptr);
  // Merging needs two lectures: the button is off with none ticked, still off with one, and on
  // with two.
  EXPECT_FALSE(mergeSelected->isEnabled());
  // In select mode the rows give up their menus, so renaming and the like cannot start in the
  // middle of a choice.
  EXPECT_FALSE(shown(find(screen, QStringLiteral("lectureMenu_%1").arg(seeded.lectures.at(0)))));

  // Tick the newest by its box and the oldest by its row: the button counts two and works.
  QQuickItem* box = waitFor(screen, QStringLiteral("lectureCheck_%1").arg(seeded.lectures.at(0)));
  scrollTo(screen, box);
  click(screen, box);
  EXPECT_TRUE(waitUntil([&] { return box->property("checked").toBool(); }));
  EXPECT_FALSE(mergeSelected->isEnabled());
  QQuickItem* oldest = find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(2)));
  scrollTo(screen, oldest);
  click(screen, oldest);
  EXPECT_TRUE(waitUntil([&] { return mergeSelected->isEnabled(); }));
  EXPECT_EQ(mergeSelected->property("text").toString(), QStringLiteral("Merge selected (2)"));
  // The click on the row ticked it and did not open the lecture, as it would outside select mode.
  EXPECT_EQ(router->location(), routes::course(seeded.course));

  // The dialog: oldest first, the default name selected; a blank name is refused until typed again.
  scrollTo(screen, mergeSelected);
  click(screen, mergeSelected);
  QQuickItem* name = waitFor(screen, QStringLiteral("mergeNameField"));
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(waitUntil([&] { return name->hasActiveFocus(); }));
  // The default name comes from the oldest lecture, although the newest was ticked first: the
  // order follows the lectures' dates and not the clicks. The same holds for the two lines checked
  // below.
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("第一週：細胞 (merged)"));
  EXPECT_EQ(name->property("selectedText").toString(), name->property("text").toString());
  EXPECT_TRUE(find(screen, QStringLiteral("mergeLine_0"))->property("text").toString().endsWith(QStringLiteral("  第一週：細胞")));
  EXPECT_TRUE(find(screen, QStringLiteral("mergeLine_1"))->property("text").toString().endsWith(QStringLiteral("  Week 3: from DNA to protein, transcription and translation in detail")));
  // The default name is selected, so the three blanks replace it, and Return meets a name with
  // nothing but spaces in it.
  type(screen, QStringLiteral("   "));
  key(screen, Qt::Key_Return);
  QQuickItem* error = waitFor(screen, QStringLiteral("mergeNameError"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->property("text").toString(), l10n::tr().enterMergedName());
  EXPECT_TRUE(shown(name));
  // The field now holds three blanks and "a"; one visible character is enough to take the error
  // away.
  type(screen, QStringLiteral("a"));
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("mergeNameError"))); }));
  // At most 80 characters.
  QTest::keyClick(&screen.window(), Qt::Key_A, Qt::ControlModifier);
  // Ninety characters are typed and the last ten must be refused.
  type(screen, QString(90, QLatin1Char('x')));
  EXPECT_EQ(name->property("text").toString().size(), 80);
  screen.screenshot(QStringLiteral("merge-dialog-typed"));

  // Escape: nothing merged, select mode stays.
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("mergeNameField"))); }));
  settle();
  EXPECT_EQ(router->location(), routes::course(seeded.course));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("hubMergeSelected"))));

  // Again, a name and Enter: the merged lecture's page.
  click(screen, find(screen, QStringLiteral("hubMergeSelected")));
  name = waitFor(screen, QStringLiteral("mergeNameField"));
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(waitUntil([&] { return name->hasActiveFocus(); }));
  type(screen, QStringLiteral("Weeks 1 and 3"));
  key(screen, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    // "/lectures/new" has the same beginning as a lecture's page and is left out, so that what
    // follows the prefix can be read as an id.
    return router->location().startsWith(QStringLiteral("/lectures/")) && router->location() != QStringLiteral("/lectures/new");
  })) << router->location().toStdString();
  // From "/lectures/17" this takes 17. Text that is no number would give 0, and the query below
  // would then be expected to find no row.
  const qint64 merged = router->location().mid(QStringLiteral("/lectures/").size()).toLongLong();
  const SqlResult row = awaitTask(screen.database()->customSelect(
      QStringLiteral("SELECT title FROM recordings WHERE id = ?"), {SqlValue(merged)}));
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.rows.at(0).at(0).text(), QStringLiteral("Weeks 1 and 3"));

  // Back on the hub: two lectures, select mode off.
  ASSERT_TRUE(stackSettles(screen));
  router->pop();
  EXPECT_NE(waitFor(screen, QStringLiteral("lectureRow_%1").arg(merged)), nullptr);
  EXPECT_FALSE(shown(find(screen, QStringLiteral("hubMergeSelected"))));
  // The lecture that went into the merge is no longer listed by itself; the merged one has taken
  // its place.
  EXPECT_FALSE(shown(find(screen, QStringLiteral("lectureRow_%1").arg(seeded.lectures.at(0)))));
}

// In select mode a lecture row of which only a strip shows at the list's bottom edge takes a click on
// that strip: it is ticked, once.
TEST_F(CourseHubScreenTest, ARowPartlyShownAtTheBottomEdgeTakesItsClick) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  // A small window makes the list longer than its view, so that rows can be cut off at the bottom
  // edge.
  screen.window().resize(800, 600);
  const HubSeed seeded = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(openInSelectMode(screen, seeded), nullptr);
  settle();
  // The scrolling is done on the flickable, whose height and content position the sums below are
  // about.
  QQuickItem* list = flickableOf(find(screen, QStringLiteral("hubList")));
  ASSERT_NE(list, nullptr);
  // The strips of 35 px and of 12 px a person sees of a row at the edge.
  for (const qreal strip : {35.0, 12.0}) {
    SCOPED_TRACE(strip);
    // The first row that the list can leave with only that strip shown.
    QQuickItem* row = nullptr;
    QQuickItem* box = nullptr;
    qreal contentY = 0;
    for (const qint64 id : seeded.lectures) {
      QQuickItem* candidate = find(screen, QStringLiteral("lectureRow_%1").arg(id));
      QQuickItem* candidateBox = find(screen, QStringLiteral("lectureCheck_%1").arg(id));
      // A row ticked in the first round is passed over: a second click would untick it, and the
      // check would fail for the wrong reason.
      if (candidate == nullptr || candidateBox == nullptr || candidateBox->property("checked").toBool()) continue;
      // The row's top is measured in the content's coordinates, which do not change with
      // scrolling, so it can be turned into a scroll position.
      const qreal top = candidate->mapToItem(list->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      // The view's lower edge lies at contentY + height. With a row at 900, a list 500 high and a
      // strip of 35, contentY is 435: the view ends at 935 and shows the row's first 35 px.
      const qreal wanted = top + strip - list->height();
      const auto [least, most] = scrollRange(list);
      // Rows too near the start or the end would need a position beyond the list's range;
      // scrolling there would stop short and show another strip than intended.
      if (wanted < least || wanted > most) continue;
      row = candidate;
      box = candidateBox;
      contentY = wanted;
      break;
    }
    ASSERT_NE(row, nullptr) << "no row can stand at the edge";
    scrollFlickable(screen.window(), list, contentY);
    waitForStill(screen.window(), row);
    const QPointF rowTop = row->mapToItem(list, QPointF(0, 0));
    // The click point is worked out from the strip, so the row must really stand there, give or
    // take a pixel of rounding.
    ASSERT_NEAR(list->height() - rowTop.y(), strip, 1);
    // Near the strip's lower end, inside the window.
    const QPoint at = row->mapToScene(QPointF(row->width() / 2, strip - 4)).toPoint();
    ASSERT_LT(at.y(), screen.window().height());
    QTest::mouseMove(&screen.window(), at);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(waitUntil([&] { return box->property("checked").toBool(); })) << row->objectName().toStdString();
    // A click handled twice, by the box and by the row, would tick and untick again. The second
    // look after a pause catches that.
    settle();
    EXPECT_TRUE(box->property("checked").toBool()) << "ticked once";
  }
}

// A row's menu closed with Escape leaves no tip in the way: a quick click on Merge, just above the row's
// menu button, turns select mode on.
TEST_F(CourseHubScreenTest, AQuickClickOnMergeAfterARowMenuReachesMerge) {
  ScreenHarness screen(QStringLiteral("en"), player(), ScreenHarness::Ports::real);
  const HubSeed seeded = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(openHub(screen, seeded), nullptr);
  QQuickItem* toggle = waitFor(screen, QStringLiteral("hubMergeToggle"));
  ASSERT_NE(toggle, nullptr);
  // Scrolled before the menu is opened, so that nothing has to move between closing the menu and
  // the click on Merge.
  scrollTo(screen, toggle);
  QQuickItem* rowMenu = find(screen, QStringLiteral("lectureMenu_%1").arg(seeded.lectures.at(0)));
  ASSERT_NE(rowMenu, nullptr);
  click(screen, rowMenu);
  ASSERT_NE(waitFor(screen, QStringLiteral("lectureRename")), nullptr);
  settle();
  key(screen, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("lectureRename"))); }));
  settle(std::chrono::milliseconds(800));  // longer than a tip's delay
  // Sent straight to the button's point. Anything lying over the button, such as a tip from the
  // menu button below it, would take the click, and the text would stay "Merge".
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, pointOn(toggle));
  EXPECT_TRUE(waitUntil([&] { return toggle->property("text").toString() == QLatin1String("Cancel"); }))
      << toggle->property("text").toString().toStdString();
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("hubMergeSelected"))); }));
}

// Mostly a tour for the screenshots, with enough checks to make sure each picture shows the state
// it is named for. A failed ASSERT ends the whole test, so the remaining languages are then not
// shown.
TEST_F(CourseHubScreenTest, TheHubInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag, player(), ScreenHarness::Ports::real);
    const HubSeed seeded = seed(screen);
    ASSERT_NE(screen.showRootView(), nullptr);
    ASSERT_NE(openHub(screen, seeded), nullptr);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
    // The picture waits for the quiz figure to be enabled, so that it does not catch the hub half
    // loaded.
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("hubQuizFigure"))->isEnabled(); }));
    click(screen, waitFor(screen, QStringLiteral("previewUnits")));
    ASSERT_NE(waitFor(screen, QStringLiteral("previewUnit_2")), nullptr);
    settle();
    screen.screenshot(QStringLiteral("course-hub"));
    if (languageTag == QLatin1String("en")) {
      screen.window().resize(800, 600);
      settle(std::chrono::milliseconds(500));
      screen.screenshot(QStringLiteral("course-hub-narrow"));
      // Back to the wide window before going on, so that the later English pictures do not stay at
      // 800 by 600.
      screen.window().resize(1280, 720);
      settle();
    }

    // Select mode with two ticked, scrolled to the lectures.
    QQuickItem* toggle = find(screen, QStringLiteral("hubMergeToggle"));
    scrollTo(screen, toggle);
    click(screen, toggle);
    // The rows take their boxes and the list lays itself out again before the boxes are clicked.
    settle();
    for (const qint64 id : {seeded.lectures.at(0), seeded.lectures.at(1)}) {
      QQuickItem* box = waitFor(screen, QStringLiteral("lectureCheck_%1").arg(id));
      ASSERT_NE(box, nullptr);
      click(screen, box);
      ASSERT_TRUE(waitUntil([&] { return box->property("checked").toBool(); })) << id;
    }
    QQuickItem* mergeSelected = find(screen, QStringLiteral("hubMergeSelected"));
    ASSERT_TRUE(waitUntil([&] { return mergeSelected->isEnabled(); }));
    // A wider margin than the usual 40 keeps more of the surroundings of the button in the
    // picture.
    scrollTo(screen, mergeSelected, 120);
    settle();
    screen.screenshot(QStringLiteral("course-hub-select"));

    click(screen, mergeSelected);
    ASSERT_NE(waitFor(screen, QStringLiteral("mergeNameField")), nullptr);
    settle();
    screen.screenshot(QStringLiteral("merge-dialog"));
    // Closing the dialog with Escape merges nothing, so the lectures are still as seeded for the
    // next picture.
    key(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("mergeNameField"))); }));

    QQuickItem* edit = find(screen, QStringLiteral("previewEditMeta"));
    scrollTo(screen, edit);
    click(screen, edit);
    ASSERT_NE(waitFor(screen, QStringLiteral("previewProfessorField")), nullptr);
    settle();
    screen.screenshot(QStringLiteral("course-preview-meta"));
    key(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("previewProfessorField"))); }));

    // The first hub is taken away before the other is pushed; otherwise its items of the same
    // names could answer the searches below.
    router->pop();
    // "abc" is no course id. The hub must then show its empty state, without a preview card and
    // without a merge button, as there is no course to act on.
    router->push(QStringLiteral("/courses/abc"));
    ASSERT_NE(waitFor(screen, QStringLiteral("hubNoLectures")), nullptr);
    ASSERT_TRUE(stackSettles(screen));
    EXPECT_FALSE(shown(find(screen, QStringLiteral("previewCard"))));
    EXPECT_FALSE(shown(find(screen, QStringLiteral("hubMergeToggle"))));
    settle();
    screen.screenshot(QStringLiteral("course-hub-unknown"));
  }
}

// Languages differ in more than the word: English changes its ending, Arabic has a singular and a
// dual that are written without a digit, and Chinese keeps one form for both. Counts of one and
// two are enough to tell these apart.
TEST_F(CourseHubScreenTest, TheHubCountsOneAndTwoClassesInTheFormsOfItsLanguage) {
  const struct {
    QString tag;
    QString one;  // the count beside the lecture block's title with one class
    QString two;  // with two
  } cases[] = {
      {QStringLiteral("en"), QStringLiteral("1 class"), QStringLiteral("2 classes")},
      {QStringLiteral("ar"), QStringLiteral("محاضرة واحدة"), QStringLiteral("محاضرتان")},
      {QStringLiteral("zh-Hant"), QStringLiteral("1 堂"), QStringLiteral("2 堂")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.toStdString());
    ScreenHarness screen(c.tag, player(), ScreenHarness::Ports::real);
    // Two courses of three classes each; the oldest ones leave them until one holds two, the other one.
    HubSeed two = seed(screen, false);
    HubSeed one = seed(screen, false);
    AppDatabase& database = *screen.database();
    // Unlinks the oldest lecture and drops its id from the seed as well, so that openHub waits for
    // a row that is still there. The recording itself stays in the database.
    auto leave = [&](HubSeed& seeded) {
      awaitTask(database.customStatement(
          QStringLiteral("DELETE FROM lecture_courses WHERE recording_id = %1").arg(seeded.lectures.back())));
      seeded.lectures.pop_back();
    };
    // One call takes the first course from three lectures to two, and two calls take the other
    // from three to one. This is done before the root view is shown, so the pages read the final
    // counts.
    leave(two);
    leave(one);
    leave(one);
    ASSERT_NE(screen.showRootView(), nullptr);
    // Both courses are visited on the same screen; openHub goes back to the course list before it
    // pushes the second hub.
    for (const auto& [seeded, expected, name] :
         {std::tuple{two, c.two, QStringLiteral("course-hub-two")}, std::tuple{one, c.one, QStringLiteral("course-hub-one")}}) {
      ASSERT_NE(openHub(screen, seeded), nullptr);
      QQuickItem* count = find(screen, QStringLiteral("hubLectureCount"));
      ASSERT_NE(count, nullptr);
      // A plain copy for the lambda below, since a name from a structured binding can be captured
      // only from C++20 on.
      const QString want = expected;
      EXPECT_TRUE(waitUntil([&] { return count->property("text").toString() == want; }))
          << count->property("text").toString().toStdString();
      settle();
      screen.screenshot(name);
    }
  }
}

}  // namespace
