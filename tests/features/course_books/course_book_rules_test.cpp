// The materials screens' rules: the format label, the list's and the detail's lines, which materials the
// reader shows and from which file, the HTML reduction with its entity decoding, what counts as text,
// the pieces the reader lays out, and the reader's text from real files (invalid UTF-8, HTML by suffix
// only, the size limit, a file that is not text).

#include "features/course_books/presentation/course_book_rules.h"
#include "l10n/l10n.h"
#include "models/course_book_file_error.h"

#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vector>

using course_book_rules::detailSubtitle;
using course_book_rules::formatLabel;
using course_book_rules::isHtml;
using course_book_rules::kMaxReadableBytes;
using course_book_rules::kPieceLength;
using course_book_rules::listSubtitle;
using course_book_rules::LocalText;
using course_book_rules::looksLikeText;
using course_book_rules::malformedUtf8Bytes;
using course_book_rules::piecesOf;
using course_book_rules::readableInApp;
using course_book_rules::readFromFile;
using course_book_rules::readLocalText;
using course_book_rules::reduceHtml;
using course_book_rules::textOfBytes;

namespace {

// Checks the rules as plain functions over tables of named cases, then the whole path from a file
// on disk to the reader's pieces. makeBook fixes everything but format, path, source and online
// address, so a case's outcome hangs on those. Each table is looped over under SCOPED_TRACE, which
// puts the case's name into a failure, and with EXPECT, so one wrong row does not hide the rest.
// ReaderFileTest writes real bytes and passes the resulting path back through makeBook to
// readLocalText, where format, size limit, text check, decoding and piecing meet.
CourseBook makeBook(const QString& format, const QString& localPath, const QString& source = QStringLiteral("local"),
                    const QString& readUrl = QString()) {
  return CourseBook(7, 3, QStringLiteral("Title"), QString(), QString(), source, QStringLiteral("uuid"), QString(),
                    readUrl, QString(), format, QStringLiteral("local"), localPath, QDateTime());
}

TEST(CourseBookRules, FormatLabelAndTheTwoLines) {
  const AppLocalizations& t = l10n::tr();
  // The expected lines are put together from the same localized strings the rules receive, so the
  // cases hold in any interface language.
  const QString dot = QStringLiteral("  ·  ");
  struct Case {
    const char* name;
    CourseBook book;
    QString label;
    QString list;
    QString detail;
  };
  // The paths under /d are only strings here, so "saved" follows from a path being set. In
  // /d/v1.2/notes the last dot stands before the last slash: taking "2/notes" as an extension
  // would be wrong, so the label is empty and its separator goes with it. The source "local" is
  // translated, differently for list and detail, while "openlibrary" appears as stored.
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
    // Separate from fromFile: Markdown without a path is readable yet has no file to read.
    bool readable;
    bool fromFile;
    bool html;
  };
  // Format and path each suffice and letter case does not matter: "CSV" wins over u.bin, and U.TXT
  // counts without a format. For HTML only the end of the path may decide, since a data root such
  // as /home/htmlx would otherwise strip the markup out of each Markdown file below it.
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
  // Tags have to go before entities are decoded, or an escaped script tag, which is text the page
  // wanted to show, would vanish. An escaped ampersand followed by "lt;" must come out as the
  // entity and not as a bracket, so no decoded result is decoded again. Line breaks are collapsed
  // after the tags became breaks: a paragraph's end and two break tags make four, which shrink to
  // two. The two breaks after the last paragraph stay, as trimming is left to textOfBytes.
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
  // Each invalid byte gives its own replacement character, so the two bytes left of a three-byte
  // sequence become two. In the HTML case the last paragraph's two breaks and the newline after it
  // make three, are reduced to two and then trimmed away, which leaves one line.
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

TEST(CourseBookRules, WhatCountsAsText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    qsizetype malformed;
    bool text;
  };
  // 100 bytes of plain text with a few bytes changed.
  const auto withBad = [](const QByteArray& bad, int times) {
    // The filler shrinks by what is appended, so the total stays at 100 and the number of stray
    // bytes reads as a percentage: 95 letters and 5 bad bytes pass, 94 and 6 do not.
    QByteArray bytes(100 - bad.size() * times, 'a');
    for (int i = 0; i < times; ++i) bytes.append(bad);
    return bytes;
  };
  // NUL is judged apart from the malformed share: those cases have 0 malformed bytes and still
  // fail. Their lengths are passed explicitly because a C string would end at the first NUL. A
  // broken sequence counts each of its bytes, so a surrogate's three bytes give 3, but the good
  // "z" after a cut sequence is not counted. One stray byte in the four of "caf" plus 0xe9 is 25
  // percent, far over the limit; empty input counts as text.
  const std::vector<Case> cases{
      {"empty", "", 0, true},
      {"ASCII", "plain text\r\nwith lines\n", 0, true},
      {"two, three and four bytes", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", 0, true},
      {"a NUL byte is never text", QByteArray("abc\0def", 7), 0, false},
      {"UTF-16 has NULs", QByteArray("h\0i\0", 4), 0, false},
      {"a stray byte", "caf\xe9", 1, false},
      {"five stray bytes in a hundred are still text", withBad("\xff", 5), 5, true},
      {"six stray bytes in a hundred are not", withBad("\xff", 6), 6, false},
      {"a sequence cut short counts what it had", "ab\xe4\xb8", 2, false},
      {"a cut sequence before a good byte", "\xe4\xb8z", 2, false},
      {"overlong form", "\xc0\xaf", 2, false},
      {"overlong three-byte form", "\xe0\x80\xaf", 3, false},
      {"surrogate", "\xed\xa0\x80", 3, false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 4, false},
      {"stray continuation bytes", "\x80\xbf", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(malformedUtf8Bytes(c.bytes), c.malformed);
    EXPECT_EQ(looksLikeText(c.bytes), c.text);
  }
}

TEST(CourseBookRules, PiecesOfTheText) {
  struct Case {
    const char* name;
    QString text;
    qsizetype length;
    QStringList pieces;
  };
  // One character but two UTF-16 units in a QString, which is what the piece length counts; the
  // Chinese characters below take one unit each.
  const QString emoji = QStringLiteral("\U0001F600");
  const QString chinese = QStringLiteral("中文");
  // With length 5, "ab", a break and "cd" fill a piece; "ef" would make it 8, so it starts the
  // next, and the break between the two is dropped. With length 10, the space at index 6 lies in
  // the second half, so the cut falls behind it and the first piece has 7 units; a space at index
  // 2 is ignored and the cut is made at 10. A pair whose first half would be the tenth unit moves
  // on whole, leaving a piece of 9.
  const std::vector<Case> cases{
      {"empty", {}, 10, {}},
      {"one short line", "abc", 10, {"abc"}},
      {"short lines gathered into pieces", "ab\ncd\nef\ngh", 5, {"ab\ncd", "ef\ngh"}},
      {"blank lines stay inside a piece", "ab\n\ncd", 10, {"ab\n\ncd"}},
      {"CR LF ends lines like LF", "ab\r\ncd\r\n", 10, {"ab\ncd"}},
      {"exactly one piece long", "abcdefghij", 10, {"abcdefghij"}},
      {"lines filling a piece exactly", "abcd\nefgh\n", 9, {"abcd\nefgh"}},
      {"one unit over", "abcdefghijk", 10, {"abcdefghij", "k"}},
      {"one long line cut at the limit", QString(25, QLatin1Char('x')), 10,
       {QString(10, QLatin1Char('x')), QString(10, QLatin1Char('x')), QString(5, QLatin1Char('x'))}},
      {"a long line cut after its last space in the second half", "aaaaaa bbbbbbb cc", 10, {"aaaaaa ", "bbbbbbb cc"}},
      {"a space in the first half is not taken", "aa bbbbbbbbbbbb", 10, {"aa bbbbbbb", "bbbbb"}},
      {"the rest of a cut line starts the next piece", "abcdefghijkl\nmn\nop", 10, {"abcdefghij", "kl\nmn\nop"}},
      {"a surrogate pair on the boundary moves to the next piece", QString(9, QLatin1Char('a')) + emoji + "b", 10,
       {QString(9, QLatin1Char('a')), emoji + "b"}},
      {"a surrogate pair just inside the boundary stays", QString(8, QLatin1Char('a')) + emoji + "b", 10,
       {QString(8, QLatin1Char('a')) + emoji, "b"}},
      {"a character of one unit on the boundary", QString(9, QLatin1Char('a')) + chinese, 10,
       {QString(9, QLatin1Char('a')) + chinese.left(1), chinese.mid(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList pieces = piecesOf(c.text, c.length);
    EXPECT_EQ(pieces, c.pieces);
    for (const QString& piece : pieces) EXPECT_LE(piece.size(), c.length);
  }
}

TEST(CourseBookRules, ManyShortLinesMakeFewPiecesAndLoseNothing) {
  QString text;
  for (int i = 0; i < 50'000; ++i) text += QStringLiteral("%1,row,%2\n").arg(i).arg(i * 3);
  const QStringList pieces = piecesOf(text);
  // One piece per line would give 50,000. The slack of 10 allows for pieces that end early because
  // the next line no longer fits.
  EXPECT_LT(pieces.size(), text.size() / kPieceLength + 10);
  for (const QString& piece : pieces) EXPECT_LE(piece.size(), kPieceLength);
  // Only the breaks between pieces and the final one are dropped, so putting them back must
  // restore the text. This works because no line here is long enough to be cut; a cut line would
  // gain a break.
  EXPECT_EQ(pieces.join(QLatin1Char('\n')) + QLatin1Char('\n'), text);
}

class ReaderFileTest : public test_support::TempDirTest {
 protected:
  // Creates missing parent folders, so the relative path may hold some. The file is closed when it
  // goes out of scope, which flushes the bytes before a test reads them. EXPECT is used because a
  // fatal assertion needs a function returning void.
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
  EXPECT_EQ(md.pieces, QStringList{QStringLiteral("<b>x</b> &amp;lt;")});

  const QString page = write("htmlx/course_books/3/b.html", "<p>&amp;lt;tag&amp;gt;</p><script>x()</script>");
  // No format is given, so the .html suffix alone leads to the reduction.
  EXPECT_EQ(readLocalText(makeBook("", page)).pieces, QStringList{QStringLiteral("&lt;tag&gt;")});

  // Nothing to read: no file there, not a text material, no path at all.
  for (const CourseBook& book : {makeBook("md", tempPath("gone.md")), makeBook("pdf", write("c.pdf", "%PDF")),
                                 makeBook("md", QString())}) {
    SCOPED_TRACE(book.localPath().toStdString());
    // The PDF's four bytes are plain ASCII and would pass as text, so it is the format that rules
    // it out. A missing file is also "none" and not an exception.
    EXPECT_EQ(readLocalText(book).kind, LocalText::Kind::none);
  }
}

TEST_F(ReaderFileTest, AFileAboveTheLimitIsNotLoaded) {
  const QString atLimit = write("limit.txt", QByteArray(kMaxReadableBytes, 'a'));
  const LocalText loaded = readLocalText(makeBook("txt", atLimit));
  EXPECT_EQ(loaded.kind, LocalText::Kind::text);
  // Without spaces or breaks each cut falls exactly at the piece length, and the extra piece holds
  // the remainder. The count therefore assumes that the limit is not a multiple of the piece
  // length.
  EXPECT_EQ(loaded.pieces.size(), kMaxReadableBytes / kPieceLength + 1);
  EXPECT_EQ(loaded.pieces.join(QString()).size(), kMaxReadableBytes);

  const QString above = write("above.txt", QByteArray(kMaxReadableBytes + 1, 'a'));
  // A single byte more is enough, so the limit itself is still allowed.
  const LocalText refused = readLocalText(makeBook("txt", above));
  EXPECT_EQ(refused.kind, LocalText::Kind::tooLarge);
  EXPECT_TRUE(refused.pieces.isEmpty());
}

TEST_F(ReaderFileTest, AFileThatIsNotTextIsNotShown) {
  // An archive under a Markdown name: its header, a NUL and compressed bytes.
  QByteArray zip("PK\x03\x04\x14\0\0\0\x08\0", 10);
  // 151 is odd, so the steps run through all 256 byte values before repeating: 17, 168, 63 and so
  // on. The content is the same on each run.
  for (int i = 0; i < 2000; ++i) zip.append(char((i * 151 + 17) % 256));
  const LocalText archive = readLocalText(makeBook("md", write("notes.md", zip)));
  EXPECT_EQ(archive.kind, LocalText::Kind::notText);
  EXPECT_TRUE(archive.pieces.isEmpty());
  // Latin-1 text is mostly ASCII and is shown, its stray bytes replaced.
  const LocalText latin = readLocalText(makeBook("txt", write("latin.txt", "Un caf\xe9 au lait, s'il vous pla\xeet, et l'addition.")));
  // Two stray bytes in 48 are about 4 percent, just inside the share that still counts as text.
  EXPECT_EQ(latin.kind, LocalText::Kind::text);
  EXPECT_EQ(latin.pieces, QStringList{QStringLiteral("Un caf\uFFFD au lait, s'il vous pla\uFFFDt, et l'addition.")});
}

TEST_F(ReaderFileTest, AnUnreadableFileIsAFailure) {
  const QString locked = write("locked.txt", "secret");
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
  // Removing the read permission does not bind some accounts, such as root, so the test tries the
  // open itself before expecting a failure.
  if (QFile(locked).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
  // Unlike a missing file, one that is there but cannot be opened must throw, so the two stay
  // distinguishable.
  EXPECT_THROW(readLocalText(makeBook("txt", locked)), CourseBookFileError);
}

}  // namespace
