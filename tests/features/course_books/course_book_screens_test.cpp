// The materials screens opened through the router in the application's root view, in English, Arabic
// (mirrored) and Traditional Chinese, with real mouse and key input: the list with a local Markdown
// file, a local PDF and a catalogue entry without a file; a material's detail; the reader with a text
// and with its error. Then, in the real ports, the way from the list to a detail and back by its delete,
// and the reader of the largest text it takes.
// Screenshots go to build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "features/course_books/presentation/course_book_rules.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "platform/file_picker/file_picker_bridge.h"
#include "platform/platform_providers.h"

#include "support/await.h"
#include "support/fake_file_picker.h"
#include "support/quick_find.h"
#include "support/recording_share_port.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/scripted_url_launcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

using test_support::ActiveWindow;
using test_support::awaitTask;
using test_support::clickItem;
using test_support::FakeFilePicker;
using test_support::find;
using test_support::findItem;
using test_support::RecordingSharePort;
using test_support::ScreenHarness;
using test_support::ScriptedLauncher;
using test_support::settle;
using test_support::shown;
using test_support::waitFor;
using test_support::waitUntil;

namespace {

struct SeededBooks {
  qint64 course;
  CourseBook markdown;
  CourseBook pdf;
  CourseBook online;
};

QRectF sceneBox(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
// The page of that name once it is shown and its push transition has ended (it stands at the window's
// left edge).
QQuickItem* waitForPage(ScreenHarness& screen, const QString& name) {
  QQuickItem* page = nullptr;
  const bool placed = waitUntil([&] {
    page = find(screen, name);
    return shown(page) && qAbs(sceneBox(page).left()) < 0.5 && page->opacity() == 1.0;
  });
  if (!placed) return nullptr;
  settle(std::chrono::milliseconds(200));
  return page;
}

SeededBooks seed(ScreenHarness& screen) {
  AppDatabase& db = *screen.database();
  const qint64 course = awaitTask(db.courses().insert(
      CoursesCompanion::insert(1, QStringLiteral("Cell Biology"), QDateTime::fromSecsSinceEpoch(1'700'000'000))));
  const QString folder = screen.tempPath(QStringLiteral("picked"));
  QDir().mkpath(folder);
  auto pick = [&](const QString& name, const QByteArray& bytes) {
    QFile file(QDir(folder).filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return PickedFile{name, file.fileName(), std::nullopt};
  };
  const std::shared_ptr<CourseBooksActions> actions = screen.container().read(courseBooksActionsProvider);
  const QList<PickedFile> pdf{pick(QStringLiteral("Lab safety and the microscope, a guide for first-year students.pdf"),
                                   "%PDF-1.4")};
  const CourseBook pdfBook = awaitTask(actions->importPickedFiles(course, pdf)).front();
  const QList<PickedFile> markdown{pick(
      QStringLiteral("Week 3 membranes.md"),
      "# Membranes\n\nThe <b>lipid bilayer</b> keeps the cell apart from its surroundings.\n\n"
      "- Phospholipids have a polar head and two fatty tails.\n- Cholesterol steadies the membrane.\n\n"
      "Transport across it is passive (diffusion, osmosis) or active (pumps using ATP).\n")};
  const CourseBook markdownBook = awaitTask(actions->importPickedFiles(course, markdown)).front();
  CourseBooksCompanion::InsertOptions options;
  options.format = QStringLiteral("epub");
  options.readUrl = QStringLiteral("https://example.org/books/cell");
  options.rationale = QStringLiteral("Chapters 10 to 12 follow the lectures on membranes.");
  // The PDF is the older import.
  awaitTask(db.customStatement(QStringLiteral("UPDATE course_books SET created_at = created_at - 60 WHERE id = %1")
                                   .arg(pdfBook.id())));
  const qint64 online = awaitTask(db.courseBooks().insert(CourseBooksCompanion::insert(
      course, QStringLiteral("Molecular Biology of the Cell"), QStringLiteral("openlibrary"),
      QStringLiteral("OL123"), QDateTime::fromSecsSinceEpoch(1'600'000'000), std::move(options))));
  const CourseBook onlineBook = *awaitTask(screen.container().future(courseBookProvider(online)));
  return SeededBooks{course, markdownBook, pdfBook, onlineBook};
}

class CourseBookScreensRenderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }
  QString language() const { return QString::fromLatin1(GetParam()); }

  std::vector<rx::Override> ports() {
    return {filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker)),
            sharePortProvider.overrideWithValue(std::shared_ptr<SharePort>(share)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher))};
  }
  // The page of the location alone on the stack, as a link to it would open it.
  static QQuickItem* open(ScreenHarness& screen, const QString& location, const QString& page) {
    screen.container().read(appRouterProvider)->go(location);
    return waitForPage(screen, page);
  }

  std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();
  std::shared_ptr<RecordingSharePort> share = std::make_shared<RecordingSharePort>();
  std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
};

TEST_P(CourseBookScreensRenderTest, TheListWithItsTilesUploadAndMenu) {
  ScreenHarness screen(language(), ports());
  const SeededBooks books = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(open(screen, routes::courseBooks(books.course), QStringLiteral("page_CourseBooksPage")),
            nullptr);
  QQuickItem* markdown = waitFor(screen, QStringLiteral("bookTile_%1").arg(books.markdown.id()));
  QQuickItem* pdf = waitFor(screen, QStringLiteral("bookTile_%1").arg(books.pdf.id()));
  QQuickItem* online = waitFor(screen, QStringLiteral("bookTile_%1").arg(books.online.id()));
  ASSERT_TRUE(markdown && pdf && online);
  screen.screenshot(QStringLiteral("course-books"));

  // Newest first, one under the other, each inside the window and apart from its menu button's
  // neighbours; the catalogue entry's badge is the cloud.
  EXPECT_LT(sceneBox(markdown).bottom(), sceneBox(pdf).top() + 1);
  EXPECT_LT(sceneBox(pdf).bottom(), sceneBox(online).top() + 1);
  EXPECT_EQ(findItem(online, QStringLiteral("bookBadge"))->property("name").toString(), QStringLiteral("cloud"));
  EXPECT_EQ(findItem(markdown, QStringLiteral("bookBadge"))->property("name").toString(), QStringLiteral("description"));
  QQuickItem* upload = find(screen, QStringLiteral("booksUpload"));
  ASSERT_TRUE(shown(upload));
  EXPECT_EQ(upload->property("text").toString(), l10n::tr().uploadLocalFile());
  for (QQuickItem* tile : {markdown, pdf, online}) {
    EXPECT_TRUE(QRectF(0, 0, 1280, 720).contains(sceneBox(tile)));
  }
  // The menu button sits at the tile's end in either direction.
  QQuickItem* menuButton = find(screen, QStringLiteral("bookMenu_%1").arg(books.pdf.id()));
  ASSERT_TRUE(shown(menuButton));
  const bool rightToLeft = language() == QLatin1String("ar");
  const QRectF tileBox = sceneBox(pdf);
  const QRectF menuBox = sceneBox(menuButton);
  if (rightToLeft) {
    EXPECT_LT(menuBox.left() - tileBox.left(), 20);
  } else {
    EXPECT_LT(tileBox.right() - menuBox.right(), 20);
  }

  // The narrow window: nothing leaves it or overlaps.
  screen.window().resize(800, 600);
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("course-books-800x600"));
  EXPECT_LE(sceneBox(find(screen, QStringLiteral("booksUpload"))).right(), 800);
  EXPECT_LT(sceneBox(find(screen, QStringLiteral("bookTile_%1").arg(books.markdown.id()))).bottom(),
            sceneBox(find(screen, QStringLiteral("bookTile_%1").arg(books.pdf.id()))).top() + 1);
  screen.window().resize(1280, 720);
  settle(std::chrono::milliseconds(200));

  // Tab reaches the upload button and then the tiles; Enter on a tile opens its detail.
  find(screen, QStringLiteral("booksUpload"))->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(find(screen, QStringLiteral("bookTile_%1").arg(books.markdown.id()))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !screen.nav().calls().isEmpty(); }));
  EXPECT_EQ(screen.nav().calls(),
            QStringList{QStringLiteral("push /courses/%1/books/%2").arg(books.course).arg(books.markdown.id())});

  // The menu's one entry asks before deleting; Escape closes the menu.
  clickItem(screen.window(), find(screen, QStringLiteral("bookMenu_%1").arg(books.pdf.id())));
  QQuickItem* entry = waitFor(screen, QStringLiteral("bookDeleteEntry"));
  ASSERT_NE(entry, nullptr);
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("bookDeleteEntry"))); }));
  clickItem(screen.window(), find(screen, QStringLiteral("bookMenu_%1").arg(books.pdf.id())));
  screen.dialogs().answerNext(false);
  clickItem(screen.window(), waitFor(screen, QStringLiteral("bookDeleteEntry")));
  ASSERT_TRUE(waitUntil([&] { return screen.dialogs().shown().size() == 1; }));
  EXPECT_EQ(screen.dialogs().shown().at(0).body, books.pdf.title());

  // The upload button runs the picker; the new material appears and the snack counts it.
  const QString extra = screen.tempPath(QStringLiteral("picked/Reading list.txt"));
  QFile file(extra);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Alberts, chapter 11");
  file.close();
  picker->answers.append({PickedFile{QStringLiteral("Reading list.txt"), extra, std::nullopt}});
  clickItem(screen.window(), find(screen, QStringLiteral("booksUpload")));
  ASSERT_TRUE(waitUntil([&] { return screen.snacks().texts() == QStringList{l10n::tr().materialsUploadedShort(1)}; }));
  EXPECT_FALSE(find(screen, QStringLiteral("booksBusy"))->isVisible());
  EXPECT_TRUE(find(screen, QStringLiteral("booksUpload"))->isEnabled());
  ASSERT_TRUE(waitUntil([&] {
    return shown(find(screen, QStringLiteral("bookTile_%1").arg(books.online.id() + 1)));
  }));
}

