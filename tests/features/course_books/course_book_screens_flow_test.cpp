// The materials screens' flows on a real database and real files in a temporary data root (under a
// folder whose name holds "htm"): the list's upload with its busy text and its snacks, the deletes of
// the list and of the detail, the detail's hand-over to the share sheet, and the reader's load and its
// online address. The picker is scripted, the share sheet and the browser are recorded (the browser of
// a "file:" address is the real launcher, which refuses it without reaching the system).

#include "features/course_books/presentation/course_book_detail_view_model.h"
#include "features/course_books/presentation/course_book_reader_view_model.h"
#include "features/course_books/presentation/course_book_rules.h"
#include "features/course_books/presentation/course_books_view_model.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "platform/launcher/desktop_url_launcher.h"
#include "platform/platform_providers.h"
#include "services/storage/course_book_files.h"
#include "shared/ports/screen_ports.h"

#include "../courses/course_fixture.h"

#include "support/fake_file_picker.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/qt_printers.h"
#include "support/recording_ports.h"
#include "support/recording_share_port.h"
#include "support/scripted_dialog_port.h"
#include "support/scripted_url_launcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

// Drives the list, detail and reader view models against a real database and data root, with the
// ports to the outside replaced by recorders and scripts. SetUp builds the container with those
// ports and adds one course; imported and catalogued then put materials into it, by the real
// import or by a bare row. openList, openDetail and read each create a view model, wait until it
// has loaded and keep it in a member, so a reference they returned ends with the next call of the
// same helper. Tests act on the view model, then look at the ports, the database and the disk.
class CourseBookScreensTest : public test_support::CourseDataTest {
 protected:
  void SetUp() override {
    CourseDataTest::SetUp();
    // A data root whose path holds "htm": only a file's own suffix makes it HTML.
    root_ = tempPath(QStringLiteral("home/htmlx/data"));
    QDir().mkpath(root_);
    useLauncher(launcher);
    course = addCourse(QStringLiteral("Cell Biology"));
  }
  void TearDown() override {
    // The view models were constructed on the container, so they go before the base class tears
    // down. Left to the members' own destruction they would outlive that call.
    reader.reset();
    detail.reset();
    list.reset();
    CourseDataTest::TearDown();
  }

