// Course materials: import with its checks and limit, delete, the ticks of a lecture and their text, on
// a real database and real files in a temporary data root, with a scripted file picker.

#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "models/course_books_state_error.h"
#include "platform/platform_providers.h"
#include "services/storage/course_book_files.h"

#include "support/await.h"
#include "support/data_root_test.h"
#include "support/fake_file_picker.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"
#include "support/zip_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

using test_support::awaitTask;
using test_support::failureOf;
using test_support::rowCount;

namespace {

// Each test gets its own container, built around a picker that the test scripts. The database, the
// container and the data root come from the base class. TearDown compares the whole data root with
// the "local" rows, so a test that passes its own checks still fails if it leaves a stray file, or
// a row without its file.
class CourseBooksActionsTest : public test_support::DataRootTest {
 protected:
  // The order matters: the picker has to exist before the container is built around it, and the
  // actions are read from that container, so they see the override.
  void SetUp() override {
    DataRootTest::SetUp();
    picked_ = tempPath(QStringLiteral("picked"));
    QDir().mkpath(picked_);
    picker_ = std::make_shared<test_support::FakeFilePicker>();
    // The provider gets the picker as the interface type, while picker_ keeps the fake's own type.
    // Tests can therefore queue answers and read the recorded requests on the very object the
    // actions use.
    makeContainer({filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker_))});
    actions_ = container_->read(courseBooksActionsProvider);
  }

  // The root check queries the database and lists the files, so it has to run before the base
  // class tears down. The actions are released first for the same reason: they come from the
  // container.
  void TearDown() override {
    expectOnlyStoredMaterialsUnderRoot();
    actions_.reset();
    DataRootTest::TearDown();
  }

  // A file to pick, outside the data root.
  QString writePicked(const QString& fileName, const QByteArray& bytes) {
    const QString path = QDir(picked_).filePath(fileName);
    // fileName may carry a subfolder, as in "101/first.md" from the import table, so the parent
    // folder is created here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile closes as it leaves scope, which flushes the bytes before the caller uses the
    // path.
    return path;
  }

  // Rows of another source filling a course up to `count` materials (they have no files).
  void seedBooks(qint64 courseId, int count) {
    // Dated a day back, so these rows are older than whatever the test imports afterwards.
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < count; ++i) {
      // The source "catalogue" keeps these rows out of the teardown check, which expects a file
      // for each "local" row. The numbered source ids (seed-0, seed-1, ...) keep the rows of one
      // course distinct.
      const CourseBooksCompanion row =
          CourseBooksCompanion::insert(courseId, QStringLiteral("seed %1").arg(i), QStringLiteral("catalogue"),
                                       QStringLiteral("seed-%1").arg(i), earlier);
      awaitTask(database_->courseBooks().insert(row));
    }
  }

  // Counts rows of every source straight from the table, so seeded rows count too and no
  // provider's cached state can hide a change.
  qint64 booksOf(qint64 courseId) {
    const SelectQuery query(database_->courseBooks().courseId.equals(courseId));
    return qint64(awaitTask(database_->courseBooks().select(query)).size());
  }

  // Reads the link table itself rather than recordingMaterialIdsProvider, so a check on stored
  // ticks doesn't depend on the provider having reloaded.
  QSet<qint64> ticksOf(qint64 recordingId) {
    const SelectQuery query(database_->recordingMaterials().recordingId.equals(recordingId));
    QSet<qint64> ids;
    for (const RecordingMaterial& row : awaitTask(database_->recordingMaterials().select(query))) {
      ids.insert(row.courseBookId());
    }
    return ids;
  }

  // Every file under the data root except the database's own, relative to the root.
  QStringList filesUnderRoot() const {
    QStringList files;
    // Hidden and system files are listed as well, so a leftover temporary file with a leading dot
    // shows up too.
    QDirIterator it(root_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString relative = QDir(root_).relativeFilePath(it.next());
      // Matching by prefix also drops the side files SQLite puts next to a database under the same
      // name, such as a journal.
      if (!relative.startsWith(AppDatabase::kFileName)) files << relative;
    }
    // QDirIterator promises no order, and the lists are compared element by element, so both sides
    // are sorted.
    files.sort();
    return files;
  }

  // The data root holds nothing but the copies of the "local" rows, each as
  // course_books/<course id>/<source id>.<format> with a supported format; the listing is kept under
  // build/test-artifacts for a look.
  void expectOnlyStoredMaterialsUnderRoot() {
    const QStringList files = filesUnderRoot();
    const QString testName = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Written before the checks below, so the listing is there to read when they fail. The file is
    // named after the running test, and a rerun overwrites it.
    QFile listing(QDir(test_support::artifactDir(QStringLiteral("course_books"))).filePath(testName + ".txt"));
    if (listing.open(QIODevice::WriteOnly | QIODevice::Truncate)) listing.write(files.join('\n').toUtf8() + '\n');

    const SelectQuery local(database_->courseBooks().source.equals(QStringLiteral("local")));
    QStringList expected;
    for (const CourseBook& book : awaitTask(database_->courseBooks().select(local))) {
      // Course 3 with format "md" and source id U gives course_books/3/U.md. The path is rebuilt
      // from the row's columns and then compared with both the row's localPath and the files found
      // on disk.
      const QString relative =
          QStringLiteral("course_books/%1/%2.%3").arg(QString::number(book.courseId()), book.sourceId(), book.format());
      EXPECT_TRUE(course_book_files::supportedExtensions().contains(book.format())) << book.toString().toStdString();
      EXPECT_EQ(QDir::cleanPath(book.localPath()), QDir(root_).filePath(relative)) << book.toString().toStdString();
      expected << relative;
    }
    expected.sort();
    // Equality works in both directions: a file without a row makes the left side longer, and a
    // row whose file is gone makes the right side longer.
    EXPECT_EQ(files, expected);
  }

  QString picked_;
  std::shared_ptr<test_support::FakeFilePicker> picker_;
  std::shared_ptr<CourseBooksActions> actions_;
};

