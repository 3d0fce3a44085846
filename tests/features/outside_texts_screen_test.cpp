// Texts from outside (typed names, transcripts, a material's description) as the screens show them, in
// English, Arabic (mirrored) and Traditional Chinese: the explicit directional formatting characters are
// dropped wherever such a text is shown, so that none reorders itself ("Spk", RIGHT-TO-LEFT OVERRIDE,
// "evil" would read "Spklive"), and the app bar shows a name typed on two lines on one line. The stored
// texts stay as they are. Screenshots outside-texts-<screen>-<language>.png go to build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "features/recording/widgets/live_transcript_feed.h"
#include "l10n/l10n.h"
#include "shared/dialogs/segment_actions.h"

#include "support/await.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

using test_support::awaitTask;
using test_support::find;
using test_support::findItem;
using test_support::ScreenHarness;
using test_support::shown;
using test_support::stackSettles;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

// Written as code points, so that no invisible character sits in this source and reorders it in an
// editor. An override runs until U+202C or the end of the paragraph, while the isolate would need
// U+2069 to close it. Texts below without a closing character therefore leave their run open.
const QString kRlo(QChar(0x202E));  // RIGHT-TO-LEFT OVERRIDE
const QString kPdf(QChar(0x202C));  // POP DIRECTIONAL FORMATTING
const QString kRli(QChar(0x2067));  // RIGHT-TO-LEFT ISOLATE

class OutsideTextsScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so no ScreenHarness is built where
  // canRender() is false.
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }
  QString language() const { return QString::fromLatin1(GetParam()); }
};

}  // namespace