  // Builds a container around the given browser. The recording ports are the fixture's own
  // objects, so what they recorded survives a second call, while the preference store starts
  // empty. View models of the earlier container have to be reset first.
  void useLauncher(std::shared_ptr<UrlLauncher> browser) {
    makeContainer({
        preferenceStoreProvider.overrideWithValue(std::make_shared<test_support::InMemoryPreferenceStore>()),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
        filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker)),
        sharePortProvider.overrideWithValue(std::shared_ptr<SharePort>(share)),
        urlLauncherProvider.overrideWithValue(std::move(browser)),
    });
  }

  // A file to pick, outside the data root.
  QString picked(const QString& name, const QByteArray& bytes = "# notes") {
    const QString path = tempPath(QStringLiteral("picked/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening for writing truncates, so picking a name twice leaves only the later bytes.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // A material imported into the course from a file with these bytes.
  CourseBook imported(const QString& name, const QByteArray& bytes) {
    const QList<PickedFile> files{PickedFile{name, picked(name, bytes), std::nullopt}};
    // Goes through the real import, so the row's path names a file in the course's own folder and
    // not the picked one.
    const std::vector<CourseBook> rows = awaitTask(actions().importPickedFiles(course, files));
    EXPECT_EQ(rows.size(), 1u);
    return rows.front();
  }
  // A material of another source, as a catalogue would have written it.
  CourseBook catalogued(const QString& title, const QString& readUrl, const QString& localPath = QString()) {
    // Writes the row without any import, so the local path may point anywhere, even outside the
    // course's folder. The format stays "epub" whatever file is named, which leaves the file's
    // suffix to decide how the reader treats it.
    CourseBooksCompanion::InsertOptions options;
    options.format = QStringLiteral("epub");
    options.readUrl = readUrl;
    options.localPath = localPath;
    const qint64 id = awaitTask(database_->courseBooks().insert(CourseBooksCompanion::insert(
        course, title, QStringLiteral("openlibrary"), title, at(0), std::move(options))));
    // Read back through the provider, so a test holds the material as the screens get it.
    return *awaitTask(container_->future(courseBookProvider(id)));
  }
  CourseBooksActions& actions() { return *container_->read(courseBooksActionsProvider); }
  // Asks the provider and not a view model, so it also answers when no page is open. No value
  // means that no import is running.
  std::optional<QString> busyText() { return container_->read(courseBooksBusyProvider(course)); }
  // Counts in the database itself, so the result does not wait for a list to refresh.
  qint64 booksInCourse() {
    const SelectQuery query(database_->courseBooks().courseId.equals(course));
    return qint64(awaitTask(database_->courseBooks().select(query)).size());
  }

  CourseBooksViewModel& openList() {
    list = std::make_unique<CourseBooksViewModel>(*container_);
    list->setCourseId(course);
    // Until the first load has ended, an empty list says nothing about the course.
    EXPECT_TRUE(waitUntil([&] { return !list->books()->loading(); }));
    return *list;
  }
  CourseBookDetailViewModel& openDetail(qint64 bookId) {
    detail = std::make_unique<CourseBookDetailViewModel>(*container_);
    detail->setBookId(bookId);
    EXPECT_TRUE(waitUntil([&] { return !detail->loading(); }));
    return *detail;
  }
  // The reader after its load.
  CourseBookReaderViewModel& read(qint64 bookId) {
    reader = std::make_unique<CourseBookReaderViewModel>(*container_);
    reader->setBookId(bookId);
    // Awaited here, so the pieces or the error are settled when the reference is returned.
    awaitTask(reader->loadText());
    return *reader;
  }

  // The ports are shared with the container: the view models call them and the test reads the same
  // objects.
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> dialogs = std::make_shared<test_support::ScriptedDialogPort>();
  std::shared_ptr<test_support::FakeFilePicker> picker = std::make_shared<test_support::FakeFilePicker>();
  std::shared_ptr<test_support::RecordingSharePort> share = std::make_shared<test_support::RecordingSharePort>();
  std::shared_ptr<test_support::ScriptedLauncher> launcher = std::make_shared<test_support::ScriptedLauncher>();
  std::unique_ptr<CourseBooksViewModel> list;
  std::unique_ptr<CourseBookDetailViewModel> detail;
  std::unique_ptr<CourseBookReaderViewModel> reader;
  qint64 course = 0;
};

TEST_F(CourseBookScreensTest, TheListShowsTheCourseAndItsMaterials) {
  const CourseBook notes = imported(QStringLiteral("Week 1 notes.md"), "# Week 1");
  const CourseBook online = catalogued(QStringLiteral("Molecular Biology of the Cell"), QStringLiteral("https://example.org/b"));
  CourseBooksViewModel& page = openList();
  // The course's name loads apart from its materials.
  EXPECT_TRUE(waitUntil([&] { return page.title() == QStringLiteral("Cell Biology · ") + l10n::tr().relatedMaterials(); }))
      << page.title().toStdString();
  ASSERT_EQ(page.books()->count(), 2);
  const QList<QVariantMap>& rows = page.books()->rows();
  // Newest first: the import ran after the catalogue's row was dated.
  EXPECT_EQ(rows.at(0).value("bookId").toLongLong(), notes.id());
  EXPECT_EQ(rows.at(0).value("title"), QStringLiteral("Week 1 notes"));
  EXPECT_TRUE(rows.at(0).value("hasLocalFile").toBool());
  // Compared with the rule's own result; the wording itself is pinned in the rules' tests.
  EXPECT_EQ(rows.at(1).value("subtitle"), course_book_rules::listSubtitle(online, l10n::tr()));
  EXPECT_FALSE(rows.at(1).value("hasLocalFile").toBool());

  page.openBook(online.id());
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("push /courses/%1/books/%2").arg(course).arg(online.id())});

  // A course that is not there: the default title, an empty list.
  CourseBooksViewModel unknown(*container_);
  // The id arrives as untyped text here. What is not a number becomes -1, which matches no course,
  // and the page still has to finish loading.
  unknown.setCourseIdValue(QStringLiteral("abc"));
  EXPECT_EQ(unknown.courseId(), -1);
  ASSERT_TRUE(waitUntil([&] { return !unknown.books()->loading(); }));
  EXPECT_EQ(unknown.title(), l10n::tr().course() + QStringLiteral(" · ") + l10n::tr().relatedMaterials());
  EXPECT_EQ(unknown.books()->count(), 0);
}

