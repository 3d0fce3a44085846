// Re-basing the stored paths of course material files at the open of the database, on real files.

#include "data/database/book_paths.h"

#include "data/app_database.h"
#include "data/database_fixtures.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>

using test_support::awaitTask;
using test_support::runSql;

namespace {

// Each test gets a fresh schema file. execute_ stands between the rewrite step and that file and
// counts what passes through, while addBook() and paths() use the executor directly and leave the
// count alone.
class BookPathsTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    db_ = std::make_unique<test_support::SchemaDatabase>(tempPath("books.sqlite"));
    // The coroutine reaches `this` through the closure object, so the closure has to outlive each
    // task it starts. The count rises before the statement runs, so a failing statement counts
    // too.
    execute_ = [this](SqlStatement statement) -> QCoro::Task<void> {
      ++statements_;
      co_await db_->direct->execute(std::move(statement));
    };
  }
  void addBook(const QString& path) {
    runSql(*db_->direct,
           "INSERT INTO course_books (course_id, title, source, source_id, local_path, created_at) VALUES (1, 't', "
           "'local', ?, ?, 0)",
           {QString::number(++books_), path});
  }
  // Sorting by id lets the expected lists be written in the order the books were added.
  QStringList paths() {
    QStringList result;
    for (const auto& row : runSql(*db_->direct, "SELECT local_path FROM course_books ORDER BY id").rows)
      result << row[0].text();
    return result;
  }

  std::unique_ptr<test_support::SchemaDatabase> db_;
  SqlStatementRunner execute_;
  int statements_ = 0;
  int books_ = 0;
};

TEST_F(BookPathsTest, RebasesPathsUnderTheOldFolderEvenWithCharactersOutsideTheBasicPlane) {
  // "𝒜" is one character to SQLite and two UTF-16 units to a QString.
  const QString home = QString::fromUtf8("/home/𝒜nn");
  // The old folder "/home/𝒜nn/Documents" is 19 characters to SQLite but 20 units to
  // QString::size(). Cutting 20 characters off the stored path would also take the slash before
  // "course_books".
  addBook(home + "/Documents/course_books/3/a.pdf");
  addBook(home + "/Documents/course_books/4/𝒳.md");
  // This path contains "course_books" but lies outside the old Documents folder, so it has to stay
  // as it is, like the empty path after it.
  addBook(home + "/Elsewhere/course_books/3/a.pdf");
  addBook("");
  awaitTask(book_paths::rewrite(execute_, {home + "/Documents", home + "/.local/share/Tallowin"}));
  // Both matching rows are moved by a single statement, not one per book.
  EXPECT_EQ(statements_, 1);
  EXPECT_EQ(paths(), (QStringList{home + "/.local/share/Tallowin/course_books/3/a.pdf",
                                  home + "/.local/share/Tallowin/course_books/4/𝒳.md",
                                  home + "/Elsewhere/course_books/3/a.pdf", ""}));
}

TEST_F(BookPathsTest, NothingRunsWhenTheDataRootIsTheDocumentsFolder) {
  const QString documents = tempPath("Documents");
  addBook(documents + "/course_books/1/x.pdf");
  awaitTask(book_paths::rewrite(execute_, {documents, documents}));
  // With equal folders the runner is not called at all, which the unchanged path alone would not
  // show.
  EXPECT_EQ(statements_, 0);
  EXPECT_EQ(paths(), QStringList{documents + "/course_books/1/x.pdf"});
}

// The application's database runs the step at every open, inside the data root it is handed.
struct OpenCase {
  const char* name;
  bool rootIsDocuments;
};

class BookPathsAtOpen : public test_support::TempDirTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(BookPathsAtOpen, TheDatabaseInTheDataRootRebasesAtItsOpen) {
  const QString documents = tempPath("Documents");
  const QString root = GetParam().rootIsDocuments ? documents : tempPath("Support");
  QDir().mkpath(root);
  auto dataRoot = std::make_shared<test_support::FixedDataRoot>(root, documents);
  // The row is inserted after the first open has done its step, so only the second open can rebase
  // it.
  const QString stored = documents + "/course_books/2/notes.pdf";
  {
    AppDatabase database(dataRoot);
    awaitTask(database.customStatement(
        "INSERT INTO course_books (course_id, title, source, source_id, local_path, created_at) "
        "VALUES (2, 't', 'local', 's', ?, 0)",
        {stored}));
    ASSERT_TRUE(database.filePath().has_value());
    EXPECT_EQ(*database.filePath(), QDir(root).filePath(AppDatabase::kFileName));
  }
  // The block above has destroyed the first database, so the path read here comes from the file
  // and from this open's own step.
  AppDatabase reopened(dataRoot);
  const SqlResult result = awaitTask(reopened.customSelect("SELECT local_path FROM course_books"));
  EXPECT_EQ(reopened.filePath(), QDir(root).filePath(AppDatabase::kFileName));
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0][0].text(),
            GetParam().rootIsDocuments ? stored : root + "/course_books/2/notes.pdf");
}

// The case name becomes part of the test name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, BookPathsAtOpen,
                         ::testing::Values(OpenCase{"RootIsSupport", false}, OpenCase{"RootIsDocuments", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