TEST_P(CourseBookScreensRenderTest, TheDetailAndTheReader) {
  ScreenHarness screen(language(), ports());
  const SeededBooks books = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  ASSERT_NE(
      open(screen, routes::courseBook(books.course, books.markdown.id()), QStringLiteral("page_CourseBookDetailPage")),
      nullptr);
  QQuickItem* read = waitFor(screen, QStringLiteral("bookReadLocally"));
  QQuickItem* other = waitFor(screen, QStringLiteral("bookOpenOther"));
  ASSERT_TRUE(read && other);
  ASSERT_TRUE(shown(find(screen, QStringLiteral("bookDetailDelete"))));
  EXPECT_FALSE(sceneBox(read).intersects(sceneBox(other)));
  screen.screenshot(QStringLiteral("course-book-detail"));
  clickItem(screen.window(), read);
  ASSERT_TRUE(waitUntil([&] { return !screen.nav().calls().isEmpty(); }));
  EXPECT_EQ(screen.nav().calls(),
            QStringList{QStringLiteral("push ") + routes::courseBookReader(books.course, books.markdown.id())});
  clickItem(screen.window(), other);
  ASSERT_TRUE(waitUntil([&] { return share->calls.size() == 1; }));
  EXPECT_EQ(share->calls.at(0).paths, QStringList{books.markdown.localPath()});

  // The catalogue entry: no file, so neither way on.
  ASSERT_NE(
      open(screen, routes::courseBook(books.course, books.online.id()), QStringLiteral("page_CourseBookDetailPage")),
      nullptr);
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("bookRationale"))); }));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("bookReadLocally"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("bookOpenOther"))));
  screen.screenshot(QStringLiteral("course-book-detail-online"));

  // The reader: the file's text as typed, selectable, 16 points with line height 1.5.
  ASSERT_NE(open(screen, routes::courseBookReader(books.course, books.markdown.id()),
                 QStringLiteral("page_CourseBookReaderPage")),
            nullptr);
  QQuickItem* body = waitFor(screen, QStringLiteral("readerPiece_0"));
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(waitUntil([&] { return body->property("text").toString().startsWith(QStringLiteral("# Membranes")); }));
  EXPECT_TRUE(body->property("text").toString().contains(QStringLiteral("<b>lipid bilayer</b>")));
  EXPECT_TRUE(body->property("selectByMouse").toBool());
  EXPECT_EQ(body->property("font").value<QFont>().pointSizeF(), 16.0);
  auto* document = body->property("textDocument").value<QQuickTextDocument*>();
  ASSERT_NE(document, nullptr);
  const QTextBlockFormat format = document->textDocument()->lastBlock().blockFormat();
  EXPECT_EQ(format.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
  EXPECT_EQ(format.lineHeight(), 150.0);
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("course-book-reader"));

  // The reader of the catalogue entry: why there is no text, and the way online.
  ASSERT_NE(open(screen, routes::courseBookReader(books.course, books.online.id()),
                 QStringLiteral("page_CourseBookReaderPage")),
            nullptr);
  QQuickItem* online = waitFor(screen, QStringLiteral("readerOpenOnline"));
  ASSERT_NE(online, nullptr);
  EXPECT_EQ(find(screen, QStringLiteral("readerErrorText"))->property("text").toString(), l10n::tr().bookNotDownloaded());
  ASSERT_TRUE(shown(find(screen, QStringLiteral("readerOpenBrowser"))));
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("course-book-reader-error"));
  clickItem(screen.window(), online);
  ASSERT_TRUE(waitUntil([&] { return launcher->opened_.size() == 1; }));
  clickItem(screen.window(), find(screen, QStringLiteral("readerOpenBrowser")));
  ASSERT_TRUE(waitUntil([&] { return launcher->opened_.size() == 2; }));
  EXPECT_EQ(launcher->opened_.at(1), QUrl(books.online.readUrl()));
}