TEST_F(CourseBookScreensTest, AnUploadShowsItsBusyTextAndThenTheCount) {
  test_support::Gate pickerOpen;
  // Keeps the picker from answering until the gate opens, which leaves time to look at the page in
  // between.
  picker->hold = &pickerOpen;
  picker->answers.append({PickedFile{"a.md", picked("a.md"), std::nullopt}, PickedFile{"b.txt", picked("b.txt"), std::nullopt}});
  CourseBooksViewModel& page = openList();
  EXPECT_FALSE(page.busy());

  // Held and not awaited: with the gate closed, waiting for it here would not end.
  QCoro::Task<void> upload = page.uploadFiles();
  ASSERT_TRUE(waitUntil([&] { return picker->requests.size() == 1; }));
  EXPECT_TRUE(page.busy());
  EXPECT_EQ(page.busyText(), l10n::tr().uploading());
  // A second press meanwhile starts nothing.
  page.upload();
  // Ends at once only because it is turned away. An upload that really started would reach the
  // picker, raise the request count to 2 and hang on the gate.
  awaitTask(page.uploadFiles());
  EXPECT_EQ(picker->requests.size(), 1);

  pickerOpen.open();
  // The task can only be moved, and awaiting it lets the import, the snack and the clearing of the
  // busy text finish.
  awaitTask(std::move(upload));
  EXPECT_FALSE(page.busy());
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().materialsUploadedShort(2)});
  // The list follows the database on its own, so the rows may come after the upload has ended.
  EXPECT_TRUE(waitUntil([&] { return page.books()->count() == 2; }));
}

TEST_F(CourseBookScreensTest, ACancelledOrRefusedUploadClearsTheBusyText) {
  struct Case {
    const char* name;
    QList<PickedFile> answer;
    // Rows written into the course before the upload. They stay for the cases that follow.
    int seeded;
    QStringList snacks;
  };
  // The full course comes last, as its rows are not removed and would make any later upload fail
  // for that reason. An empty answer stands for a cancelled picker.
  const std::vector<Case> cases{
      {"cancelled picker", {}, 0, {}},
      {"unsupported file", {PickedFile{"run.exe", picked("run.exe"), std::nullopt}}, 0,
       {l10n::tr().chooseSupportedFile()}},
      {"unreadable file", {PickedFile{"gone.md", tempPath("nowhere/gone.md"), std::nullopt}}, 0,
       {l10n::tr().fileNotReadable(QStringLiteral("gone.md"))}},
      {"course full", {PickedFile{"c.md", picked("c.md"), std::nullopt}}, course_book_files::kMaxPerCourse,
       {l10n::tr().materialsLimit(course_book_files::kMaxPerCourse)}},
  };
  CourseBooksViewModel& page = openList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.seeded; ++i) catalogued(QStringLiteral("seed %1").arg(i), QString());
    picker->answers.append(c.answer);
    // The port collects the snacks of all cases, so each case compares only what was added after
    // this point.
    const qsizetype before = snacks->shown().size();
    awaitTask(page.uploadFiles());
    EXPECT_EQ(snacks->texts().mid(before), c.snacks);
    EXPECT_FALSE(busyText().has_value());
    EXPECT_FALSE(page.busy());
  }
  // The seeded rows alone make up this number, so none of the four uploads left a row behind.
  EXPECT_EQ(booksInCourse(), course_book_files::kMaxPerCourse);
}

TEST_F(CourseBookScreensTest, AnUploadWhosePageClosedClearsItsBusyTextAndShowsNothing) {
  test_support::Gate pickerOpen;
  picker->hold = &pickerOpen;
  picker->answers.append({PickedFile{"a.md", picked("a.md"), std::nullopt}});
  // The task is kept while its view model is destroyed below; it has to finish without touching
  // the page.
  QCoro::Task<void> upload = openList().uploadFiles();
  ASSERT_TRUE(waitUntil([&] { return picker->requests.size() == 1; }));
  list.reset();
  // Long enough for auto-dispose providers without listeners to go.
  waitUntil([] { return false; }, std::chrono::milliseconds(50));

  // The page opened again on the course sees the import running and cannot start another.
  CourseBooksViewModel& again = openList();
  // The busy text belongs to the course and not to the view model, so a new page finds it although
  // it started nothing.
  EXPECT_EQ(again.busyText(), l10n::tr().uploading());
  // Closed again, so no page is open when the picker answers.
  list.reset();

  pickerOpen.open();
  awaitTask(std::move(upload));
  EXPECT_FALSE(busyText().has_value());
  // A closed page shows no snack, yet the import itself runs to its end and leaves its row.
  EXPECT_TRUE(snacks->shown().isEmpty());
  EXPECT_EQ(booksInCourse(), 1);
}