// The third group must start with the version digit 4 and the fourth with 8, 9, a or b, the
// variant bits of a random UUID. Only lower case without braces matches, so QUuid's default text
// form with braces would fail.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// One picked file of an import case: its name, the file name of its path (no file when empty, the path
// then stays empty), and contents the picker read along.
struct PickSpec {
  QString name;
  QString pathFile;
  std::optional<QByteArray> contents;
};

// A stored material: its title, its format, and where its bytes came from (the picked file of that
// name, else these bytes themselves).
struct StoredSpec {
  QString title;
  QString format;
  QByteArray from;
};

// One row of the import table. The course first gets alreadyStored seeded rows, then the picked
// files are imported in a single call.
struct ImportCase {
  const char* label;
  int alreadyStored;
  QList<PickSpec> picked;
  // Empty when the import is expected to succeed, even if it stores fewer files than were picked.
  std::optional<QString> failure;  // the refusal's message
  // The rows the import returns, in the order the files were picked; empty when it is refused.
  QList<StoredSpec> stored;
};

// Runs the cases one after another on one database, each in a course of its own, and checks the
// outcome, the returned rows and the stored bytes. Files from earlier cases stay in place, so
// teardown checks the copies of all of them together.
TEST_F(CourseBooksActionsTest, ImportChecksStoresAndLimitsAsTheTableSays) {
  const QString unsupported = l10n::tr().chooseSupportedFile();
  // "d." plus 300 times "x". The name's extension is no supported one, so the expected title "d"
  // and format "pdf" come from the path d.pdf.
  const QString longExtension = QStringLiteral("d.") + QString(300, QLatin1Char('x'));
  // The limit is 50 per course. With 49 stored, one of three files goes in and the other two are
  // skipped without an error; with 50 stored, the same call is refused. An unsupported file is
  // stricter: b.exe among three refuses the whole pick, and a.md and c.pdf are not stored either.
  // Where the name gives no supported extension, the path can supply it: "notes" with notes.txt is
  // stored as "txt", while "a.md/../../x" with upload.dat finds none in either place and is
  // refused.
  const QList<ImportCase> cases = {
      {"room for one of three",
       49,
       {{"first.md", "first.md", {}}, {"second.md", "second.md", {}}, {"third.md", "third.md", {}}},
       {},
       {{"first", "md", "first.md"}}},
      {"no room", 50, {{"late.md", "late.md", {}}}, l10n::tr().materialsLimit(50), {}},
      {"capital extension", 0, {{"NOTES.MD", "NOTES.MD", {}}}, {}, {{"NOTES", "md", "NOTES.MD"}}},
      {"extension only on the path", 0, {{"notes", "notes.txt", {}}}, {}, {{"notes", "txt", "notes.txt"}}},
      {"base name of blanks", 0, {{"   .md", "blank.md", {}}}, {}, {{"   .md", "md", "blank.md"}}},
      {"one unsupported among three",
       0,
       {{"a.md", "a.md", {}}, {"b.exe", "b.exe", {}}, {"c.pdf", "c.pdf", {}}},
       unsupported,
       {}},
      {"contents without a path",
       0,
       {{"inline.csv", "", QByteArray("x,y\n1,2\n")}},
       {},
       {{"inline", "csv", "x,y\n1,2\n"}}},
      {"the file on disk wins over the contents",
       0,
       {{"disk.txt", "disk.txt", QByteArray("stale copy")}},
       {},
       {{"disk", "txt", "disk.txt"}}},
      {"nothing readable", 0, {{"gone.md", "", {}}}, l10n::tr().fileNotReadable(QStringLiteral("gone.md")), {}},
      {"no name: the path names it", 0, {{"", "unnamed.pptx", {}}}, {}, {{"unnamed", "pptx", "unnamed.pptx"}}},
      // Names that try to reach outside the course folder: refused, or stored under a generated name.
      {"separator after the dot", 0, {{"a.md/../../x", "upload.dat", {}}}, unsupported, {}},
      {"backslashes", 0, {{"..\\..\\b.txt", "upload.dat", {}}}, {}, {{"b", "txt", "upload.dat"}}},
      {"a dot as last component", 0, {{"c.md/.", "c.md", {}}}, {}, {{"c.md/.", "md", "c.md"}}},
      {"300-character extension", 0, {{longExtension, "d.pdf", {}}}, {}, {{"d", "pdf", "d.pdf"}}},
  };

  // Raised before use, so the first case runs in course 101. A fresh course per case keeps one
  // case's rows out of the next one's limit and counts.
  qint64 courseId = 100;
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.label);
    ++courseId;
    seedBooks(courseId, c.alreadyStored);
    QList<PickedFile> files;
    QHash<QString, QByteArray> written;
    for (const PickSpec& spec : c.picked) {
      QString path;
      if (!spec.pathFile.isEmpty()) {
        // The contents name their file ("bytes of first.md"), so a copy taken from the wrong
        // source is recognisable by its bytes.
        const QByteArray bytes = QStringLiteral("bytes of %1").arg(spec.pathFile).toUtf8();
        // The course id as a subfolder keeps the picked files of different cases apart.
        path = writePicked(QStringLiteral("%1/%2").arg(courseId).arg(spec.pathFile), bytes);
        // Keyed by the bare file name, without the course subfolder, because that is what
        // StoredSpec::from refers to.
        written.insert(spec.pathFile, bytes);
      }
      files.append(PickedFile{spec.name, path, spec.contents});
    }

    QCoro::Task<std::vector<CourseBook>> import = actions_->importPickedFiles(courseId, files);
    std::vector<CourseBook> rows;
    std::optional<QString> failure;
    try {
      // Only CourseBooksStateError counts as a refusal with a message. Any other exception leaves
      // the try block and fails the test.
      rows = awaitTask(std::move(import));
    } catch (const CourseBooksStateError& error) {
      failure = error.message();
    }

    // Both sides are optional, so this also catches a refusal where none was expected and a
    // success where one was.
    EXPECT_EQ(failure, c.failure);
    // The count includes the seeded rows: 49 + 1 = 50 in the first case, and 50 + 0 when there is
    // no room. A refused import must not have added a row.
    EXPECT_EQ(booksOf(courseId), c.alreadyStored + c.stored.size());
    // The loop below indexes c.stored by the position in rows, so a size mismatch has to stop the
    // test here.
    ASSERT_EQ(rows.size(), std::size_t(c.stored.size()));
    const QString folder = course_book_files::courseFolder(root_, courseId);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CourseBook& row = rows.at(i);
      const StoredSpec& expected = c.stored.at(qsizetype(i));
      EXPECT_EQ(row.courseId(), courseId);
      EXPECT_EQ(row.title(), expected.title);
      EXPECT_EQ(row.format(), expected.format);
      EXPECT_EQ(row.source(), QStringLiteral("local"));
      EXPECT_EQ(row.license(), QStringLiteral("local"));
      EXPECT_EQ(row.rationale(), l10n::tr().localUpload());
      // The source id names the stored file, so this shows that the name on disk is generated and
      // takes nothing from the picked name.
      EXPECT_TRUE(kUuidV4.match(row.sourceId()).hasMatch()) << row.sourceId().toStdString();
      EXPECT_EQ(row.localPath(), QDir(folder).filePath(row.sourceId() + "." + expected.format));
      QFile stored(row.localPath());
      ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
      // The second argument is the fallback. "first.md" is a key, so "bytes of first.md" is
      // expected; the inline CSV text is no key and so stands for itself. In the case with both a
      // file and contents, this expects "bytes of disk.txt", not "stale copy".
      EXPECT_EQ(stored.readAll(), written.value(QString::fromUtf8(expected.from), expected.from));
    }
  }
}

