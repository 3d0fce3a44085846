// The lecture page opened through the application's root view and router in English, Arabic (mirrored)
// and Traditional Chinese, over the real database and a real WAV file in a temporary data root: the
// diagram, the player with the route's start position and auto-play, the workflow guide and the
// transcript; the refinement banner above the player; the app bar's menu; a route whose id is not a
// number. Screenshots go to build/screenshots/.

#include "core/app_error.h"
#include "core/providers/speaker_refine_ui_controller.h"
#include "core/router/app_router.h"
#include "core/router/routes.h"
#include "data/repositories/transcript_repository.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/widgets/lecture_player_bar_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/share/share_port.h"
#include "services/ai/lecture_summary_result.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "services/speech/speakers/speaker_labels.h"
#include "services/storage/app_data_dir.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/longest_summary_text.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/recording_share_port.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/temp_database.h"
#include "support/environment_lock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using test_support::accessibleName;
using test_support::ActiveWindow;
using test_support::awaitTask;
using test_support::clickItem;
using test_support::FakeAudioPlayer;
using test_support::FakeAudioPlayerLog;
using test_support::findInScene;
using test_support::Gate;
using test_support::LogCapture;
using test_support::pcmPattern;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::shown;
using test_support::TempDataRoot;
using test_support::waitForStill;
using test_support::waitUntil;
using test_support::wavBytes;
using test_support::writeBytes;

