// The materials screens' rules: the format label, the list's and the detail's lines, which materials the
// reader shows and from which file, the HTML reduction with its entity decoding, and the reader's text
// from real files (invalid UTF-8, HTML by suffix only, the size limit).

#include "features/course_books/presentation/course_book_rules.h"
#include "features/course_books/providers/course_book_file_error.h"
#include "l10n/l10n.h"

#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vector>

using namespace course_book_rules;

namespace {

CourseBook makeBook(const QString& format, const QString& localPath, const QString& source = QStringLiteral("local"),
                    const QString& readUrl = QString()) {
  return CourseBook(7, 3, QStringLiteral("Title"), QString(), QString(), source, QStringLiteral("uuid"), QString(),
                    readUrl, QString(), format, QStringLiteral("local"), localPath, QDateTime());
}

TEST(CourseBookRules, FormatLabelAndTheTwoLines) {
  const AppLocalizations& t = l10n::tr();
  const QString dot = QStringLiteral("  ·  ");
  struct Case {
    const char* name;
    CourseBook book;
    QString label;
    QString list;
    QString detail;
  };
  const std::vector<Case> cases{
      {"stored format in capitals", makeBook("pdf", "/d/course_books/3/u.pdf"), "PDF",
       "PDF" + dot + t.sourceLocal() + dot + t.saved(), "PDF" + dot + t.localUpload() + dot + t.savedLocally()},
      {"no format: the path's extension", makeBook("", "/d/course_books/3/u.Md"), "MD",
       "MD" + dot + t.sourceLocal() + dot + t.saved(), "MD" + dot + t.localUpload() + dot + t.savedLocally()},
      {"no format, a dot only in a folder's name", makeBook("", "/d/v1.2/notes"), "",
       t.sourceLocal() + dot + t.saved(), t.localUpload() + dot + t.savedLocally()},
      {"another source without a file, shown as stored", makeBook("epub", "", "openlibrary"), "EPUB",
       "EPUB" + dot + "openlibrary" + dot + t.noLocalFile(), "EPUB" + dot + "openlibrary" + dot + t.noLocalFile()},
      {"neither format nor file: the label is left out", makeBook("", "", "catalogue"), "",
       "catalogue" + dot + t.noLocalFile(), "catalogue" + dot + t.noLocalFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatLabel(c.book), c.label);
    EXPECT_EQ(listSubtitle(c.book, t), c.list);
    EXPECT_EQ(detailSubtitle(c.book, t), c.detail);
  }
}

TEST(CourseBookRules, WhatTheReaderShowsAndFromWhere) {
  struct Case {
    const char* name;
    CourseBook book;
    bool readable;
    bool fromFile;
    bool html;
  };
  const std::vector<Case> cases{
      {"markdown", makeBook("md", "/d/u.md"), true, true, false},
      {"csv by its format, whatever the path", makeBook("CSV", "/d/u.bin"), true, true, false},
      {"text by its path", makeBook("", "/d/U.TXT"), true, true, false},
      {"htm by its path, also with the format htm", makeBook("htm", "/d/page.htm"), true, true, true},
      {"html by its format", makeBook("html", "/d/u.bin"), true, true, true},
      {"html by its path", makeBook("", "/d/Page.HTML"), true, true, true},
      {"pdf", makeBook("pdf", "/d/u.pdf"), false, false, false},
      {"docx, xlsx, pptx", makeBook("docx", "/d/u.docx"), false, false, false},
      {"a pdf in a folder named .txt is read from its file, as text", makeBook("pdf", "/d/a.txt/u.pdf"), false, true,
       false},
      {"readable but no file on this device", makeBook("md", ""), true, false, false},
      // A folder whose name holds "htm" does not make Markdown or text HTML.
      {"markdown under /home/htmlx", makeBook("md", "/home/htmlx/course_books/3/u.md"), true, true, false},
      {"text under a folder named x.html", makeBook("txt", "/d/x.html/u.txt"), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readableInApp(c.book), c.readable);
    EXPECT_EQ(readFromFile(c.book), c.fromFile);
    EXPECT_EQ(isHtml(c.book), c.html);
  }
}

TEST(CourseBookRules, HtmlReduction) {
  struct Case {
    const char* name;
    QString html;
    QString text;
  };
  const std::vector<Case> cases{
      {"script and style blocks go, whatever their case and attributes",
       "a<SCRIPT type=\"x\">if (1 < 2) alert(1)</Script>b<style media=all>p { x: 1 }</STYLE>c", "abc"},
      {"each script block ends at its own closing tag", "<script>1</script>keep<script>2</script>", "keep"},
      {"line-break tags, also self-closing", "one<br>two<BR/>three<br  />four", "one\ntwo\nthree\nfour"},
      {"a paragraph's end gives two line breaks", "<p>one</p><P>two</P>", "one\n\ntwo\n\n"},
      {"other tags go, their text stays", "<div class=\"a\"><b>bold</b> <a href='x'>link</a></div>", "bold link"},
      {"the five entities", "&lt;b&gt; &amp; &quot;q&quot;&nbsp;x", "<b> & \"q\" x"},
      {"decoded once: an escaped entity stays an entity", "&amp;lt; &amp;amp; &amp;quot;", "&lt; &amp; &quot;"},
      {"a decoded tag is text, not removed", "&lt;script&gt;x&lt;/script&gt;", "<script>x</script>"},
      {"unknown and upper-case entities stay", "&copy; &AMP; &amp", "&copy; &AMP; &amp"},
      {"runs of three or more line breaks become two", "a</p><br><br>b\n\n\n\n\nc\n\nd", "a\n\nb\n\nc\n\nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reduceHtml(c.html), c.text);
  }
}

TEST(CourseBookRules, TextOfBytes) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool html;
    QString text;
  };
  const std::vector<Case> cases{
      {"blank lines and spaces at both ends are trimmed", "\n\n  # Title\n\nbody  \n\n\n", false, "# Title\n\nbody"},
      {"invalid UTF-8 becomes replacement characters", "caf\xc3\xa9 \xff\xfe ok", false,
       QStringLiteral("café \uFFFD\uFFFD ok")},
      {"a cut-off sequence at the end", "abc\xe4\xb8", false, QStringLiteral("abc\uFFFD\uFFFD")},
      {"markup in plain text stays as typed", "<b>x</b> &amp;lt;", false, "<b>x</b> &amp;lt;"},
      {"HTML is reduced, then trimmed", "<html><body>\n<p>Hi &amp; bye</p>\n</body></html>", true, "Hi & bye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textOfBytes(c.bytes, c.html), c.text);
  }
}

class ReaderFileTest : public test_support::TempDirTest {
 protected:
  QString write(const QString& relative, const QByteArray& bytes) {
    const QString path = tempPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

TEST_F(ReaderFileTest, ReadsTheFileOfAReadableMaterial) {
  // A data root under a folder named "htmlx": the Markdown keeps its markup.
  const QString markdown = write("htmlx/course_books/3/a.md", "\n<b>x</b> &amp;lt;\n");
  const LocalText md = readLocalText(makeBook("md", markdown));
  EXPECT_EQ(md.kind, LocalText::Kind::text);
  EXPECT_EQ(md.text, QStringLiteral("<b>x</b> &amp;lt;"));

  const QString page = write("htmlx/course_books/3/b.html", "<p>&amp;lt;tag&amp;gt;</p><script>x()</script>");
  EXPECT_EQ(readLocalText(makeBook("", page)).text, QStringLiteral("&lt;tag&gt;"));

  // Nothing to read: no file there, not a text material, no path at all.
  for (const CourseBook& book : {makeBook("md", tempPath("gone.md")), makeBook("pdf", write("c.pdf", "%PDF")),
                                 makeBook("md", QString())}) {
    SCOPED_TRACE(book.localPath().toStdString());
    EXPECT_EQ(readLocalText(book).kind, LocalText::Kind::none);
  }
}

TEST_F(ReaderFileTest, AFileAboveTheLimitIsNotLoaded) {
  const QString atLimit = write("limit.txt", QByteArray(kMaxReadableBytes, 'a'));
  const LocalText loaded = readLocalText(makeBook("txt", atLimit));
  EXPECT_EQ(loaded.kind, LocalText::Kind::text);
  EXPECT_EQ(loaded.text.size(), kMaxReadableBytes);

  const QString above = write("above.txt", QByteArray(kMaxReadableBytes + 1, 'a'));
  const LocalText refused = readLocalText(makeBook("txt", above));
  EXPECT_EQ(refused.kind, LocalText::Kind::tooLarge);
  EXPECT_TRUE(refused.text.isEmpty());
}

TEST_F(ReaderFileTest, AnUnreadableFileIsAFailure) {
  const QString locked = write("locked.txt", "secret");
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  if (QFile(locked).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
  EXPECT_THROW(readLocalText(makeBook("txt", locked)), CourseBookFileError);
}

}  // namespace