INSTANTIATE_TEST_SUITE_P(Languages, CourseBookScreensRenderTest, ::testing::Values("en", "ar", "zh-Hant"));

// The real router and dialog host: from the list to a material's detail, its delete question answered
// in the real dialog, and back to the list without it.
TEST(CourseBookScreensRealPortsTest, DeletingFromTheDetailReturnsToTheListWithoutTheMaterial) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  const SeededBooks books = seed(screen);
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  router->push(routes::courseBooks(books.course));
  const QString tileName = QStringLiteral("bookTile_%1").arg(books.pdf.id());
  ASSERT_NE(waitForPage(screen, QStringLiteral("page_CourseBooksPage")), nullptr);
  clickItem(screen.window(), waitFor(screen, tileName));
  ASSERT_NE(waitForPage(screen, QStringLiteral("page_CourseBookDetailPage")), nullptr);
  EXPECT_EQ(router->location(), routes::courseBook(books.course, books.pdf.id()));

  // Escape closes the question and keeps the material.
  clickItem(screen.window(), waitFor(screen, QStringLiteral("bookDetailDelete")));
  ASSERT_NE(waitFor(screen, QStringLiteral("dialogCancel")), nullptr);
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("dialogCancel"))); }));
  EXPECT_EQ(router->location(), routes::courseBook(books.course, books.pdf.id()));

  clickItem(screen.window(), find(screen, QStringLiteral("bookDetailDelete")));
  clickItem(screen.window(), waitFor(screen, QStringLiteral("dialogConfirm")));
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::courseBooks(books.course); }));
  ASSERT_TRUE(waitUntil([&] { return find(screen, tileName) == nullptr; }));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("bookTile_%1").arg(books.markdown.id()))));
  EXPECT_FALSE(QFileInfo::exists(books.pdf.localPath()));
}