namespace {

// A lecture as a student would have it in the screenshot's language.
struct SampleLecture {
  QString title;
  // Every language needs the same three entries: the tests count the rows of the timeline and pick
  // segments by index.
  QStringList segments;
  LectureDiagram diagram;
  // Stored among the points added by hand, which alone do not make an AI summary.
  QString examPoint;
};

// Only the exact codes "ar" and "zh-Hant" have their own text; any other code gets the English
// lecture at the end.
SampleLecture sampleLecture(const QString& language) {
  if (language == QLatin1String("ar")) {
    return {QStringLiteral("الديناميكا الحرارية: المحركات الحرارية والإنتروبيا"),
            {QStringLiteral("نبدأ اليوم بالقانون الأول للديناميكا الحرارية."),
             QStringLiteral("الطاقة لا تفنى ولا تستحدث، بل تتحول من شكل إلى آخر."),
             QStringLiteral("أما القانون الثاني فيخبرنا أن الإنتروبيا في نظام معزول لا تنقص أبداً.")},
            LectureDiagram(QStringLiteral("المحركات الحرارية"),
                           {LectureDiagramNode(QStringLiteral("القانون الأول"), {QStringLiteral("حفظ الطاقة")}),
                            LectureDiagramNode(QStringLiteral("القانون الثاني"), {QStringLiteral("الإنتروبيا تزداد")}),
                            LectureDiagramNode(QStringLiteral("دورة كارنو"), {QStringLiteral("أعلى كفاءة ممكنة")})}),
            QStringLiteral("كفاءة دورة كارنو")};
  }
  if (language == QLatin1String("zh-Hant")) {
    return {QStringLiteral("熱力學：熱機與熵"),
            {QStringLiteral("今天我們從熱力學第一定律開始。"), QStringLiteral("能量不會憑空產生，也不會憑空消失，只會轉換形式。"),
             QStringLiteral("第二定律告訴我們，孤立系統的熵永不減少。")},
            LectureDiagram(QStringLiteral("熱機"),
                           {LectureDiagramNode(QStringLiteral("第一定律"), {QStringLiteral("能量守恆")}),
                            LectureDiagramNode(QStringLiteral("第二定律"), {QStringLiteral("熵會增加")}),
                            LectureDiagramNode(QStringLiteral("卡諾循環"), {QStringLiteral("最高可能效率")})}),
            QStringLiteral("卡諾循環的效率")};
  }
  return {QStringLiteral("Thermodynamics: heat engines, entropy and the long road to the Carnot cycle"),
          {QStringLiteral("Today we start with the first law of thermodynamics."),
           QStringLiteral("Energy is neither created nor destroyed; it only changes its form."),
           QStringLiteral("The second law tells us that the entropy of an isolated system never decreases.")},
          LectureDiagram(QStringLiteral("Heat engines"),
                         {LectureDiagramNode(QStringLiteral("First law"), {QStringLiteral("Energy is conserved")}),
                          LectureDiagramNode(QStringLiteral("Second law"), {QStringLiteral("Entropy increases")}),
                          LectureDiagramNode(QStringLiteral("Carnot cycle"), {QStringLiteral("Highest possible efficiency")})}),
          QStringLiteral("Efficiency of the Carnot cycle")};
}

// Each test runs once per language code. The fixture supplies the data root, a WAV file and a
// playback service over a fake player; each test builds its own screen and adds its own rows
// before the page opens.
class LectureDetailScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the bodies can rely on
  // the folder, the file and the service.
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(folder_.isValid());
    // Has to come before AppDataDir::path() is asked, so that the recordings folder is made below
    // the temporary folder.
    dataRoot_ = std::make_unique<TempDataRoot>(folder_.path());
    root_ = awaitTask(AppDataDir::path());
    ASSERT_TRUE(QDir().mkpath(QDir(root_).filePath(QStringLiteral("recordings"))));
    // The same relative path goes into the recording rows; the player is expected to receive it
    // joined to root_.
    ASSERT_TRUE(writeBytes(QDir(root_).filePath(QStringLiteral("recordings/lecture.wav")), wavBytes(pcmPattern(32000))));
    // The player moves into the service, but it shares log_ with the fixture, so a test can still
    // read its loads and seeks.
    service_ = std::make_shared<AudioPlaybackService>(std::make_unique<FakeAudioPlayer>(log_));
  }
  // Also runs after a skipped SetUp, when both pointers are still null and reset does nothing. The
  // service goes before the data root its files lie in.
  void TearDown() override {
    service_.reset();
    dataRoot_.reset();
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // The sample lecture with its audio, transcript and a summary that holds a diagram and an exam point
  // added by hand (so the workflow guide still offers the generation).
  qint64 addLecture(ScreenHarness& screen, const QString& audioPath) {
    const SampleLecture sample = sampleLecture(language());
    AppDatabase& database = *screen.database();
    RecordingsCompanion::InsertOptions options;
    // Stored as given, relative to the data root; the page has to resolve it.
    options.audioPath = audioPath;
    options.durationSec = 1;
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const RecordingsCompanion recording =
        RecordingsCompanion::insert(1, 1, sample.title, QStringLiteral("audio"), created, std::move(options));
    // The new row's id links the segments and the summary to the recording, so this insert comes
    // first.
    const qint64 id = awaitTask(database.recordings().insert(recording));
    // The segments start at 0, 4000 and 8000 ms. The timeline test relies on 4000 as the start of
    // the second one.
    for (qsizetype i = 0; i < sample.segments.size(); ++i) {
      const TranscriptSegmentsCompanion segment = TranscriptSegmentsCompanion::insert(id, i * 4000, sample.segments[i]);
      awaitTask(database.transcriptSegments().insert(segment));
    }
    LectureSummaryResult::Fields fields;
    fields.diagram = sample.diagram;
    fields.manualExamPoints = {sample.examPoint};
    // The summary is stored as JSON text, so the page reads it back through parsing and not from
    // the object built here.
    const QString json = QString::fromStdString(LectureSummaryResult(fields).toJson().dump());
    awaitTask(database.lectureSummaries().insert(LectureSummariesCompanion::insert(id, json, created)));
    return id;
  }

  // Gives null for a missing bar, an unset property or a controller of another type, so callers
  // need a single null check.
  static LecturePlayerBarController* controllerOf(QQuickItem* bar) {
    return bar == nullptr ? nullptr
                          : qobject_cast<LecturePlayerBarController*>(bar->property("controller").value<QObject*>());
  }
  // The object names of the open menu's entries, in order from the top.
  static QStringList menuEntries(ScreenHarness& screen) {
    // Entries that are absent or hidden are left out, so the result holds just what the open menu
    // shows.
    QList<QQuickItem*> entries;
    for (const char* value : {"rename", "diagram", "txt", "srt", "share_audio", "delete_audio", "delete"}) {
      QQuickItem* entry = findInScene(screen.window(), QStringLiteral("menu_") + QLatin1String(value));
      if (shown(entry)) entries << entry;
    }
    // The lookup follows the fixed list above; only sorting by position in the scene makes the
    // result say something about the menu's real order.
    std::sort(entries.begin(), entries.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    QStringList names;
    for (QQuickItem* entry : entries) names << entry->objectName();
    return names;
  }

  // Declared first and therefore destroyed last, after everything that may still use files in it.
  QTemporaryDir folder_;
  std::unique_ptr<TempDataRoot> dataRoot_;
  QString root_;
  // Shared by the fixture and the fake player, so it stays readable whichever of them goes first.
  std::shared_ptr<FakeAudioPlayerLog> log_ = std::make_shared<FakeAudioPlayerLog>();
  std::shared_ptr<AudioPlaybackService> service_;
};

// One page goes through all steps, and each step hands it on in a known state: the window returns
// to its full size and each menu is closed before the next input.
TEST_P(LectureDetailScreenTest, ALectureWithDiagramPlayerGuideAndTranscript) {
  // Created before the screen, so warnings from building it and loading the page count too; the
  // last check of the test expects none.
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service_)});
  // The rows must exist before the root view opens the route, or the page's first load would not
  // find the lecture.
  const qint64 id = addLecture(screen, QStringLiteral("recordings/lecture.wav"));
  AppRouter router(routes::lecture(id, {.seekMs = 1500, .play = true}));
  ASSERT_NE(screen.showRootView(&router), nullptr);

  QQuickItem* player = nullptr;
  // The search is repeated inside the wait because the player appears only after the data have
  // loaded; player keeps the item from the last attempt.
  ASSERT_TRUE(waitUntil([&] { return shown(player = findInScene(screen.window(), QStringLiteral("lecturePlayer"))); }))
      << warnings.warnings().join('\n').toStdString();
  LecturePlayerBarController* controller = controllerOf(player);
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(waitUntil([&] { return controller->loaded(); }));
  // The position and the play flag from the route must arrive at the controller unchanged.
  EXPECT_EQ(controller->seekPosition(), std::optional<qint64>(1500));
  EXPECT_TRUE(controller->autoPlay());
  // Comparing the whole list also proves that the file was loaded once only, and by its absolute
  // path.
  EXPECT_EQ(log_->loads, QStringList{QDir(root_).filePath(QStringLiteral("recordings/lecture.wav"))});

  QQuickItem* diagram = findInScene(screen.window(), QStringLiteral("diagramPreview"));
  QQuickItem* guide = findInScene(screen.window(), QStringLiteral("lectureWorkflowGuide"));
  QQuickItem* timeline = findInScene(screen.window(), QStringLiteral("lectureTimeline"));
  ASSERT_TRUE(shown(diagram) && shown(guide) && shown(timeline));
  // A lecture whose file exists and that is not being refined shows neither banner. The lookup may
  // find no item at all, which also counts as not shown.
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("noAudioBanner"))));
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("refiningBanner"))));
  // The summary card's row, then the three segments.
  EXPECT_EQ(findInScene(screen.window(), QStringLiteral("timelineList"))->property("count").toInt(), 4);
  // Top to bottom: diagram, player, guide, transcript.
  const auto top = [](QQuickItem* item) { return item->mapToScene(QPointF()).y(); };
  // Only the top edges are compared here; the narrow layout below also checks that the blocks do
  // not overlap.
  EXPECT_LT(top(diagram), top(player));
  EXPECT_LT(top(player), top(guide));
  EXPECT_LT(top(guide), top(timeline));
  // The summary card heads the transcript.
  QQuickItem* card = findInScene(screen.window(), QStringLiteral("summaryCard"));
  ASSERT_TRUE(shown(card));
  EXPECT_GE(top(card), top(timeline));
  screen.screenshot(QStringLiteral("lecture-detail"));

  // In a narrow window the blocks still stack without overlapping; the transcript takes what is left.
  screen.window().resize(800, 600);
  // The new size reaches the items some time after resize, so the positions are read only once the
  // timeline has the new width.
  ASSERT_TRUE(waitUntil([&] { return timeline->width() == 800; }));
  // A block's top plus its height is its bottom edge. Touching is allowed: a diagram from 60 to
  // 260 lets the player start at 260, but not at 259.
  EXPECT_LE(top(diagram) + diagram->height(), top(player));
  EXPECT_LE(top(player) + player->height(), top(guide));
  EXPECT_LE(top(guide) + guide->height(), top(timeline));
  screen.screenshot(QStringLiteral("lecture-detail-narrow"));
  // Back to the wide layout before the menu and the keyboard are tried.
  screen.window().resize(1280, 720);
  ASSERT_TRUE(waitUntil([&] { return timeline->width() == 1280; }));

  // The menu of a lecture with a summary and audio has every entry, in order.
  clickItem(screen.window(), findInScene(screen.window(), QStringLiteral("appBarMenu")));
  ASSERT_TRUE(waitUntil([&] { return shown(findInScene(screen.window(), QStringLiteral("menu_delete"))); }));
  EXPECT_EQ(menuEntries(screen), (QStringList{"menu_rename", "menu_diagram", "menu_txt", "menu_srt", "menu_share_audio",
                                              "menu_delete_audio", "menu_delete"}));
  screen.screenshot(QStringLiteral("lecture-menu"));
  // The wait after Escape matters: input sent while the menu is still open would go to the menu
  // and not to the page.
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(findInScene(screen.window(), QStringLiteral("menu_delete"))); }));

  // From the keyboard: Tab walks from the back arrow to the menu button, the diagram and the player;
  // Space opens the menu, Escape closes it.
  QQuickItem* back = findInScene(screen.window(), QStringLiteral("appBarBack"));
  QQuickItem* menuButton = findInScene(screen.window(), QStringLiteral("appBarMenu"));
  // Gives the walk a fixed starting point, whatever had the focus after the menu closed.
  back->forceActiveFocus(Qt::TabFocusReason);
  QStringList order;
  for (int step = 0; step < 4; ++step) {
    QTest::keyClick(&screen.window(), Qt::Key_Tab);
    QQuickItem* focused = screen.window().activeFocusItem();
    // Without a focused item an empty name is recorded, so the comparison below fails with a
    // readable list instead of a crash.
    order << (focused != nullptr ? focused->objectName() : QString());
  }
  EXPECT_EQ(order, (QStringList{"appBarMenu", "diagramPreview", "playerToggle", "playerSlider"}));
  // The walk ended on the player's slider, so the focus is put on the menu button directly.
  menuButton->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return shown(findInScene(screen.window(), QStringLiteral("menu_rename"))); }));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(findInScene(screen.window(), QStringLiteral("menu_rename"))); }));

  // A refinement of this recording shows its banner above the player; its end reloads the data.
  const std::shared_ptr<SpeakerRefineUiController> refine = screen.container().read(speakerRefineUiProvider.notifier);
  // The phase is set on the controller directly and no refinement runs. The id has to be this
  // lecture's.
  refine->mark(id, SpeakerRefinePhase::started);
  QQuickItem* refining = nullptr;
  // Between the diagram and the player, once laid out.
  ASSERT_TRUE(waitUntil([&] {
    // Being shown is not enough: a banner that has just appeared may not have its final place yet,
    // so the wait also asks for a position below the diagram.
    return shown(refining = findInScene(screen.window(), QStringLiteral("refiningBanner"))) &&
           top(refining) > top(diagram) + diagram->height();
  }));
  EXPECT_LE(top(refining) + refining->height(), top(player));
  refine->mark(id, SpeakerRefinePhase::succeeded);
  EXPECT_TRUE(waitUntil([&] { return !shown(refining); }));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// An export that no share sheet or file manager could show: the snack names the file and its folder, and