// Three calls in a row: a cancelled pick, a pick that is imported, and a pick into a full course.
// The fake records each request, also when no answer is queued.
TEST_F(CourseBooksActionsTest, PickerAsksForTheSevenExtensionsAndItsCancelWritesNothing) {
  // Cancelled: no answer queued.
  EXPECT_TRUE(awaitTask(actions_->pickAndImport(1)).empty());
  ASSERT_EQ(picker_->requests.size(), 1);
  const FilePickRequest& request = picker_->requests.front();
  EXPECT_EQ(request.extensions, (QStringList{"md", "txt", "pdf", "docx", "xlsx", "csv", "pptx"}));
  EXPECT_TRUE(request.allowMultiple);
  EXPECT_EQ(request.typeName, l10n::tr().materialFilesType());
  EXPECT_EQ(rowCount(*database_, "course_books"), 0);
  // Even the parent folder of all courses must be absent, so a cancelled pick may not prepare
  // folders ahead of time.
  EXPECT_FALSE(QFileInfo::exists(course_book_files::booksFolder(root_)));

  // Chosen: the files are imported, and the course's list shows them.
  EXPECT_TRUE(awaitTask(container_->future(courseBooksProvider(1))).empty());
  picker_->answers.append(QList<PickedFile>{PickedFile{"week1.md", writePicked("week1.md", "# Week 1"), std::nullopt}});
  const std::vector<CourseBook> rows = awaitTask(actions_->pickAndImport(1));
  // The checks below call rows.front(), which needs at least one row.
  ASSERT_EQ(rows.size(), 1u);
  // This list was loaded as empty just before the import, so a result still cached from then would
  // fail here.
  EXPECT_EQ(awaitTask(container_->future(courseBooksProvider(1))), rows);
  EXPECT_EQ(awaitTask(container_->future(courseBookProvider(rows.front().id()))), rows.front());
  // One past the only row's id belongs to no material; the provider answers with an empty optional
  // instead of an error.
  EXPECT_EQ(awaitTask(container_->future(courseBookProvider(rows.front().id() + 1))), std::nullopt);

  // A full course: the picker still opens, then the limit refuses the import.
  seedBooks(2, course_book_files::kMaxPerCourse);
  picker_->answers.append(QList<PickedFile>{PickedFile{"late.md", writePicked("late.md", "late"), std::nullopt}});
  EXPECT_EQ(failureOf(actions_->pickAndImport(2)), l10n::tr().materialsLimit(50));
  // Three requests: cancelled, week1.md and late.md. The last shows that the limit is checked
  // after the picker has closed, not before it opens.
  EXPECT_EQ(picker_->requests.size(), 3);
  // The seeded rows have no files, so a folder for course 2 could only come from the refused
  // import.
  EXPECT_FALSE(QFileInfo::exists(course_book_files::courseFolder(root_, 2)));
}