// The largest file the reader takes, 500,000 lines of a table near its size limit, in the real router:
// the reader shows its first lines, scrolls to its last, and Back returns to the detail, with the UI
// thread never held for long on the way (a timer due every millisecond notes the longest gap between its
// turns). The bound is loose for a loaded test machine; the benchmark measures the aim of 50 ms.
TEST(CourseBookScreensRealPortsTest, TheLargestTextOpensScrollsAndGoesBack) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  const SeededBooks books = seed(screen);
  const QString path = screen.tempPath(QStringLiteral("picked/Measurements.csv"));
  QByteArray table;
  table.reserve(7'500'000);
  for (int i = 0; i < 500'000; ++i) table += QByteArray::number(i) + ",21.5,32\n";
  ASSERT_LE(table.size(), course_book_rules::kMaxReadableBytes);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(table);
  }
  const std::shared_ptr<CourseBooksActions> actions = screen.container().read(courseBooksActionsProvider);
  const QList<PickedFile> picked{PickedFile{QStringLiteral("Measurements.csv"), path, std::nullopt}};
  const CourseBook csv = awaitTask(actions->importPickedFiles(books.course, picked)).front();
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const QString detail = routes::courseBook(books.course, csv.id());
  router->push(detail);
  ASSERT_NE(waitForPage(screen, QStringLiteral("page_CourseBookDetailPage")), nullptr);

  std::vector<qint64> turns;
  QElapsedTimer clock;
  clock.start();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] { turns.push_back(clock.nsecsElapsed()); });
  probe.start();
  clickItem(screen.window(), waitFor(screen, QStringLiteral("bookReadLocally")));
  QQuickItem* first = waitFor(screen, QStringLiteral("readerPiece_0"));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->property("text").toString().startsWith(QStringLiteral("0,21.5,32\n1,21.5,32\n")));
  QQuickItem* list = find(screen, QStringLiteral("readerText"));
  ASSERT_NE(list, nullptr);
  const int pieces = list->property("count").toInt();
  EXPECT_GT(pieces, 1000);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  QQuickItem* last = waitFor(screen, QStringLiteral("readerPiece_%1").arg(pieces - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->property("text").toString().endsWith(QStringLiteral("\n499999,21.5,32")));
  settle(std::chrono::milliseconds(200));
  clickItem(screen.window(), waitFor(screen, QStringLiteral("appBarBack")));
  EXPECT_TRUE(waitUntil([&] { return router->location() == detail; }));
  EXPECT_NE(waitForPage(screen, QStringLiteral("page_CourseBookDetailPage")), nullptr);
  probe.stop();
  turns.push_back(clock.nsecsElapsed());
  qint64 longest = 0;
  for (std::size_t i = 1; i < turns.size(); ++i) longest = std::max(longest, turns[i] - turns[i - 1]);
  EXPECT_LT(longest / 1'000'000, 1000) << "the UI thread was held for " << longest / 1'000'000 << " ms";
}