TEST_F(CourseBookScreensTest, DeletingFromTheListAsksFirstAndUnticksTheMaterial) {
  const CourseBook book = imported(QStringLiteral("Syllabus.md"), "# Syllabus");
  const qint64 lecture = addRecording(QStringLiteral("Week 1"), 0);
  awaitTask(actions().setRecordingMaterials({book.id()}, lecture));
  // The lecture's ticks as its summary sheet holds them while it is open.
  std::optional<QSet<qint64>> ticks;
  // The subscription lives to the end of the test and keeps the provider in use, as an open sheet
  // would. Firing at once also delivers a value that is already there.
  const rx::Subscription watching = container_->listen(
      recordingMaterialIdsProvider(lecture),
      [&](const rx::AsyncValue<QSet<qint64>>& value) {
        // Loading and error states carry no value, so the last known ticks stay.
        if (const QSet<qint64>* ids = value.valueOrNull()) ticks = *ids;
      },
      rx::ListenOptions{.fireImmediately = true, .onError = {}});
  // The tick has to be seen before the delete, or the empty set at the end would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return ticks == QSet<qint64>{book.id()}; }));
  CourseBooksViewModel& page = openList();

  dialogs->answerNext(false);
  awaitTask(page.confirmAndDelete(book));
  EXPECT_EQ(booksInCourse(), 1);
  EXPECT_TRUE(snacks->shown().isEmpty());

  dialogs->answerNext(true);
  awaitTask(page.confirmAndDelete(book));
  ASSERT_EQ(dialogs->shown().size(), 2);
  // The second question; the first one was declined and changed nothing.
  const ConfirmDialogRequest& question = dialogs->shown().at(1);
  EXPECT_EQ(question.title, l10n::tr().deleteMaterialConfirm());
  EXPECT_EQ(question.body, QStringLiteral("Syllabus"));
  EXPECT_EQ(question.cancelLabel, l10n::tr().cancel());
  EXPECT_EQ(question.confirmLabel, l10n::tr().deleteLabel());
  EXPECT_EQ(booksInCourse(), 0);
  // Row and imported file go together.
  EXPECT_FALSE(QFileInfo::exists(book.localPath()));
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().materialDeletedSnack()});
  EXPECT_TRUE(waitUntil([&] { return page.books()->count() == 0; }));
  // An empty set is a value and differs from no value, so this needs a real update after the
  // delete.
  EXPECT_TRUE(waitUntil([&] { return ticks == QSet<qint64>(); }));
}

TEST_F(CourseBookScreensTest, TheDetailOfALocalFileAndOfACatalogueEntry) {
  const CourseBook notes = imported(QStringLiteral("Lab guide.pdf"), "%PDF-1.4");
  CourseBookDetailViewModel& page = openDetail(notes.id());
  EXPECT_TRUE(page.hasBook());
  EXPECT_EQ(page.title(), QStringLiteral("Lab guide"));
  EXPECT_EQ(page.subtitle(), course_book_rules::detailSubtitle(notes, l10n::tr()));
  EXPECT_EQ(page.rationale(), l10n::tr().localUpload());
  EXPECT_TRUE(page.hasLocalFile());
  EXPECT_FALSE(page.readable());
  // The PDF has a file but is not readable in the app, so the call must not navigate.
  page.read();
  EXPECT_TRUE(nav->calls().isEmpty());

  const CourseBook markdown = imported(QStringLiteral("Summary.md"), "# Summary");
  // Replaces the detail of the PDF; the earlier reference must not be used from here on.
  CourseBookDetailViewModel& text = openDetail(markdown.id());
  EXPECT_TRUE(text.readable());
  text.read();
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("push /courses/%1/books/%2/read").arg(course).arg(markdown.id())});

  const CourseBook online = catalogued(QStringLiteral("Online text"), QStringLiteral("https://example.org/t"));
  CourseBookDetailViewModel& entry = openDetail(online.id());
  EXPECT_FALSE(entry.hasLocalFile());
  EXPECT_FALSE(entry.readable());
  // The upload note belongs to the source "local", and this entry has another one.
  EXPECT_TRUE(entry.rationale().isEmpty());

  CourseBookDetailViewModel& none = openDetail(9999);
  // Tells an id without a row from one still loading, since openDetail waited for the load.
  EXPECT_TRUE(none.missing());
  EXPECT_FALSE(none.hasBook());
}