// Both imports could fit if each counted the rows on its own, but together they bring four files
// for two free places. Counting and inserting therefore have to hold together across two running
// calls.
TEST_F(CourseBooksActionsTest, ImportsSideBySideNeverPassTheLimit) {
  // 48 of 50 leaves two places, fewer than the four files picked below.
  seedBooks(7, 48);
  auto pick = [this](const QString& name) { return PickedFile{name, writePicked(name, name.toUtf8()), std::nullopt}; };
  // A QCoro::Task starts running when it is called, so the first import may already be under way
  // when the second begins. Neither is awaited until both exist.
  QCoro::Task<std::vector<CourseBook>> fromList = actions_->importPickedFiles(7, {pick("l1.md"), pick("l2.md")});
  QCoro::Task<std::vector<CourseBook>> fromSheet = actions_->importPickedFiles(7, {pick("s1.md"), pick("s2.md")});

  std::size_t stored = 0;
  // Pointers, because tasks can be moved but not copied into the list. How the two places are
  // shared out is left open: one call may take both while the other is refused, or each may store
  // one.
  for (QCoro::Task<std::vector<CourseBook>>* task : {&fromList, &fromSheet}) {
    try {
      stored += awaitTask(std::move(*task)).size();
    } catch (const CourseBooksStateError& error) {
      EXPECT_EQ(error.message(), l10n::tr().materialsLimit(50));
    }
  }
  // Only the sum is fixed: 48 + 2 = 50.
  EXPECT_EQ(stored, 2u);
  EXPECT_EQ(booksOf(7), 50);
  // The skipped payloads left nothing behind (checked for the whole root after the test as well).
  EXPECT_EQ(QDir(course_book_files::courseFolder(root_, 7)).entryList(QDir::Files).size(), 2);
}