// its "Copy path" puts that folder's path on the system clipboard and says so in a snack in its place,
// which stays its time (the bar that was tapped goes first).
TEST_P(LectureDetailScreenTest, TheExportsCopyPathCopiesTheFolderItNamesAndSaysSo) {
  // The system clipboard is shared with other tests that may run at the same time. Taken first,
  // the lock is released last, after the screen is gone.
  test_support::EnvironmentLock clipboardLock(QStringLiteral("clipboard"));
  LogCapture warnings;
  auto share = std::make_shared<test_support::RecordingSharePort>();
  // The port reports that nothing could be shown, which sends the export down the path that ends
  // in the snack.
  share->answer = ShareResult::unavailable;
  // The recording port takes the place of the real share sheet and keeps the calls, from which the
  // expected file and folder are derived below.
  ScreenHarness screen(language(),
                       {audioPlaybackServiceProvider.overrideWithValue(service_),
                        sharePortProvider.overrideWithValue(std::shared_ptr<SharePort>(share))},
                       ScreenHarness::Ports::real);
  const qint64 id = addLecture(screen, QStringLiteral("recordings/lecture.wav"));
  AppRouter router(routes::lecture(id));
  ASSERT_NE(screen.showRootView(&router), nullptr);
  QQuickItem* menuButton = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(menuButton = findInScene(screen.window(), QStringLiteral("appBarMenu"))); }));
  clickItem(screen.window(), menuButton);
  QQuickItem* entry = nullptr;
  // The entry exists on screen only after the menu has opened, so it is searched for until it
  // shows.
  ASSERT_TRUE(waitUntil([&] { return shown(entry = findInScene(screen.window(), QStringLiteral("menu_txt"))); }));
  clickItem(screen.window(), entry);

  // The bar is expected in the scene even before it is shown, so it can be looked up once and then
  // watched.
  QQuickItem* bar = findInScene(screen.window(), QStringLiteral("snackBar"));
  QQuickItem* text = findInScene(screen.window(), QStringLiteral("snackText"));
  ASSERT_NE(bar, nullptr);
  // Waits for both results of the export: exactly one call to the port, and the snack that follows
  // its answer.
  ASSERT_TRUE(waitUntil([&] { return share->calls.size() == 1 && shown(bar); }));
  // The expected text is built from the path handed to the port, so the test does not depend on
  // how the export names its file.
  const QFileInfo file(share->calls[0].paths.value(0));
  // The snack and the clipboard both use the platform's separators: on Windows a folder C:/data/x
  // is compared as C:\data\x.
  const QString folder = QDir::toNativeSeparators(file.absolutePath());
  EXPECT_EQ(text->property("text").toString(), l10n::tr().savedInFolder(file.fileName(), folder));
  // A bar that is still sliding in would be caught halfway in the picture and could slip away from
  // the click.
  waitForStill(screen.window(), bar);
  screen.screenshot(QStringLiteral("lecture-export-saved-in-folder"));

  // Puts a known other text on the clipboard, so the later comparison can only pass if the click
  // has replaced it.
  QGuiApplication::clipboard()->setText(QStringLiteral("what the student copied before"));
  QQuickItem* action = findInScene(screen.window(), QStringLiteral("snackAction"));
  EXPECT_EQ(action->property("text").toString(), l10n::tr().copyPath());
  clickItem(screen.window(), action);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);
  // The same bar item shows both snacks, so the changed text, not the visibility, tells that the
  // confirmation has arrived.
  ASSERT_TRUE(waitUntil([&] { return shown(bar) && text->property("text").toString() == l10n::tr().pathCopied(); }));
  // Leaves time for the closing of the tapped snack to take effect; if that closed the new one as
  // well, the next check would see it.
  settle(std::chrono::milliseconds(500));
  EXPECT_TRUE(shown(bar)) << "the confirmation went with the snack that was tapped";
  EXPECT_FALSE(shown(action)) << "the confirmation has no action";
  screen.screenshot(QStringLiteral("lecture-export-path-copied"));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The lecture with a summary whose lists hold as many entries as the limits keep, 2,000 characters each:
// once its page shows every entry, the window draws no frame while nobody touches it (a row of a
// hundred boxes is thousands of pixels high; anything animated to its size draws the page for seconds).
TEST_P(LectureDetailScreenTest, APageWithTheLargestSummaryDrawsNothingOnceItsListsAreShown) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service_)});
  const qint64 id = addLecture(screen, QStringLiteral("recordings/lecture.wav"));
  // The names ending in 99 below are the last entries only while this limit is 100; a new limit
  // needs new names there.
  const int kept = int(LectureSummaryResult::kMaxListEntries);
  const QString longText = longestSummaryText();
  LectureSummaryResult::Fields fields;
  fields.overview = longText;
  for (int i = 0; i < kept; ++i) {
    // The number in front makes the entries differ. Cutting to the limit afterwards keeps the
    // length legal: "0 " adds two characters, so the text loses its end.
    const QString entry = (QString::number(i) + QLatin1Char(' ') + longText).left(LectureSummaryResult::kMaxTextLength);
    fields.keyPoints << entry;
    fields.keywords << entry;
    fields.examPoints << entry;
    // These numbers need not be ids of existing segments. The lecture has three, yet a chip is
    // expected for each number up to 99.
    fields.sourceSegmentIds << i;
  }
  const QString json = QString::fromStdString(LectureSummaryResult(fields).toJson().dump());
  // Replaces the small summary that addLecture stored, before the page opens, so its first load
  // already reads the large one.
  awaitTask(screen.database()->customStatement(
      QStringLiteral("UPDATE lecture_summaries SET summary_json = ? WHERE recording_id = ?"), {SqlValue(json), SqlValue(id)}));
  AppRouter router(routes::lecture(id));
  int frames = 0;
  // Connected before the page opens. The direct connection counts each frame as it is swapped
  // instead of queueing the count.
  QObject::connect(&screen.window(), &QQuickWindow::frameSwapped, &screen.window(), [&] { ++frames; },
                   Qt::DirectConnection);
  ASSERT_NE(screen.showRootView(&router), nullptr);
  // One name per kind of list. A list that never completes fails by its name, and the others are
  // still tried; the long limit allows for laying out this much text.
  for (const char* last : {"sectionBox_99", "keyword_99", "source_99"}) {
    EXPECT_TRUE(waitUntil([&] { return shown(findInScene(screen.window(), QString::fromLatin1(last))); },
                          std::chrono::seconds(60)))
        << last;
  }
  // The frame that shows the last entries, then nothing. On a loaded machine that frame can come after
  // the first wait, so a few late frames pass; an animation draws tens in the same time (43 were seen).
  settle(std::chrono::milliseconds(500));
  // Only frames after this point count. With 40 here, 43 after the second pause still pass and 44
  // fail.
  const int shownAt = frames;
  settle(std::chrono::milliseconds(1500));
  EXPECT_LE(frames - shownAt, 3);
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Builds its own rows instead of using addLecture, because it needs a segment's id for the summary
// and start times within the first second.
TEST_P(LectureDetailScreenTest, TheSummaryCardsSourceChipSeeksThePlayer) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service_)});
  AppDatabase& database = *screen.database();
  RecordingsCompanion::InsertOptions options;
  options.audioPath = QStringLiteral("recordings/lecture.wav");
  // The recording is one second long, and both segments below start inside it.
  options.durationSec = 1;
  const qint64 id = awaitTask(database.recordings().insert(RecordingsCompanion::insert(
      1, 1, sampleLecture(language()).title, QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(0), std::move(options))));
  QList<qint64> segmentIds;
  for (int i = 0; i < 2; ++i) {
    // The segments start at 400 and 700 ms, so the seek at the end tells which of them the chip
    // used.
    const TranscriptSegmentsCompanion segment =
        TranscriptSegmentsCompanion::insert(id, 400 + i * 300, sampleLecture(language()).segments[i]);
    segmentIds << awaitTask(database.transcriptSegments().insert(segment));
  }
  LectureSummaryResult::Fields fields;
  fields.overview = sampleLecture(language()).segments[1];
  // Refers to the second segment by its database id, which is also part of the chip's object name.
  fields.sourceSegmentIds = {segmentIds[1]};
  const QString json = QString::fromStdString(LectureSummaryResult(fields).toJson().dump());
  awaitTask(database.lectureSummaries().insert(LectureSummariesCompanion::insert(id, json, QDateTime::fromSecsSinceEpoch(0))));
  AppRouter router(routes::lecture(id));
  ASSERT_NE(screen.showRootView(&router), nullptr);

  QQuickItem* player = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(player = findInScene(screen.window(), QStringLiteral("lecturePlayer"))); }));
  // The click comes only after the player has loaded the file, so the seek has something to act
  // on.
  ASSERT_TRUE(waitUntil([&] { return controllerOf(player)->loaded(); }));
  QQuickItem* source = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return shown(source = findInScene(screen.window(), QStringLiteral("source_%1").arg(segmentIds[1]))); }));
  // The label shows whole seconds, so 700 ms reads 00:00, while the seek further down must still
  // be the exact 700.
  EXPECT_EQ(source->property("text").toString(), l10n::tr().sourceAt(QStringLiteral("00:00")));
  clickItem(screen.window(), source);
  // The route carries no start position, so a seek in the log is expected from the click alone.
  ASSERT_TRUE(waitUntil([&] { return !log_->seeks.isEmpty(); }));
  EXPECT_EQ(log_->seeks.last().first, 700);
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Needs no playback service, since there is no lecture whose audio could load.
TEST_P(LectureDetailScreenTest, ARouteWhoseIdIsNotANumber) {
  LogCapture warnings;
  ScreenHarness screen(language());
  // Written out by hand because routes::lecture is given a numeric id and could not produce this
  // path.
  AppRouter router(QStringLiteral("/lectures/abc"));
  ASSERT_NE(screen.showRootView(&router), nullptr);
  QQuickItem* notFound = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(notFound = findInScene(screen.window(), QStringLiteral("lectureNotFound"))); }));
  EXPECT_EQ(notFound->property("text").toString(), l10n::tr().lectureNotFound());
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("lectureBody"))));
  screen.screenshot(QStringLiteral("lecture-not-found"));

  clickItem(screen.window(), findInScene(screen.window(), QStringLiteral("appBarMenu")));
  ASSERT_TRUE(waitUntil([&] { return shown(findInScene(screen.window(), QStringLiteral("menu_delete"))); }));
  // The menu keeps the entries that need neither audio nor a summary, the same four that the rules
  // give for no loaded data.
  EXPECT_EQ(menuEntries(screen), (QStringList{"menu_rename", "menu_txt", "menu_srt", "menu_delete"}));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);

  // Back leaves the page.
  clickItem(screen.window(), findInScene(screen.window(), QStringLiteral("appBarBack")));
  // The harness records navigation requests. Comparing the whole list also shows that the page
  // asked for nothing else before Back was clicked.
  EXPECT_EQ(screen.nav().calls(), QStringList{QStringLiteral("pop")});
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Data that never arrive for a while, then fail: the page shows its progress, then the failure.
QCoro::Task<LectureDetail> failingLoad(Gate* gate) {
  // Suspends until the test opens the gate, which keeps the page in its loading state for as long
  // as the test needs. The gate is held by pointer and must outlive this task.
  co_await *gate;
  throw AppError(QStringLiteral("database is locked"));
}

