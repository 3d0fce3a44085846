#include "services/ai/materials/material_text_extractor.h"

#include "support/await.h"
#include "support/process_memory.h"
#include "support/test_paths.h"
#include "support/zip_fixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using test_support::awaitTask;
using test_support::ZipEntry;

const QString kNoText = QStringLiteral("無法擷取可讀文字。");
const QString kFailed = QStringLiteral("擷取失敗：");
const QString kClipped = QStringLiteral("\n…（已截斷）");
const QString kSeparator = QStringLiteral("\n---\n\n");

class MaterialTextExtractorTest : public test_support::TempDirTest {
 protected:
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = tempPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QString extract(const QString& path, const QString& title = QStringLiteral("T"),
                  int budget = MaterialTextExtractor::kFileBudget) {
    return awaitTask(extractor_.extractFile(path, title, budget));
  }

  MaterialTextExtractor extractor_;
};

TEST_F(MaterialTextExtractorTest, NoFilesGiveTheEmptyText) {
  EXPECT_EQ(awaitTask(extractor_.extractMany({})), QString());
}

struct PlainCase {
  const char* label;
  const char* fileName;
  QByteArray bytes;
  QString expected;
};

class PlainTextDecoding : public MaterialTextExtractorTest,
                          public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainTextDecoding, GivesTheFilesTextUnderItsTitle) {
  const PlainCase& c = GetParam();
  EXPECT_EQ(extract(writeFile(QString::fromUtf8(c.fileName), c.bytes), QStringLiteral("Notes")),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextDecoding,
    ::testing::Values(
        PlainCase{"Utf8", "a.txt", QByteArray("Fourier 變換 ü\n"), QStringLiteral("【Notes】\nFourier 變換 ü")},
        PlainCase{"Utf8ByteOrderMarkGoes", "a.md", QByteArray("\xEF\xBB\xBF# Week 1\n"),
                  QStringLiteral("【Notes】\n# Week 1")},
        PlainCase{"Latin1WhenNotUtf8", "a.csv", QByteArray("caf\xE9,na\xEFve\n"),
                  QStringLiteral("【Notes】\ncafé,naïve")},
        PlainCase{"UpperCaseExtension", "notes.TXT", QByteArray("  upper  "), QStringLiteral("【Notes】\nupper")},
        PlainCase{"EmptyFile", "empty.txt", QByteArray(), QStringLiteral("【Notes】") + kNoText},
        PlainCase{"OnlyWhiteSpace", "blank.txt", QByteArray(" \n\t\xEF\xBB\xBF "),
                  QStringLiteral("【Notes】") + kNoText},
        PlainCase{"OldWordFormat", "old.doc", QByteArray("binary"),
                  QStringLiteral("【Notes】\n（舊版 doc 無法可靠擷取全文，僅提供檔名供參考。）")},
        PlainCase{"OldExcelFormat", "old.XLS", QByteArray("binary"),
                  QStringLiteral("【Notes】\n（舊版 xls 無法可靠擷取全文，僅提供檔名供參考。）")},
        PlainCase{"LastExtensionCounts", "archive.tar.gz", QByteArray("x"),
                  QStringLiteral("【Notes】\n（不支援的格式：gz）")},
        PlainCase{"NoExtension", "README", QByteArray("x"), QStringLiteral("【Notes】\n（不支援的格式：）")},
        PlainCase{"LeadingDotIsNoExtension", ".txt", QByteArray("x"),
                  QStringLiteral("【Notes】\n（不支援的格式：）")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MaterialTextExtractorTest, MissingFileGivesItsNoticeWithThePath) {
  const QString path = tempPath(QStringLiteral("gone.pdf"));
  EXPECT_EQ(extract(path, QStringLiteral("Gone")), QStringLiteral("【Gone】檔案不存在：") + path);
  // A folder is not a file either.
  EXPECT_EQ(extract(tempPath(), QStringLiteral("Dir")), QStringLiteral("【Dir】檔案不存在：") + tempPath());
}

TEST_F(MaterialTextExtractorTest, ThreeLongFilesShareTheTotalBudget) {
  QList<MaterialSource> files;
  for (const char letter : {'a', 'b', 'c'}) {
    const QString name = QString(QChar(letter)) + QStringLiteral(".txt");
    files.append({writeFile(name, QByteArray(20000, letter)), name});
  }
  // A fourth file would show its missing-file notice if it were read.
  files.append({tempPath(QStringLiteral("never.txt")), QStringLiteral("never")});

  const QString text = awaitTask(extractor_.extractMany(files));

  const QString first = QStringLiteral("【a.txt】\n") + QString(12000, u'a') + kClipped;
  const QString second = QStringLiteral("【b.txt】\n") + QString(12000, u'b') + kClipped;
  const qsizetype third = 36000 - (first.size() + kSeparator.size() + second.size());
  ASSERT_EQ(third, 36000 - 2 * 12015 - 6);
  const QString expected = first + kSeparator + second + kSeparator + QStringLiteral("【c.txt】\n") +
                           QString(third, u'c') + kClipped;
  EXPECT_EQ(text, expected);
  EXPECT_FALSE(text.contains(QStringLiteral("never")));
}

TEST_F(MaterialTextExtractorTest, OneUnreadableFileDoesNotStopTheOthers) {
  const QString broken = writeFile(QStringLiteral("broken.docx"), QByteArray("not a zip at all"));
  const QString good = writeFile(QStringLiteral("good.txt"), QByteArray("fine"));
  const QString text = awaitTask(extractor_.extractMany(
      {{broken, QStringLiteral("Broken")}, {good, QStringLiteral("Good")}}));
  EXPECT_TRUE(text.startsWith(QStringLiteral("【Broken】") + kFailed)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(kSeparator + QStringLiteral("【Good】\nfine"))) << text.toStdString();
}

TEST_F(MaterialTextExtractorTest, DocxGivesParagraphsWithReferencesDecodedOnce) {
  const QString path = tempPath(QStringLiteral("lecture.docx"));
  test_support::writeZip(
      path, {{QStringLiteral("[Content_Types].xml"), test_support::xmlPart(QStringLiteral("<Types/>"))},
             {QStringLiteral("word/document.xml"),
              test_support::docxDocumentXml(QStringLiteral(
                  "<w:p><w:r><w:t>a &amp;amp; b &lt; c</w:t></w:r></w:p>"
                  "<w:p><w:r><w:t xml:space=\"preserve\">Fourier </w:t></w:r><w:r><w:t>變換 \t</w:t></w:r></w:p>"
                  "<w:p></w:p><w:p></w:p><w:p/><w:p></w:p>"
                  "<w:p><w:r><w:t>&quot;end&quot; &#39;x&#39; &nbsp;</w:t></w:r></w:p>"))},
             {QStringLiteral("word/footer1.xml"), test_support::xmlPart(QStringLiteral("<w:ftr>FOOTER</w:ftr>"))}});
  EXPECT_EQ(extract(path, QStringLiteral("Doc")),
            QStringLiteral("【Doc】\na &amp; b < c\nFourier 變換\n\n\"end\" 'x' &nbsp;"));
}

TEST_F(MaterialTextExtractorTest, ContainerWithoutItsMainPartHasNoText) {
  const QString docx = tempPath(QStringLiteral("empty.docx"));
  test_support::writeZip(docx, {{QStringLiteral("word/styles.xml"), QByteArray("<w:styles/>")}});
  EXPECT_EQ(extract(docx), QStringLiteral("【T】") + kNoText);
  const QString pptx = tempPath(QStringLiteral("empty.pptx"));
  test_support::writeZip(pptx, {{QStringLiteral("ppt/presentation.xml"), QByteArray("<p/>")}});
  EXPECT_EQ(extract(pptx), QStringLiteral("【T】") + kNoText);
}

TEST_F(MaterialTextExtractorTest, XlsxGivesCellValuesWithSharedStrings) {
  const QString path = tempPath(QStringLiteral("grades.xlsx"));
  const QString sheet1 = QStringLiteral(
      "<worksheet><cols><col min=\"1\" max=\"3\" width=\"9\"/></cols><sheetData>"
      "<row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>1</v></c>"             // shared string 1
      "<c r=\"B1\" s=\"2\"><v>3.5</v></c>"           // number as stored
      "<c r=\"C1\"><f>SUM(B1:B9)</f></c>"            // formula without a cached value
      "<c r=\"D1\"><f>B1*2</f><v>7</v></c>"          // formula with its cached value
      "<c r=\"E1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
      "<c r=\"F1\" s=\"1\"/>"                        // self-closing: no value
      "<c r=\"G1\" t='s'><v>0</v></c>"               // single-quoted attribute
      "<c r=\"H1\" t=\"s\"><v>9</v></c>"             // no such shared string
      "<c r=\"I1\" t=\"s\"><v>x</v></c>"             // not an integer
      "<c r=\"J1\" t=\"b\"><v>1</v></c>"             // boolean as stored
      "<c r=\"K1\" t=\"str\"><v>a &amp; b</v></c>"   // stored text keeps its references
      "</row></sheetData></worksheet>");
  test_support::writeZip(
      path, {{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>")},
             {QStringLiteral("xl/sharedStrings.xml"),
              test_support::xmlPart(QStringLiteral(
                  "<sst count=\"2\"><si><t>Name</t></si><si><r><t>Fou</t></r><r><t>rier &amp; co</t></r></si></sst>"))},
             {QStringLiteral("xl/worksheets/sheet2.xml"),
              test_support::xmlPart(QStringLiteral("<worksheet><sheetData><row><c><v>second</v></c></row></sheetData></worksheet>"))},
             {QStringLiteral("xl/worksheets/sheet1.xml"), test_support::xmlPart(sheet1)},
             {QStringLiteral("xl/worksheets/sheet10.xml"),
              test_support::xmlPart(QStringLiteral("<worksheet><sheetData><row><c><v>tenth</v></c></row></sheetData></worksheet>"))},
             {QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), QByteArray("<c><v>rels</v></c>")}});
  EXPECT_EQ(extract(path, QStringLiteral("Grades")),
            QStringLiteral("【Grades】\nFourier & co\n3.5\n7\nName\n1\na &amp; b\ntenth\nsecond"));
}

TEST_F(MaterialTextExtractorTest, PptxSlidesComeInSlideNumberOrder) {
  const QString path = tempPath(QStringLiteral("deck.pptx"));
  const auto slide = [](const QString& runs) {
    return test_support::xmlPart(QStringLiteral("<p:sld><p:cSld><p:spTree>") + runs +
                                 QStringLiteral("</p:spTree></p:cSld></p:sld>"));
  };
  test_support::writeZip(
      path, {{QStringLiteral("ppt/slides/slide10.xml"), slide(QStringLiteral("<a:r><a:t>ten</a:t></a:r>"))},
             {QStringLiteral("ppt/slides/slide2.xml"),
              slide(QStringLiteral("<a:r><a:rPr lang=\"en\"/><a:t>two</a:t></a:r><a:r><a:t> </a:t></a:r>"
                                   "<a:r><a:t>2 &lt; 3</a:t></a:r>"))},
             {QStringLiteral("ppt/slides/slide1.xml"), slide(QStringLiteral("<a:r><a:t>one</a:t></a:r>"))},
             {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), QByteArray("<a:t>rels</a:t>")},
             {QStringLiteral("ppt/notesSlides/notesSlide1.xml"), slide(QStringLiteral("<a:t>notes</a:t>"))}});
  EXPECT_EQ(extract(path, QStringLiteral("Deck")), QStringLiteral("【Deck】\none\ntwo\n2 < 3\nten"));
}

// A PDF written by hand: an information dictionary, an uncompressed content stream with text objects.
QByteArray handWrittenPdf() {
  return QByteArray(
      "%PDF-1.4\n"
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
      "4 0 obj << /Length 120 >>\nstream\n"
      "BT /F1 12 Tf 72 712 Td (Signals and Systems) Tj ET\n"
      "BT\n(a\\(b\\)c) Tj\n(x) Tj ET\n"
      "BT [(Hel) -20 (lo)] TJ ET\n"
      "endstream endobj\n"
      "5 0 obj << /Title (Week 3 \\(draft\\)) /Producer (--) >> endobj\n"
      "trailer << /Root 1 0 R /Info 5 0 R >>\n%%EOF\n");
}

TEST_F(MaterialTextExtractorTest, HandWrittenPdfGivesItsStringsTwiceOverForShownText) {
  const QString path = writeFile(QStringLiteral("notes.pdf"), handWrittenPdf());
  EXPECT_EQ(extract(path, QStringLiteral("PDF")),
            QStringLiteral("【PDF】\n"
                           "Signals and Systems\na(b)c\nHel\nlo\nWeek 3 (draft)\n"  // first pass, unescaped
                           "Signals and Systems\na\\(b\\)c\nx"));                   // shown by Tj, as stored
}

TEST_F(MaterialTextExtractorTest, CompressedOnlyPdfHasNoReadableText) {
  const QByteArray content = "BT /F1 12 Tf 72 712 Td (Only inside the compressed stream) Tj ET";
  QByteArray compressed = qCompress(content, 9).sliced(4);
  // The compressed bytes must not look like a string by chance, or the fixture proves nothing.
  ASSERT_FALSE(compressed.contains('(') && compressed.contains(')'));
  const QByteArray pdf = QByteArray("%PDF-1.5\n4 0 obj << /Length ") + QByteArray::number(compressed.size()) +
                         " /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream endobj\n%%EOF\n";
  EXPECT_EQ(extract(writeFile(QStringLiteral("scan.pdf"), pdf), QStringLiteral("Scan")),
            QStringLiteral("【Scan】") + kNoText);
}

TEST_F(MaterialTextExtractorTest, FileOverTheSizeCapIsRefusedWithoutReadingIt) {
  const QString path = tempPath(QStringLiteral("huge.txt"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(qint64(200) * 1024 * 1024 + 1));  // sparse: costs no disk
  file.close();
  EXPECT_EQ(extract(path, QStringLiteral("Huge")),
            QStringLiteral("【Huge】") + kFailed + QStringLiteral("the file is larger than 200 MiB"));
}

// Entries that unpack beyond the 64 MiB cap are read up to it, so a long document still gives its
// opening; a central directory's size, true or not, neither stops the reading nor widens it.
// The content is made when the case runs: every process of the suite registers the cases, and 80 MiB
// made at registration would slow the start of each of them.
struct EntryCapCase {
  const char* label;
  QByteArray (*content)();  // what the entry inflates to
  quint64 declaredSize;     // what its central directory says (0: the true size)
  QString expected;
};

class EntryCap : public MaterialTextExtractorTest, public ::testing::WithParamInterface<EntryCapCase> {};

TEST_P(EntryCap, ReadsUpToTheCap) {
  const EntryCapCase& c = GetParam();
  const QByteArray content = c.content();
  const QString path = tempPath(QStringLiteral("book.docx"));
  test_support::writeRawZip(path, {{QStringLiteral("word/document.xml"), test_support::rawDeflate(content),
                                    c.declaredSize ? c.declaredSize : quint64(content.size()),
                                    test_support::zipCrc(content)}});
  EXPECT_EQ(extract(path, QStringLiteral("Book")), c.expected);
}

// 80 MiB of text (about 80 KB stored): an opening paragraph, blank filler, and a last paragraph beyond
// the cap.
QByteArray longBook() {
  QByteArray xml = "<w:p><w:r><w:t>Opening pages</w:t></w:r></w:p>";
  xml += QByteArray(80 * 1024 * 1024, ' ');
  xml += "<w:p><w:r><w:t>Beyond the cap</w:t></w:r></w:p>";
  return xml;
}

QByteArray shortBook() { return QByteArray("<w:p><w:t>Short</w:t></w:p>"); }

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCap,
    ::testing::Values(
        EntryCapCase{"DeclaredHonestly", longBook, 0, QStringLiteral("【Book】\nOpening pages")},
        // The reader stops at the declared size, the check sum then fails and the damaged entry reads as empty.
        EntryCapCase{"DeclaredSmallerThanItIs", longBook, 1024 * 1024, QStringLiteral("【Book】") + kNoText},
        EntryCapCase{"DeclaredHugeButSmall", shortBook, quint64(3) * 1024 * 1024 * 1024,
                     QStringLiteral("【Book】\nShort")}),
    [](const auto& info) { return std::string(info.param.label); });

// Where the cap cuts: the text before it is kept, up to a cut tag or character, which the end of the
// read treats as the end of the part.
TEST_F(MaterialTextExtractorTest, EntryIsCutExactlyAtTheCap) {
  MaterialZipLimits limits;
  const QByteArray opening = "<w:p><w:t>Kapitel 1 \xE8\xAE\x8A</w:t></w:p><w:p><w:t>";
  limits.maxEntryBytes = opening.size() + 4;
  const QString path = tempPath(QStringLiteral("cut.docx"));
  // The cap falls after "ab" and inside the three bytes of the next character, then inside a tag.
  test_support::writeZip(path, {{QStringLiteral("word/document.xml"), opening + "ab\xE8\xAE\x8A" "cd</w:t>"}});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(MaterialTextExtractor::extractDocx(bytes, limits), QStringLiteral("Kapitel 1 變\nab\uFFFD\uFFFD"));
  limits.maxEntryBytes = opening.size() + 10;  // "ab變cd</w" are read
  EXPECT_EQ(MaterialTextExtractor::extractDocx(bytes, limits), QStringLiteral("Kapitel 1 變\nab變cd</w"));
  limits.maxEntryBytes = opening.size() + 13;  // the whole entry
  EXPECT_EQ(MaterialTextExtractor::extractDocx(bytes, limits), QStringLiteral("Kapitel 1 變\nab變cd"));
}

TEST_F(MaterialTextExtractorTest, EntriesReadFromOneContainerShareATotalCap) {
  MaterialExtractionLimits limits;
  limits.zip.maxEntryBytes = 1024 * 1024;
  limits.zip.maxTotalBytes = 1024 * 1024;
  const QByteArray sheet = test_support::xmlPart(QStringLiteral("<worksheet>") + QString(600 * 1024, u' ') +
                                                 QStringLiteral("<c><v>1</v></c></worksheet>"));
  const QString path = tempPath(QStringLiteral("wide.xlsx"));
  test_support::writeZip(path, {{QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                                {QStringLiteral("xl/worksheets/sheet2.xml"), sheet}});
  EXPECT_EQ(MaterialTextExtractor::extractFileNow(path, QStringLiteral("Wide"), 12000, limits),
            QStringLiteral("【Wide】") + kFailed +
                QStringLiteral("the parts to read unpack to more than 1 MiB together"));
  // Each sheet alone is within both caps.
  limits.zip.maxTotalBytes = 2 * 1024 * 1024;
  EXPECT_EQ(MaterialTextExtractor::extractFileNow(path, QStringLiteral("Wide"), 12000, limits),
            QStringLiteral("【Wide】\n1\n1"));
}

// Small files that make a great deal of text: the reader stops building it once the budget is known to
// be filled, so its memory stays near the file's size. Each case writes its file and says what the
// part must read (the budget's first characters, clipped). The fixtures are made when the case runs.
struct CraftedCase {
  const char* label;
  const char* fileName;
  void (*write)(const QString& path);
  QString expectedBody;
};

constexpr int kCraftedBudget = 12000;

// One shared string of 256 Ki characters, named by 400 cells: 100 Mi characters of text from about
// 2 KB of archive.
void writeSharedStringBomb(const QString& path) {
  const QString cell = QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>");
  test_support::writeZip(
      path, {{QStringLiteral("xl/sharedStrings.xml"),
              test_support::xmlPart(QStringLiteral("<sst><si><t>") + QString(256 * 1024, u'x') +
                                    QStringLiteral("</t></si></sst>"))},
             {QStringLiteral("xl/worksheets/sheet1.xml"),
              test_support::xmlPart(QStringLiteral("<worksheet><sheetData><row>") + cell.repeated(400) +
                                    QStringLiteral("</row></sheetData></worksheet>"))}});
}

// A slide of 32 MiB of runs, each a line of text: 32 Mi characters from a small archive.
void writeLongSlide(const QString& path) {
  const QString run = QStringLiteral("<a:r><a:t>") + QString(1000, u'y') + QStringLiteral("</a:t></a:r>");
  test_support::writeZip(path, {{QStringLiteral("ppt/slides/slide1.xml"),
                                 test_support::xmlPart(QStringLiteral("<p:sld>") + run.repeated(32 * 1024) +
                                                       QStringLiteral("</p:sld>"))}});
}

// 16 MiB of short strings: millions of them.
void writeManyShortStrings(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("(ab)\n").repeated(16 * 1024 * 1024 / 5));
}

class CraftedFile : public MaterialTextExtractorTest, public ::testing::WithParamInterface<CraftedCase> {};

TEST_P(CraftedFile, IsReadWithinTheBudgetAndNearTheFilesSizeInMemory) {
  const CraftedCase& c = GetParam();
  const QString path = tempPath(QString::fromUtf8(c.fileName));
  c.write(path);
  const qint64 fileKb = QFileInfo(path).size() / 1024;

  ASSERT_TRUE(test_support::resetPeakResident()) << "the kernel does not let the peak be reset";
  const qint64 startKb = test_support::residentKb();
  const QString text = MaterialTextExtractor::extractFileNow(path, QStringLiteral("T"), kCraftedBudget);
  const qint64 growthKb = test_support::peakResidentKb() - startKb;

  EXPECT_EQ(text, QStringLiteral("【T】\n") + c.expectedBody + kClipped);
  // The file is read whole; beyond it the reader may hold a few MiB (a part's inflated chunks, the
  // shared strings, the text up to the budget). AddressSanitizer's allocator keeps freed blocks in its
  // quarantine instead of reusing them, so there the peak counts everything the reader ever allocated.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(growthKb, fileKb + 16 * 1024) << "file " << fileKb << " KiB";
#else
  (void)growthKb;
  (void)fileKb;
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CraftedFile,
    ::testing::Values(
        CraftedCase{"XlsxSharedStringNamedByEveryCell", "cells.xlsx", writeSharedStringBomb,
                    QString(kCraftedBudget, u'x')},
        CraftedCase{"PptxSlideOfManyRuns", "runs.pptx", writeLongSlide,
                    (QString(1000, u'y') + u'\n').repeated(kCraftedBudget / 1001 + 1).left(kCraftedBudget)},
        CraftedCase{"PdfOfShortStrings", "strings.pdf", writeManyShortStrings,
                    QStringLiteral("ab\n").repeated(kCraftedBudget / 3 + 1).left(kCraftedBudget)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