// Covers both ways a payload arrives, copied from a path and written from memory. Whatever has
// been put on disk must be gone again once the row is refused.
TEST_F(CourseBooksActionsTest, FailingInsertLeavesNoFileBehind) {
  // RAISE(ABORT) makes each insert into course_books fail with an ordinary SQL error. The trigger
  // stays for the rest of the test, so it hits both files.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_books BEFORE INSERT ON course_books BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  const QList<PickedFile> files{
      PickedFile{"from-disk.pdf", writePicked("from-disk.pdf", "%PDF-1.4 body"), std::nullopt},
      PickedFile{"in-memory.txt", QString(), QByteArray("only in memory")},
  };
  // One import per file, so the first failure can't keep the second kind of payload from being
  // tried.
  for (const PickedFile& file : files) {
    SCOPED_TRACE(file.name.toStdString());
    EXPECT_TRUE(failureOf(actions_->importPickedFiles(3, {file})).has_value());
    EXPECT_EQ(booksOf(3), 0);
    // The list is empty both for an empty folder and for a missing one, so the test leaves open
    // whether the folder itself was created.
    EXPECT_EQ(QDir(course_book_files::courseFolder(root_, 3)).entryList(QDir::Files | QDir::Hidden), QStringList());
  }
}

// The row handed to deleteBook may carry a path that differs from the stored one. Rows and ticks
// must go in each case, while a path that leads out of the course folder must not cost the user a
// file.
TEST_F(CourseBooksActionsTest, DeleteRemovesLinksRowAndOnlyFilesInTheCourseFolder) {
  // Shared by all cases and read again after each of them, so the first case that harms it is the
  // one reported.
  const QString outsideFile = writePicked("keep-me.txt", "not ours");

  struct DeleteCase {
    const char* label;
    // Turns the imported material into the row to delete; may move or remove its file.
    std::function<CourseBook(const CourseBook&)> prepare;
  };
  // Copies the row with another localPath. The database row is not touched; only the object passed
  // to deleteBook differs.
  auto withPath = [](const CourseBook& b, const QString& path) {
    return CourseBook(b.id(), b.courseId(), b.title(), b.author(), b.rationale(), b.source(), b.sourceId(),
                      b.coverUrl(), b.readUrl(), b.downloadUrl(), b.format(), b.license(), path, b.createdAt());
  };
  const QList<DeleteCase> cases = {
      {"its own file", [](const CourseBook& b) { return b; }},
      {"file already gone",
       [](const CourseBook& b) {
         // Takes the stored copy away first, so deleteBook meets a path with nothing behind it.
         QFile::remove(b.localPath());
         return b;
       }},
      {"path outside the data root",
       [&](const CourseBook& b) {
         // deleteBook will be given another path, so the real copy is removed here. Otherwise it
         // would stay behind without a row and fail the checks below and in teardown.
         QFile::remove(b.localPath());
         return withPath(b, outsideFile);
       }},
      {"path climbing out of the course folder",
       [&](const CourseBook& b) {
         QFile::remove(b.localPath());
         // From <root>/course_books/5, three steps up lead to the folder that holds the data root,
         // and from there into "picked". QDir::filePath doesn't resolve the "..", so the text
         // still begins with the course folder and a plain prefix comparison would accept it.
         const QString climbing = QDir(course_book_files::courseFolder(root_, b.courseId()))
                                      .filePath(QStringLiteral("../../../picked/keep-me.txt"));
         return withPath(b, climbing);
       }},
  };

  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The label becomes the file name: "its own file" gives "its-own-file.md".
    const QString name = QStringLiteral("%1.md").arg(QString::fromUtf8(c.label).replace(' ', '-'));
    const std::vector<CourseBook> imported =
        awaitTask(actions_->importPickedFiles(5, {PickedFile{name, writePicked(name, "x"), std::nullopt}}));
    ASSERT_EQ(imported.size(), 1u);
    const CourseBook book = c.prepare(imported.front());
    const QList<qint64> ticks{book.id()};
    // Ticked in two lectures, so a delete that clears only one lecture's links is noticed.
    awaitTask(actions_->setRecordingMaterials(ticks, 11));
    awaitTask(actions_->setRecordingMaterials(ticks, 12));

    awaitTask(actions_->deleteBook(book));

    EXPECT_EQ(booksOf(5), 0);
    EXPECT_TRUE(ticksOf(11).isEmpty());
    EXPECT_TRUE(ticksOf(12).isEmpty());
    // Uses the imported row's path, because book may point elsewhere by now.
    EXPECT_FALSE(QFileInfo::exists(imported.front().localPath()));
    QFile outside(outsideFile);
    ASSERT_TRUE(outside.open(QIODevice::ReadOnly));
    EXPECT_EQ(outside.readAll(), QByteArray("not ours"));
  }
}