TEST_P(LectureDetailScreenTest, LoadingThenAFailedLoad) {
  // Declared before the screen, so it is destroyed after it and a load that still waits never
  // points to a dead gate.
  Gate gate;
  // The lambda only passes the pointer on. If it were a coroutine itself, its capture would live
  // in the lambda object and not in the coroutine's own frame.
  ScreenHarness screen(language(), {lectureDetailProvider.overrideWith(
                                       [&gate](rx::Ref&, qint64) { return failingLoad(&gate); })});
  // The id is arbitrary: the replaced provider ignores it and no row is read.
  AppRouter router(QStringLiteral("/lectures/3"));
  ASSERT_NE(screen.showRootView(&router), nullptr);
  // The progress is seen while the gate is still closed, so this state cannot be missed, however
  // fast the machine is.
  ASSERT_TRUE(waitUntil([&] { return shown(findInScene(screen.window(), QStringLiteral("loadProgress"))); }));
  screen.screenshot(QStringLiteral("lecture-loading"));

  gate.open();
  QQuickItem* error = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(error = findInScene(screen.window(), QStringLiteral("loadError"))); }));
  // The page puts the error's own message into the translated sentence, without any prefix.
  EXPECT_EQ(error->property("text").toString(), l10n::tr().loadFailed(QStringLiteral("database is locked")));
  // A failed load must not look like a missing lecture, which has its own message.
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("lectureNotFound"))));
  screen.screenshot(QStringLiteral("lecture-load-failed"));
}