TEST_F(CourseBookScreensTest, OpenInAnotherAppHandsOnlyTheCoursesOwnFileToTheShareSheet) {
  const CourseBook notes = imported(QStringLiteral("Lab guide.pdf"), "%PDF-1.4");
  CourseBookDetailViewModel& page = openDetail(notes.id());
  awaitTask(page.shareFile(notes));
  ASSERT_EQ(share->calls.size(), 1);
  EXPECT_EQ(share->calls.at(0).paths, QStringList{notes.localPath()});
  EXPECT_TRUE(snacks->shown().isEmpty());

  // No file manager answers.
  share->answer = ShareResult::unavailable;
  awaitTask(page.shareFile(notes));
  // The file was handed over this time as well; the snack comes from the port's answer.
  EXPECT_EQ(share->calls.size(), 2);
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().cannotOpenUrl(notes.localPath())});

  // A row pointing outside the course's folder is not handed on.
  const QString elsewhere = picked("private.txt", "not a material");
  // The file exists, so a refusal can only come from where it lies.
  const CourseBook foreign = catalogued(QStringLiteral("Elsewhere"), QString(), elsewhere);
  // Back to success, so that the snack below cannot stem from the share sheet's answer.
  share->answer = ShareResult::success;
  awaitTask(openDetail(foreign.id()).shareFile(foreign));
  // Still 2: the foreign path did not reach the port.
  EXPECT_EQ(share->calls.size(), 2);
  EXPECT_EQ(snacks->texts().last(), l10n::tr().cannotOpenUrl(elsewhere));
}

TEST_F(CourseBookScreensTest, DeletingFromTheDetailGoesBackWithoutASnack) {
  const CourseBook notes = imported(QStringLiteral("Notes.md"), "# Notes");
  CourseBookDetailViewModel& page = openDetail(notes.id());
  // No answer at all, as when the dialog is dismissed, counts as a no.
  dialogs->answerNext(std::nullopt);
  awaitTask(page.confirmAndDelete(notes));
  EXPECT_TRUE(nav->calls().isEmpty());
  EXPECT_EQ(booksInCourse(), 1);

  dialogs->answerNext(true);
  awaitTask(page.confirmAndDelete(notes));
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("pop")});
  EXPECT_TRUE(snacks->shown().isEmpty());
  EXPECT_EQ(booksInCourse(), 0);
  // The view model is still alive after the pop and learns from the database that its row is gone.
  EXPECT_TRUE(waitUntil([&] { return page.missing(); }));
}