// Ticks and row have to go in one transaction, and the file may only go once that has succeeded. A
// file removed too early could not be brought back by a rollback.
TEST_F(CourseBooksActionsTest, FailedDeleteKeepsTicksRowAndFile) {
  const std::vector<CourseBook> imported =
      awaitTask(actions_->importPickedFiles(6, {PickedFile{"kept.md", writePicked("kept.md", "kept"), std::nullopt}}));
  ASSERT_EQ(imported.size(), 1u);
  const CourseBook& book = imported.front();
  awaitTask(actions_->setRecordingMaterials({book.id()}, 13));
  // The row's delete fails after its ticks were deleted.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER keep_books BEFORE DELETE ON course_books BEGIN SELECT RAISE(ABORT, 'refused'); END")));

  EXPECT_TRUE(failureOf(actions_->deleteBook(book)).has_value());
  EXPECT_EQ(booksOf(6), 1);
  EXPECT_EQ(ticksOf(13), QSet<qint64>{book.id()});
  // The row is still there, so the teardown check needs this file as well.
  EXPECT_TRUE(QFileInfo::exists(book.localPath()));
}

// Lecture 21 is changed step by step, while lecture 22 keeps a single tick throughout to show that
// a replacement is limited to its own lecture.
TEST_F(CourseBooksActionsTest, TicksAreReplacedAsOneUnit) {
  const QList<PickedFile> files{PickedFile{"a.md", writePicked("a.md", "a"), std::nullopt},
                                PickedFile{"b.md", writePicked("b.md", "b"), std::nullopt},
                                PickedFile{"c.md", writePicked("c.md", "c"), std::nullopt}};
  const std::vector<CourseBook> books = awaitTask(actions_->importPickedFiles(9, files));
  ASSERT_EQ(books.size(), 3u);
  const qint64 a = books[0].id(), b = books[1].id(), c = books[2].id();

  awaitTask(actions_->setRecordingMaterials({a, b}, 21));
  awaitTask(actions_->setRecordingMaterials({a}, 22));
  // This also loads the provider before the next write, so the check after it shows a reload
  // rather than a first load.
  EXPECT_EQ(awaitTask(container_->future(recordingMaterialIdsProvider(21))), (QSet<qint64>{a, b}));

  // Replaced, duplicates counted once; the provider follows, the other lecture keeps its ticks.
  awaitTask(actions_->setRecordingMaterials({c, b, c}, 21));
  EXPECT_EQ(awaitTask(container_->future(recordingMaterialIdsProvider(21))), (QSet<qint64>{b, c}));
  // Both lectures had ticked a; only lecture 21 has dropped it.
  EXPECT_EQ(ticksOf(22), QSet<qint64>{a});
  // A vector instead of a set, so a material returned twice would make the comparison fail.
  std::vector<qint64> ticked;
  for (const CourseBook& book : awaitTask(actions_->materialsForRecording(21))) ticked.push_back(book.id());
  // The order of the returned materials is not part of the check. Sorting gives b before c because
  // the rows were inserted in that order and their ids rise.
  std::sort(ticked.begin(), ticked.end());
  EXPECT_EQ(ticked, (std::vector<qint64>{b, c}));

  // A failure after the old ticks were deleted keeps them.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_ticks BEFORE INSERT ON recording_materials BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  EXPECT_TRUE(failureOf(actions_->setRecordingMaterials({a}, 21)).has_value());
  // The old ticks b and c survive although replacing starts by deleting them, so the delete and
  // the inserts must share one transaction.
  EXPECT_EQ(ticksOf(21), (QSet<qint64>{b, c}));

  // An empty set removes every tick (the trigger refuses inserts only).
  awaitTask(actions_->setRecordingMaterials({}, 21));
  EXPECT_TRUE(ticksOf(21).isEmpty());
  EXPECT_TRUE(awaitTask(actions_->materialsForRecording(21)).empty());
  EXPECT_EQ(ticksOf(22), QSet<qint64>{a});
}