// Speakers and their badges, bookmark marks, the time chip that seeks and the double click that plays
// one segment; the summary card's row comes first.
TEST_P(LectureDetailScreenTest, TheTimelineShowsSpeakersBookmarksAndPlaysASegment) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service_)});
  const qint64 id = addLecture(screen, QStringLiteral("recordings/lecture.wav"));
  AppDatabase& database = *screen.database();
  // Two speakers take turns; the first segment ends at 4 s, where a bookmark lies.
  QList<qint64> segmentIds;
  for (const TranscriptSegment& segment : awaitTask(TranscriptRepository(screen.database()).getSegmentsByRecording(id))) {
    // Appended before the speaker is chosen, so the sizes are 1, 2 and 3 and the names alternate:
    // Speaker 1, Speaker 2, Speaker 1.
    segmentIds << segment.id();
    TranscriptSegmentsCompanion change;
    change.speakerName = segmentIds.size() % 2 == 1 ? QStringLiteral("Speaker 1") : QStringLiteral("Speaker 2");
    // With starts 4 s apart, the segments cover 0 to 3 s, 4 to 7 s and 8 to 11 s, leaving gaps
    // between them.
    change.endMs = segment.startMs() + 3000;
    awaitTask(TranscriptRepository(screen.database()).updateSegment(segment.id(), change));
  }
  ASSERT_EQ(segmentIds.size(), 3);
  // 4500 ms lies in the second segment alone, so only that card may show the mark.
  awaitTask(database.bookmarks().insert(BookmarksCompanion::insert(id, 4500, QDateTime::fromSecsSinceEpoch(0))));
  AppRouter router(routes::lecture(id));
  ASSERT_NE(screen.showRootView(&router), nullptr);

  QQuickItem* list = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    list = findInScene(screen.window(), QStringLiteral("timelineList"));
    // The summary card's row and the three segments.
    return shown(list) && list->property("count").toInt() == 4;
  }));
  QQuickItem* player = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(player = findInScene(screen.window(), QStringLiteral("lecturePlayer"))); }));
  ASSERT_TRUE(waitUntil([&] { return controllerOf(player)->loaded(); }));
  // Out of the way: the timeline gets the window's height.
  for (const char* name : {"diagramPreview", "lectureWorkflowGuide"}) {
    if (QQuickItem* item = findInScene(screen.window(), QString::fromLatin1(name))) item->setVisible(false);
  }

  QQuickItem* bookmarkOnSecond = nullptr;
  // Waits for the item to exist, not to be visible: a card without a bookmark has the item as
  // well, but hidden, as the first one shows below.
  ASSERT_TRUE(waitUntil([&] {
    return (bookmarkOnSecond = findInScene(screen.window(), QStringLiteral("segmentBookmark_%1").arg(segmentIds[1]))) != nullptr;
  }));
  EXPECT_TRUE(bookmarkOnSecond->isVisible()) << "4.5 s lies in the second segment (4 s to 7 s)";
  EXPECT_FALSE(findInScene(screen.window(), QStringLiteral("segmentBookmark_%1").arg(segmentIds[0]))->isVisible());
  QQuickItem* speaker = findInScene(screen.window(), QStringLiteral("segmentSpeaker_%1").arg(segmentIds[0]));
  ASSERT_NE(speaker, nullptr);
  // The database keeps the plain English label, and the card shows its translated form.
  EXPECT_EQ(speaker->property("text").toString(), SpeakerLabels::localized(QStringLiteral("Speaker 1")));
  QQuickItem* text = findInScene(screen.window(), QStringLiteral("segmentText_%1").arg(segmentIds[1]));
  ASSERT_NE(text, nullptr);
  // Plain text keeps characters in a transcript that look like markup from being interpreted.
  EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
  // A card's actions stand at its leading edge: on the right in Arabic.
  QQuickItem* card = findInScene(screen.window(), QStringLiteral("segmentCard_%1").arg(segmentIds[0]));
  QQuickItem* edit = findInScene(screen.window(), QStringLiteral("segmentEdit_%1").arg(segmentIds[0]));
  ASSERT_TRUE(card != nullptr && edit != nullptr);
  // Compares the centres: the button's centre lies right of the card's centre exactly when the
  // language is Arabic. Checking both directions in one line also catches a layout that mirrors in
  // every language.
  EXPECT_EQ(edit->mapToScene(QPointF(edit->width() / 2, 0)).x() > card->mapToScene(QPointF(card->width() / 2, 0)).x(),
            language() == QLatin1String("ar"));
  screen.screenshot(QStringLiteral("timeline"));

  // The time chip seeks there; a double click on the text plays the segment alone.
  QQuickItem* chip = findInScene(screen.window(), QStringLiteral("segmentTime_%1").arg(segmentIds[1]));
  ASSERT_TRUE(shown(chip));
  clickItem(screen.window(), chip);
  // 4000 ms is the second segment's start. The empty check comes first because last() needs an
  // entry.
  ASSERT_TRUE(waitUntil([&] { return !log_->seeks.isEmpty() && log_->seeks.last().first == 4000; }));
  // The double click seeks to 4000 as well, so only a growing count can tell its seek from the
  // chip's.
  const qsizetype seeks = log_->seeks.size();
  // The point for the double click is computed from the text's place in the scene; a list still
  // moving would carry the text away from it.
  waitForStill(screen.window(), text);
  QTest::mouseDClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                     text->mapToScene(QPointF(text->width() / 2, text->height() / 2)).toPoint());
  ASSERT_TRUE(waitUntil([&] { return log_->seeks.size() > seeks; }));
  EXPECT_EQ(log_->seeks.last().first, 4000);

  // From the keyboard: Tab goes from a card's time chip through its three actions to the next card's
  // chip, which shows its ring; Enter and Space seek there.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  const QString first = QString::number(segmentIds[0]);
  const QString second = QString::number(segmentIds[1]);
  // Starts the walk on the first card's chip, so that four Tabs end exactly on the second card's
  // chip.
  findInScene(screen.window(), QStringLiteral("segmentTime_") + first)->forceActiveFocus(Qt::TabFocusReason);
  QStringList order;
  for (int step = 0; step < 4; ++step) {
    QTest::keyClick(&screen.window(), Qt::Key_Tab);
    QQuickItem* focused = screen.window().activeFocusItem();
    order << (focused != nullptr ? focused->objectName() : QString());
  }
  // The last name is the item held in chip, so the focus and key checks below apply to the item
  // that Tab reached.
  EXPECT_EQ(order, (QStringList{QStringLiteral("segmentEdit_") + first, QStringLiteral("segmentCorrect_") + first,
                                QStringLiteral("segmentDelete_") + first, QStringLiteral("segmentTime_") + second}));
  EXPECT_TRUE(chip->hasActiveFocus());
  EXPECT_TRUE(chip->property("visualFocus").toBool());
  EXPECT_FALSE(accessibleName(chip).isEmpty());
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    // Names the key in a failure, since both rounds run the same lines.
    SCOPED_TRACE(key);
    // Both keys seek to the same 4000 ms, so each round has to see the log grow before it reads
    // the last entry.
    const qsizetype before = log_->seeks.size();
    QTest::keyClick(&screen.window(), key);
    ASSERT_TRUE(waitUntil([&] { return log_->seeks.size() > before; }));
    EXPECT_EQ(log_->seeks.last().first, 4000);
  }
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// A lecture without segments: the imported file's text and the transcribe button, which turns into a
// disabled "Transcribing…" while a cloud transcription runs; without audio there is no button.
TEST_P(LectureDetailScreenTest, AnEmptyTimelineOffersTheTranscriptionOnlyWithAudio) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service_)});
  AppDatabase& database = *screen.database();
  // Adds a recording with a summary but no segments. The type selects the message of the empty
  // timeline, and the path decides whether there is audio to transcribe.
  const auto addEmpty = [&](const QString& type, const QString& audioPath) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audioPath;
    options.durationSec = 1;
    const qint64 id = awaitTask(database.recordings().insert(RecordingsCompanion::insert(
        1, 1, sampleLecture(language()).title, type, QDateTime::fromSecsSinceEpoch(0), std::move(options))));
    // A summary without segments shows no card.
    awaitTask(database.lectureSummaries().insert(LectureSummariesCompanion::insert(
        id, QStringLiteral(R"({"overview":"Heat"})"), QDateTime::fromSecsSinceEpoch(0))));
    return id;
  };
  const qint64 imported = addEmpty(QStringLiteral("file"), QStringLiteral("recordings/lecture.wav"));
  // SetUp writes no file of this name, so the row has a path but no audio behind it.
  const qint64 silent = addEmpty(QStringLiteral("audio"), QStringLiteral("recordings/gone.wav"));
  const AppLocalizations& t = l10n::tr();

  AppRouter router(routes::lecture(imported));
  ASSERT_NE(screen.showRootView(&router), nullptr);
  QQuickItem* button = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(button = findInScene(screen.window(), QStringLiteral("transcribeNowButton"))); }));
  QQuickItem* message = findInScene(screen.window(), QStringLiteral("timelineEmptyText"));
  ASSERT_TRUE(shown(message));
  EXPECT_EQ(message->property("text").toString(), t.importedNoTranscript());
  // The stored summary does not bring up the list, which would otherwise hold its card.
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("timelineList"))));
  EXPECT_EQ(button->property("text").toString(), t.aiSttButton());
  EXPECT_TRUE(button->isEnabled());
  screen.screenshot(QStringLiteral("timeline-empty-imported"));

  // Only the busy flag is switched and no transcription runs. The button has to follow it both
  // ways.
  screen.container().read(cloudSttBusyProvider.notifier)->set(true);
  ASSERT_TRUE(waitUntil([&] { return !button->isEnabled(); }));
  EXPECT_EQ(button->property("text").toString(), t.transcribing());
  EXPECT_TRUE(button->property("busy").toBool());
  screen.container().read(cloudSttBusyProvider.notifier)->set(false);
  // The flag is cleared before the next lecture opens, so the missing button there comes from the
  // missing audio and not from a running job.
  ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));

  router.go(routes::lecture(silent));
  ASSERT_TRUE(waitUntil([&] {
    // Looked up again on every attempt, because the items held from the first lecture may belong
    // to the page that is going away.
    QQuickItem* banner = findInScene(screen.window(), QStringLiteral("noAudioBanner"));
    QQuickItem* text = findInScene(screen.window(), QStringLiteral("timelineEmptyText"));
    return shown(banner) && shown(text) && text->property("text").toString() == t.lectureNoTranscript();
  }));
  EXPECT_FALSE(shown(findInScene(screen.window(), QStringLiteral("transcribeNowButton"))));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The codes have to match those that sampleLecture knows; a further one would run with the English