// The window's own file dialog, picked from with the keyboard: the upload opens it, the path typed into
// its location field (Ctrl+L) and Enter import the file; Escape closes it with nothing imported and no
// snack.
class RealFileDialogTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    if (!FilePickerBridge::dialogAvailable()) GTEST_SKIP() << "Qt's folder-list QML module is not installed";
  }
  static QQuickItem* openDialog(ScreenHarness& screen) {
    clickItem(screen.window(), waitFor(screen, QStringLiteral("booksUpload")));
    return waitFor(screen, QStringLiteral("fileDialogListView"));
  }
};

TEST_P(RealFileDialogTest, APathTypedIntoTheDialogIsImportedAndEscapeImportsNothing) {
  ScreenHarness screen(QString::fromLatin1(GetParam()), {}, ScreenHarness::Ports::real);
  const qint64 course = awaitTask(screen.database()->courses().insert(
      CoursesCompanion::insert(1, QStringLiteral("Cell Biology"), QDateTime::fromSecsSinceEpoch(1'700'000'000))));
  const QString fixture = screen.tempPath(QStringLiteral("picked/Reading list.md"));
  QDir().mkpath(QFileInfo(fixture).absolutePath());
  QFile file(fixture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Reading list");
  file.close();
  ASSERT_NE(screen.showRootView(), nullptr);
  screen.container().read(appRouterProvider)->push(routes::courseBooks(course));
  ASSERT_NE(waitForPage(screen, QStringLiteral("page_CourseBooksPage")), nullptr);
  auto books = [&] { return awaitTask(screen.container().future(courseBooksProvider(course))); };

  // Escape: the dialog closes, the busy text goes, nothing is imported or said.
  ASSERT_NE(openDialog(screen), nullptr);
  EXPECT_TRUE(shown(find(screen, QStringLiteral("booksBusy"))));
  settle(std::chrono::milliseconds(300));
  screen.screenshot(QStringLiteral("file-dialog"));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("booksBusy"))); }));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("fileDialogListView"))));
  EXPECT_TRUE(books().empty());
  EXPECT_FALSE(shown(find(screen, QStringLiteral("snackText"))));

  // The path typed into the location field, then Enter.
  ASSERT_NE(openDialog(screen), nullptr);
  settle(std::chrono::milliseconds(200));
  // The window a person types into is the active one: the dialog's Ctrl+L is a shortcut of the active
  // window only.
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  QTest::keyClick(&screen.window(), Qt::Key_L, Qt::ControlModifier);
  settle(std::chrono::milliseconds(200));
  for (const QChar character : fixture) QTest::keyClick(&screen.window(), character.toLatin1());
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return books().size() == 1; }));
  EXPECT_EQ(books().front().title(), QStringLiteral("Reading list"));
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("booksBusy"))); }));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("fileDialogListView"))));
}

INSTANTIATE_TEST_SUITE_P(Languages, RealFileDialogTest, ::testing::Values("en", "ar", "zh-Hant"));

}  // namespace