// Goes from picked files to the combined text: imported, two of three ticked, then read back from
// the stored copies.
TEST_F(CourseBooksActionsTest, ContextTextHoldsTheTickedMaterialsUnderTheirTitles) {
  // With nothing ticked the text is empty, without any heading.
  EXPECT_EQ(awaitTask(actions_->materialContextForRecording(31)), QString());

  const QString docx = QDir(picked_).filePath("Syllabus.docx");
  // A .docx is a zip archive whose body text is in word/document.xml; this one entry is enough for
  // the text to be read.
  test_support::writeZip(
      docx, {{QStringLiteral("word/document.xml"),
              test_support::docxDocumentXml(QStringLiteral("<w:p><w:r><w:t>Grading: two exams</w:t></w:r></w:p>"))}});
  // The picked name and the path differ on purpose: "Reading list.txt" lies on disk as list.txt,
  // and the heading checked below uses the picked name without its extension.
  const QList<PickedFile> files{
      PickedFile{"Reading list.txt", writePicked("list.txt", "Chapter 3 of the reader"), std::nullopt},
      PickedFile{"Syllabus.docx", docx, std::nullopt},
      PickedFile{"Unticked.md", writePicked("u.md", "never sent"), std::nullopt}};
  const std::vector<CourseBook> books = awaitTask(actions_->importPickedFiles(4, files));
  ASSERT_EQ(books.size(), 3u);
  awaitTask(actions_->setRecordingMaterials({books[0].id(), books[1].id()}, 31));

  const QString context = awaitTask(actions_->materialContextForRecording(31));
  // Checked with contains, so the order of the materials and any text around them stay open. The
  // title line and the first line of text must be adjacent.
  EXPECT_TRUE(context.contains(QStringLiteral("【Reading list】\nChapter 3 of the reader"))) << context.toStdString();
  EXPECT_TRUE(context.contains(QStringLiteral("【Syllabus】\nGrading: two exams"))) << context.toStdString();
  EXPECT_FALSE(context.contains(QStringLiteral("never sent"))) << context.toStdString();
  // Lecture 32 has no ticks, so the materials ticked for lecture 31 must not appear in its text.
  EXPECT_EQ(awaitTask(actions_->materialContextForRecording(32)), QString());
}

}  // namespace