// Runs once per language: it writes the raw texts to the database, opens the pages and compares
// each item's text with the expected one, takes two screenshots, then checks two functions without
// a page and reads one stored name back.
TEST_P(OutsideTextsScreenTest, DirectionalFormattingIsDroppedAndTheAppBarShowsOneLine) {
  ScreenHarness screen(language());
  AppDatabase& db = *screen.database();
  const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  // The line break must come out as one space, while the override must go without leaving a space:
  // the app bar is expected to read "Cell Biology Advancedtxt.exe".
  const qint64 course = awaitTask(
      db.courses().insert(CoursesCompanion::insert(1, QStringLiteral("Cell Biology\nAdvanced") + kRlo + QStringLiteral("txt.exe"), at)));
  RecordingsCompanion::InsertOptions recordingOptions;
  recordingOptions.durationSec = 60;
  // The title breaks with "\r\n", two characters that count as one break: "Week 1: membranes" is
  // expected with a single space.
  const qint64 lecture = awaitTask(db.recordings().insert(RecordingsCompanion::insert(
      1, 1, QStringLiteral("Week 1:\r\nmembranes"), QStringLiteral("lecture"), at, std::move(recordingOptions))));
  // The subtitle case on the course page needs this link, as it expects this lecture's title under
  // the course name.
  awaitTask(db.lectureCourses().insert(LectureCoursesCompanion::insert(lecture, course)));
  struct Segment {
    QString speaker;
    QString text;
  };
  // The first name is shown as typed, less the override. The second reads "Speaker BA" once the
  // override is gone, so its label must be the translated one built from the key "BA".
  const std::vector<Segment> segments{
      {QStringLiteral("Spk") + kRlo + QStringLiteral("evil"), QStringLiteral("The pump moves ") + kRlo +
                                                                   QStringLiteral("3 ions") + kPdf + QStringLiteral(" out.")},
      {QStringLiteral("Speaker ") + kRlo + QStringLiteral("BA"), QStringLiteral("Then ") + kRli + QStringLiteral("2 in.")},
  };
  std::vector<qint64> segmentIds;
  // The ids are kept in the order of the segments, because the item names looked up below are
  // built from them.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    TranscriptSegmentsCompanion::InsertOptions options;
    options.speakerName = segments[i].speaker;
    segmentIds.push_back(awaitTask(db.transcriptSegments().insert(
        TranscriptSegmentsCompanion::insert(lecture, qint64(i) * 4000, segments[i].text, std::move(options)))));
  }
  CourseBooksCompanion::InsertOptions bookOptions;
  // Left in place, the override would make "01 to 21" read "12 ot 10". Both it and its closing
  // character must go.
  bookOptions.rationale = QStringLiteral("Chapters ") + kRlo + QStringLiteral("01 to 21") + kPdf + QStringLiteral(" follow the lectures.");
  const qint64 book = awaitTask(db.courseBooks().insert(CourseBooksCompanion::insert(
      course, QStringLiteral("Molecular Biology of the Cell"), QStringLiteral("openlibrary"), QStringLiteral("OL1"), at,
      std::move(bookOptions))));

  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  // Taken after the harness was made for the language, so that the expected speaker label is in
  // the language of this run.
  const AppLocalizations& t = l10n::tr();

  struct Case {
    const char* what;
    QString route;
    QString page;
    QString item;
    QString shown;
    bool appBar;  // one line, in the page's app bar
  };
  // Cases with the same route stand together, so that eight cases need three navigations: five on
  // the lecture, two on the course and one on the book. A new case belongs beside the others of
  // its route.
  const std::vector<Case> cases{
      {"a speaker label", routes::lecture(lecture), QStringLiteral("page_LectureDetailPage"),
       QStringLiteral("segmentSpeaker_%1").arg(segmentIds[0]), QStringLiteral("Spkevil"), false},
      {"a speaker's key in the label", routes::lecture(lecture), QStringLiteral("page_LectureDetailPage"),
       QStringLiteral("segmentSpeaker_%1").arg(segmentIds[1]), t.speakerLabel(QStringLiteral("BA")), false},
      {"a transcript's text with an override", routes::lecture(lecture), QStringLiteral("page_LectureDetailPage"),
       QStringLiteral("segmentText_%1").arg(segmentIds[0]), QStringLiteral("The pump moves 3 ions out."), false},
      {"a transcript's text with an isolate", routes::lecture(lecture), QStringLiteral("page_LectureDetailPage"),
       QStringLiteral("segmentText_%1").arg(segmentIds[1]), QStringLiteral("Then 2 in."), false},
      {"a lecture title on two lines", routes::lecture(lecture), QStringLiteral("page_LectureDetailPage"),
       QStringLiteral("appBarTitle"), QStringLiteral("Week 1: membranes"), true},
      {"a course name on two lines", routes::course(course), QStringLiteral("page_CourseHubPage"),
       QStringLiteral("appBarTitle"), QStringLiteral("Cell Biology Advancedtxt.exe"), true},
      {"the newest lecture's title under it", routes::course(course), QStringLiteral("page_CourseHubPage"),
       QStringLiteral("appBarSubtitle"), QStringLiteral("Week 1: membranes"), true},
      {"a material's description", routes::courseBook(course, book), QStringLiteral("page_CourseBookDetailPage"),
       QStringLiteral("bookRationale"), QStringLiteral("Chapters 01 to 21 follow the lectures."), false},
  };
  QString opened;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Navigates when the route differs from the last one opened. The ASSERTs end the whole test
    // here, since later cases would be looking at the wrong page.
    if (c.route != opened) {
      router->go(c.route);
      ASSERT_NE(waitFor(screen, c.page), nullptr);
      ASSERT_TRUE(stackSettles(screen));
      opened = c.route;
    }
    // Looked up inside the case's own page, because a name such as "appBarTitle" is used on both
    // the lecture and the course page.
    QQuickItem* page = find(screen, c.page);
    QQuickItem* item = nullptr;
    // The item is searched again at each poll, as it may appear or get its text late. It is
    // captured by reference so that a timeout can print the text last seen.
    ASSERT_TRUE(waitUntil([&] {
      item = findItem(page, c.item);
      return shown(item) && item->property("text").toString() == c.shown;
    })) << (item ? item->property("text").toString().toStdString() : std::string("not shown"));
    if (c.appBar) {
      // The text comparison alone would not notice a title that wraps, since wrapping leaves the
      // text property as it is.
      EXPECT_EQ(item->property("lineCount").toInt(), 1);
      // Within the bar.
      QQuickItem* bar = item->parentItem()->parentItem();
      // The item's own rectangle is mapped into its grandparent, taken to be the bar, so the
      // limits are 0 and the bar's height. If the title is nested differently, the two
      // parentItem() steps must follow.
      const QRectF box = item->mapRectToItem(bar, QRectF(0, 0, item->width(), item->height()));
      EXPECT_GE(box.top(), 0);
      EXPECT_LE(box.bottom(), bar->height());
    }
  }
  // The loop ended on the book page. Waiting for a segment's text, and not just for the page,
  // makes sure that the transcript is in the picture.
  router->go(routes::lecture(lecture));
  ASSERT_NE(waitFor(screen, QStringLiteral("segmentText_%1").arg(segmentIds[0])), nullptr);
  ASSERT_TRUE(stackSettles(screen));
  screen.screenshot(QStringLiteral("outside-texts-lecture"));
  router->go(routes::course(course));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_CourseHubPage")), nullptr);
  ASSERT_TRUE(stackSettles(screen));
  screen.screenshot(QStringLiteral("outside-texts-course"));

  // The live transcript while recording and the delete question show the texts the same way.
  LiveTranscriptSegment live;
  live.speakerName = segments[0].speaker;
  live.text = segments[0].text;
  // Both functions are handed the raw text, so they must drop the characters themselves.
  EXPECT_EQ(live_transcript::row(live, 0).value(QStringLiteral("speakerName")).toString(), QStringLiteral("Spkevil"));
  EXPECT_EQ(segment_actions::deleteBody(segments[0].text), QStringLiteral("The pump moves 3 ions out."));

  // Stored as they came.
  const SqlResult stored = awaitTask(db.customSelect(QStringLiteral("SELECT speaker_name FROM transcript_segments WHERE id = ?"),
                                                     {SqlValue(segmentIds[0])}));
  // Compared with the raw name, override included: dropping it must happen on the way to the
  // screen, never on the way into the database.
  EXPECT_EQ(stored.rows.at(0).at(0).text(), segments[0].speaker);
}

INSTANTIATE_TEST_SUITE_P(Languages, OutsideTextsScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest takes just letters, digits and underscores in a
                           // parameter's name, so the hyphen goes from the test name. The test
                           // itself still gets "zh-Hant".
                           return std::string(info.param) == "zh-Hant" ? std::string("zhHant") : std::string(info.param);
                         });
