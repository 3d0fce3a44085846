// Which picked files count as materials, their titles, and the containment check that keeps stored
// copies and deletions inside a course's folder.

#include "services/storage/course_book_files.h"

#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Checks the naming rules for course materials with two tables of plain strings, then the
// containment check on a real folder tree in a temporary directory. The string tests need no
// files, while liesInside is given existing folders and a link, because its answer depends on what
// is on disk.
TEST(CourseBookFiles, SupportedExtensionTakesTheNamesElseThePaths) {
  struct Case {
    QString name;
    QString path;
    std::optional<QString> extension;
  };
  // The name is tried first and the path is used when the name gives no supported extension; the
  // result is in lower case. "a.md/../../x" ends in "x", which has none, so "/tmp/upload.docx"
  // decides and gives "docx".
  const QList<Case> cases = {
      {"notes.MD", "/tmp/x.bin", QStringLiteral("md")},
      {"notes", "/tmp/notes.Txt", QStringLiteral("txt")},
      {"slides.pptx", "", QStringLiteral("pptx")},
      {"archive.tar.pdf", "", QStringLiteral("pdf")},
      {"virus.exe", "/tmp/virus.exe", std::nullopt},
      {"no-extension", "", std::nullopt},
      {"", "", std::nullopt},
      // Only the last component counts; a separator after the dot is no extension.
      {"a.md/../../x", "/tmp/upload", std::nullopt},
      {"a.md/../../x", "/tmp/upload.docx", QStringLiteral("docx")},
      {"..\\..\\b.txt", "", QStringLiteral("txt")},
      {"c.md/.", "", std::nullopt},
      {"d.md..", "", std::nullopt},
      {"e." + QString(300, 'x'), "/tmp/e.csv", QStringLiteral("csv")},
      {"folder.xlsx/sheet", "/tmp/folder.md/sheet", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(course_book_files::supportedExtension(c.name, c.path), c.extension)
        << (c.name + " | " + c.path).toStdString();
  }
}

TEST(CourseBookFiles, TitleIsTheTrimmedBaseNameElseTheWholeName) {
  // The extension is cut off before trimming, so "  Week 1 slides .pptx" also loses the space
  // before its dot. When nothing is left, as with "   .md", the name is returned untouched, spaces
  // included.
  const QList<std::pair<QString, QString>> cases = {
      {"NOTES.MD", "NOTES"},
      {"  Week 1 slides .pptx", "Week 1 slides"},
      {"report.final.pdf", "report.final"},
      {"notes", "notes"},
      {"   .md", "   .md"},
      {".md", ".md"},
      {"..\\..\\b.txt", "b"},
      {"/home/me/Reading.txt", "Reading"},
  };
  for (const auto& [name, title] : cases) EXPECT_EQ(course_book_files::titleOf(name), title) << name.toStdString();
}

class CourseBookFolderTest : public test_support::TempDirTest {};

TEST_F(CourseBookFolderTest, LiesInsideResolvesLinksAndClimbs) {
  const QString root = tempPath("root");
  const QString course1 = course_book_files::courseFolder(root, 1);
  ASSERT_TRUE(QDir().mkpath(course1));
  // Folder 10 has to exist: a path in a missing folder is refused anyway, and the sibling case
  // would then pass even if liesInside merely compared the leading text of the paths.
  ASSERT_TRUE(QDir().mkpath(course_book_files::courseFolder(root, 10)));
  ASSERT_TRUE(QDir().mkpath(tempPath("outside")));
  // By its text "linked/x.md" lies in the course folder; only following the link shows that it
  // ends up in "outside".
  ASSERT_TRUE(QFile::link(tempPath("outside"), QDir(course1).filePath("linked")));

  struct Case {
    QString path;
    bool inside;
  };
  // None of the .md files is created. A file that does not exist yet can count as inside, but the
  // folder holding it must exist.
  const QList<Case> cases = {
      {QDir(course1).filePath("0b9c.md"), true},
      {QDir(course1).filePath("./0b9c.md"), true},
      {QDir(course1).filePath("../1/0b9c.md"), true},
      {QDir(course1).filePath("../10/0b9c.md"), false},  // a sibling whose name starts alike
      {QDir(course1).filePath("../../../outside/x.md"), false},
      {QDir(course1).filePath("linked/x.md"), false},   // a folder link leading out
      {QDir(course1).filePath("missing/x.md"), false},  // no such folder
      {tempPath("outside/x.md"), false},
      {course1, false},  // the folder itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(course_book_files::liesInside(c.path, course1), c.inside) << c.path.toStdString();
  // A container that does not exist holds nothing, even though the folder of the tested path is
  // there.
  EXPECT_FALSE(course_book_files::liesInside(QDir(course1).filePath("x.md"), tempPath("no-such-folder")));
}

}  // namespace