// text.
INSTANTIATE_TEST_SUITE_P(Languages, LectureDetailScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so zh-Hant becomes zhHant.
                           std::erase(name, '-');
                           return name;
                         });

// Runs once, in English and without the fixture, so it repeats the needed part of the setup with
// its own folder, file and service.
TEST(LectureDetailScreen, AStartPositionThatIsNotANumberIsNone) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  QTemporaryDir folder;
  TempDataRoot dataRoot(folder.path());
  const QString root = awaitTask(AppDataDir::path());
  ASSERT_TRUE(QDir().mkpath(QDir(root).filePath(QStringLiteral("recordings"))));
  ASSERT_TRUE(writeBytes(QDir(root).filePath(QStringLiteral("recordings/a.wav")), wavBytes(pcmPattern(32000))));
  // The player needs no log here, since only the controller's state is checked.
  const auto service = std::make_shared<AudioPlaybackService>(std::make_unique<FakeAudioPlayer>());
  ScreenHarness screen(QStringLiteral("en"), {audioPlaybackServiceProvider.overrideWithValue(service)});
  RecordingsCompanion::InsertOptions options;
  options.audioPath = QStringLiteral("recordings/a.wav");
  const qint64 id = awaitTask(screen.database()->recordings().insert(RecordingsCompanion::insert(
      1, 1, QStringLiteral("Lecture"), QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(0), std::move(options))));
  // Neither value is in the accepted form: x is no number, and yes does not count as a request to
  // play.
  AppRouter router(QStringLiteral("/lectures/%1?seekMs=x&play=yes").arg(id));
  ASSERT_NE(screen.showRootView(&router), nullptr);
  QQuickItem* player = nullptr;
  // Finding the player is enough; the checks read its controller and do not touch the window.
  ASSERT_TRUE(waitUntil([&] { return (player = findInScene(screen.window(), QStringLiteral("lecturePlayer"))) != nullptr; }));
  auto* controller = qobject_cast<LecturePlayerBarController*>(player->property("controller").value<QObject*>());
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(waitUntil([&] { return controller->loaded(); }));
  // No position at all, as opposed to a start at 0, so a bad value acts as if the route had
  // carried none.
  EXPECT_EQ(controller->seekPosition(), std::nullopt);
  EXPECT_FALSE(controller->autoPlay());
}

}  // namespace