TEST_F(CourseBookScreensTest, TheReaderShowsTheFilesTextOrWhyNot) {
  const CourseBook markdown = imported(QStringLiteral("Notes.md"), "\n\n<b>x</b> stays\n\n");
  const CourseBook page = imported(QStringLiteral("Page.txt"), "plain");
  const QString htmlPath = QDir(course_book_files::courseFolder(root_, course)).filePath(QStringLiteral("p.html"));
  QFile html(htmlPath);
  // Opening a file creates no folders, so this relies on the course's folder being there after the
  // imports above.
  ASSERT_TRUE(html.open(QIODevice::WriteOnly));
  html.write("<p>&amp;lt;tag&amp;gt; caf\xc3\xa9 \xff</p><script>x()</script>");
  // Flushes the bytes before the reader opens the file.
  html.close();
  const CourseBook reduced = catalogued(QStringLiteral("Saved page"), QString(), htmlPath);
  const CourseBook gone = imported(QStringLiteral("Gone.md"), "# gone");
  // Only the file goes. The row keeps its path and has no online address, which leads to a
  // different message than the online entry below.
  QFile::remove(gone.localPath());
  const CourseBook online = catalogued(QStringLiteral("Online"), QStringLiteral("  https://example.org/b  "));
  const CourseBook large = imported(QStringLiteral("Huge.txt"), QByteArray(course_book_rules::kMaxReadableBytes + 1, 'a'));
  // The length is given because the bytes hold NULs, and the first would otherwise end the array.
  const CourseBook archive = imported(QStringLiteral("Archive.md"), QByteArray("PK\x03\x04\x14\0\x08\0\xc3\x28\x91", 11));
  // A long line of words and many short lines: pieces no longer than the reader lays out at once.
  QByteArray longText = QByteArray("word ").repeated(1000);
  longText.append('\n');
  for (int i = 0; i < 1000; ++i) longText.append(QByteArray::number(i) + ",x\r\n");
  const CourseBook long_ = imported(QStringLiteral("Long.csv"), longText);

  // Taken from piecesOf, whose cuts the rules' tests pin; this case checks that the reader passes
  // them on unchanged. Latin-1 decoding is enough, as the bytes are ASCII.
  const QStringList longPieces = course_book_rules::piecesOf(QString::fromLatin1(longText));
  // Makes sure that the text really is split, or the comparison below would show little.
  ASSERT_GT(longPieces.size(), 3);

  struct Case {
    const char* name;
    qint64 bookId;
    // Either the pieces or the error is filled, not both.
    QStringList pieces;
    QString error;
  };
  const AppLocalizations& t = l10n::tr();
  const std::vector<Case> cases{
      {"markdown under a folder named htmlx keeps its markup", markdown.id(), {"<b>x</b> stays"}, {}},
      {"plain text", page.id(), {"plain"}, {}},
      {"HTML decoded once, invalid bytes replaced", reduced.id(), {QStringLiteral("&lt;tag&gt; café \uFFFD")}, {}},
      {"a long line and many short lines in pieces", long_.id(), longPieces, {}},
      {"unknown id", 4242, {}, t.bookNotFound()},
      {"file deleted, no online address", gone.id(), {}, t.bookNoSource()},
      {"no file, an online address", online.id(), {}, t.bookNotDownloaded()},
      {"a file above the limit", large.id(), {}, t.bookTooLarge()},
      {"an archive under a text file's name", archive.id(), {}, t.bookNotText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass replaces the reader, so this reference is good for one case only.
    CourseBookReaderViewModel& shown = read(c.bookId);
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(shown.pieceTexts(), c.pieces);
    EXPECT_EQ(shown.pieces()->count(), c.pieces.size());
    EXPECT_EQ(shown.error(), c.error);
  }
  // The address can arrive after the text's load has ended, so each try reads again. The last
  // reader stays in the member and is used on the next line.
  EXPECT_TRUE(waitUntil([&] { return read(online.id()).hasReadUrl(); }));
  EXPECT_EQ(reader->title(), QStringLiteral("Online"));
  CourseBookReaderViewModel unknown(*container_);
  unknown.setBookId(4242);
  // Asked before the row's read has ended, so the title is the default.
  EXPECT_EQ(unknown.title(), t.reading());
  // Its row's read ends before the database closes; no row, so the title stays.
  awaitTask(container_->future(courseBookProvider(4242)));
  EXPECT_EQ(unknown.title(), t.reading());
}

TEST_F(CourseBookScreensTest, TheReadUrlGoesToTheBrowserOnlyWhenItIsAWebAddress) {
  CourseBookReaderViewModel& shown = read(catalogued(QStringLiteral("Online"), QStringLiteral("https://example.org/b")).id());
  awaitTask(shown.openUrl(QStringLiteral("https://example.org/b")));
  EXPECT_EQ(launcher->opened_, QList<QUrl>{QUrl(QStringLiteral("https://example.org/b"))});
  EXPECT_TRUE(snacks->shown().isEmpty());
  // Not a URI at all: nothing happens.
  awaitTask(shown.openUrl(QStringLiteral("http://exa mple.org/%zz")));
  // Still the one address from above.
  EXPECT_EQ(launcher->opened_.size(), 1);
  EXPECT_TRUE(snacks->shown().isEmpty());

  // The real launcher refuses a local file's address without handing it to the system.
  reader.reset();
  useLauncher(std::make_shared<DesktopUrlLauncher>());
  const QString local = QStringLiteral("file:///etc/passwd");
  CourseBookReaderViewModel& refused = read(catalogued(QStringLiteral("Local address"), local).id());
  awaitTask(refused.openUrl(local));
  // The only snack of the whole test, as the recording port is the same one as before the change
  // of container.
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().cannotOpenUrl(local)});
}

}  // namespace
