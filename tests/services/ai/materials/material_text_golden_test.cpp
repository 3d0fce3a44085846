// The text read from generated office documents of a few hundred KB in several languages and scripts
// must stay exactly what it has always been: each case pins the length and SHA-256 of the whole body.
// The documents mix what real ones hold (runs, tabs, breaks, empty paragraphs, references, blanks before
// paragraph ends, line breaks between elements) with malformed bytes and stray markup, so that the
// readers' handling of chunk boundaries, decoding and tags is covered at once.

#include "services/ai/materials/material_text_extractor.h"

#include "core/text_trim.h"
#include "support/zip_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using test_support::ZipEntry;

// Tokens of running text: words of several scripts (surrogate pairs included), references (decoded and
// not), blanks and tabs, and stray markup characters.
const QStringList& textTokens() {
  static const QStringList tokens{
      QStringLiteral("Fourier"),   QStringLiteral("變換"),     QStringLiteral("積分"),     QStringLiteral("微分方程式"),
      QStringLiteral("ラプラス"),  QStringLiteral("変換"),     QStringLiteral("행렬"),     QStringLiteral("고유값"),
      QStringLiteral("Матрица"),   QStringLiteral("собственный"), QStringLiteral("Größe"), QStringLiteral("naïve"),
      QStringLiteral("دالة"),      QStringLiteral("تكامل"),    QStringLiteral("χ²"),       QStringLiteral("∑"),
      QStringLiteral("😀"),        QStringLiteral("𝔽"),        QStringLiteral("Ω"),        QStringLiteral("עברית"),
      QStringLiteral("&amp;"),     QStringLiteral("&lt;"),     QStringLiteral("&gt;"),     QStringLiteral("&quot;"),
      QStringLiteral("&#39;"),     QStringLiteral("&nbsp;"),   QStringLiteral("&amp;lt;"), QStringLiteral("&#x41;"),
      QStringLiteral(" "),         QStringLiteral(" "),        QStringLiteral("\t"),       QStringLiteral("  "),
      QStringLiteral("\u3000"),    QStringLiteral("\u00A0"),   QStringLiteral("42"),       QStringLiteral("3.14"),
  };
  return tokens;
}

// Numbers from a fixed Mersenne Twister: its output is the same on every platform.
class Dice {
 public:
  explicit Dice(unsigned seed) : engine_(seed) {}
  int below(int n) { return int(engine_() % unsigned(n)); }
  const QString& pick(const QStringList& list) { return list[below(int(list.size()))]; }
  QString words(int atMost) {
    QString text;
    for (int i = 1 + below(atMost); i > 0; --i) text += pick(textTokens());
    return text;
  }

 private:
  std::mt19937 engine_;
};

QByteArray documentXml(int paragraphs) {
  Dice dice(7);
  QString body;
  for (int i = 0; i < paragraphs; ++i) {
    switch (dice.below(10)) {
      case 0:
        body += QStringLiteral("<w:p/>");
        break;
      case 1:
        body += QStringLiteral("<w:p></w:p>\r\n");
        break;
      case 2:
        body += QStringLiteral("<w:p><w:r><w:t>") + dice.words(6) + QStringLiteral(" \t </w:t></w:r></w:p>");
        break;
      case 3:
        body += QStringLiteral("<w:p><w:r><w:t>") + dice.words(4) + QStringLiteral("</w:t><w:tab/><w:t>") +
                dice.words(4) + QStringLiteral("</w:t><w:br/></w:r>\n<w:r><w:t>") + dice.words(3) +
                QStringLiteral("</w:t></w:r></w:p>");
        break;
      case 4:  // stray markup inside the text
        body += QStringLiteral("<w:p><w:r><w:t>a <> b & c < d</w:t></w:r></w:p>");
        break;
      default:
        body += QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
                               "<w:t xml:space=\"preserve\">") +
                dice.words(12) + QStringLiteral("</w:t></w:r><w:r><w:t>") + dice.words(12) +
                QStringLiteral("</w:t></w:r></w:p>");
    }
  }
  QByteArray xml = test_support::docxDocumentXml(body);
  // Malformed UTF-8 in a few places: a cut sequence, a lone continuation byte, an invalid byte, and a
  // byte-order mark in the middle of the text.
  const QByteArray marker = "<w:t>";
  int inserted = 0;
  for (qsizetype at = xml.indexOf(marker, 1000); at >= 0 && inserted < 40; at = xml.indexOf(marker, at + 9000)) {
    static const QByteArray kBroken[] = {"\xE4\xB8", "\x80", "\xFF", "\xEF\xBB\xBF", "\xF0\x9F\x98"};
    xml.insert(at + marker.size(), kBroken[inserted % 5]);
    ++inserted;
  }
  return xml;
}

QByteArray sharedStringsXml(int count) {
  Dice dice(8);
  QString xml = QStringLiteral("<sst count=\"%1\">").arg(count);
  for (int i = 0; i < count; ++i) {
    if (dice.below(3) == 0) {
      xml += QStringLiteral("<si><r><rPr><b/></rPr><t>") + dice.words(3) + QStringLiteral("</t></r><r><t xml:space=\"preserve\">") +
             dice.words(3) + QStringLiteral("</t></r></si>");
    } else {
      xml += QStringLiteral("<si><t>") + dice.words(5) + QStringLiteral("</t></si>\n");
    }
  }
  return test_support::xmlPart(xml + QStringLiteral("</sst>"));
}

QByteArray sheetXml(unsigned seed, int rows, int sharedCount) {
  Dice dice(seed);
  QString xml = QStringLiteral("<worksheet><cols><col min=\"1\" max=\"6\"/></cols><sheetData>");
  for (int row = 1; row <= rows; ++row) {
    xml += QStringLiteral("<row r=\"%1\">").arg(row);
    for (int column = 0; column < 6; ++column) {
      const QString ref = QChar(u'A' + column) + QString::number(row);
      switch (dice.below(6)) {
        case 0:
          xml += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(dice.below(sharedCount + 3));
          break;
        case 1:
          xml += QStringLiteral("<c r=\"%1\" s=\"2\"><v>%2.%3</v></c>").arg(ref).arg(dice.below(1000)).arg(dice.below(100));
          break;
        case 2:
          xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>").arg(ref) + dice.words(3) +
                 QStringLiteral("</t></is></c>");
          break;
        case 3:
          xml += QStringLiteral("<c r=\"%1\"><f>SUM(A1:A9)</f><v>%2</v></c>").arg(ref).arg(dice.below(5000));
          break;
        case 4:
          xml += QStringLiteral("<c r=\"%1\" t='s'><v>%2</v></c>").arg(ref).arg(dice.below(sharedCount));
          break;
        default:
          xml += QStringLiteral("<c r=\"%1\" s=\"1\"/>").arg(ref);
      }
    }
    xml += QStringLiteral("</row>");
  }
  return test_support::xmlPart(xml + QStringLiteral("</sheetData></worksheet>"));
}

QByteArray slideXml(unsigned seed, int shapes) {
  Dice dice(seed);
  QString xml = QStringLiteral("<p:sld><p:cSld><p:spTree>");
  for (int i = 0; i < shapes; ++i) {
    switch (dice.below(5)) {
      case 0:
        xml += QStringLiteral("<p:sp><p:txBody><a:p><a:r><a:t></a:t></a:r><a:r><a:t> </a:t></a:r></a:p></p:txBody></p:sp>");
        break;
      case 1:
        xml += QStringLiteral("<a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>") + dice.words(3) +
               QStringLiteral("</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>");
        break;
      default:
        xml += QStringLiteral("<p:sp><p:txBody><a:p><a:r><a:rPr lang=\"zh-TW\"/><a:t>") + dice.words(8) +
               QStringLiteral("</a:t></a:r><a:br/><a:r><a:t xml:space=\"preserve\">") + dice.words(8) +
               QStringLiteral("\n</a:t></a:r></a:p></p:txBody></p:sp>\r\n");
    }
  }
  return test_support::xmlPart(xml + QStringLiteral("</p:spTree></p:cSld></p:sld>"));
}

// The bytes of an archive that `write` writes to a file.
template <typename Write>
QByteArray archiveBytes(Write&& write) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("doc.zip"));
  write(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QByteArray zipOf(const QList<ZipEntry>& entries) {
  return archiveBytes([&](const QString& path) { test_support::writeZip(path, entries); });
}

QByteArray rawZipOf(const QList<test_support::RawZipEntry>& entries) {
  return archiveBytes([&](const QString& path) { test_support::writeRawZip(path, entries); });
}

QByteArray multilingualDocx() {
  return zipOf({{QStringLiteral("[Content_Types].xml"), test_support::xmlPart(QStringLiteral("<Types/>"))},
                {QStringLiteral("word/document.xml"), documentXml(3000)}});
}

QByteArray multilingualXlsx() {
  const int shared = 1500;
  return zipOf({{QStringLiteral("xl/workbook.xml"), QByteArray("<workbook/>")},
                {QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml(shared)},
                {QStringLiteral("xl/worksheets/sheet2.xml"), sheetXml(21, 400, shared)},
                {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(22, 700, shared)},
                {QStringLiteral("xl/worksheets/sheet10.xml"), sheetXml(23, 300, shared)}});
}

QByteArray multilingualPptx() {
  QList<ZipEntry> entries{{QStringLiteral("ppt/presentation.xml"), QByteArray("<p:presentation/>")}};
  for (const int number : {3, 1, 12, 2, 7, 5, 4, 11, 6, 10, 8, 9}) {
    entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(number), slideXml(100 + number, 170)});
  }
  entries.append({QStringLiteral("ppt/notesSlides/notesSlide1.xml"), slideXml(99, 5)});
  return zipOf(entries);
}

struct GoldenCase {
  const char* label;
  QByteArray (*document)();
  QString (*extract)(const QByteArray&, const MaterialZipLimits&);
  qsizetype unpackedAtLeast;  // keeps the documents as large as intended
  qsizetype length;
  const char* sha256;
};

class GoldenText : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenText, IsTheSameAsEver) {
  const GoldenCase& c = GetParam();
  const QByteArray document = c.document();
  ASSERT_GT(document.size(), 20000);
  const QString text = c.extract(document, {});
  qsizetype unpacked = 0;
  {
    MaterialZipContainer zip(document);
    for (const QString& name : zip.entryNames()) unpacked += zip.read(name).size();
  }
  EXPECT_GE(unpacked, c.unpackedAtLeast);
  EXPECT_EQ(text.size(), c.length);
  EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()),
            QString::fromLatin1(c.sha256))
      << "unpacked " << unpacked;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoldenText,
    ::testing::Values(GoldenCase{"Docx", &multilingualDocx, &MaterialTextExtractor::extractDocx, 300000, 74790,
                                 "5938e65f9cac77006a50aff9147d06048037115f92b68e3b2dcdc4a43f877b90"},
                      GoldenCase{"Xlsx", &multilingualXlsx, &MaterialTextExtractor::extractXlsx, 300000, 45157,
                                 "a46754a22021174fa65449db5f32222249255ffdb59c945d4099d7dfbc594758"},
                      GoldenCase{"Pptx", &multilingualPptx, &MaterialTextExtractor::extractPptx, 300000, 37643,
                                 "737a93d965821e5f9c3e97491a9f33b5a42283db43e574391e3fa742b9269420"}),
    [](const auto& info) { return std::string(info.param.label); });

// A docx whose text starts after a long stretch of blank paragraphs, ideographic spaces and tabs, so
// that its first characters lie far behind the start of the stripped text (beyond the first inflated
// chunk).
QByteArray blankLedDocx() {
  QString body;
  for (int i = 0; i < 20000; ++i) body += QStringLiteral("<w:p><w:r><w:t>\u3000 \t\u3000</w:t></w:r></w:p>");
  const QByteArray text = documentXml(3000);
  const qsizetype bodyStart = text.indexOf("<w:body>") + 8;
  return zipOf({{QStringLiteral("word/document.xml"),
                 text.left(bodyStart) + body.toUtf8() + text.sliced(bodyStart)}});
}

// The multilingual docx with a wrong check sum: a damaged part, which reads as empty.
QByteArray damagedDocx() {
  const QByteArray xml = documentXml(3000);
  return rawZipOf({{QStringLiteral("word/document.xml"), test_support::rawDeflate(xml), quint64(xml.size()),
                    test_support::zipCrc(xml) ^ 1u}});
}

// A workbook whose first sheet is a long run of blank cells: its text starts far behind the start.
QByteArray blankLedXlsx() {
  const int shared = 1500;
  const QString blanks = QStringLiteral("<c><v>\u3000 </v></c>").repeated(20000);
  return zipOf({{QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml(shared)},
                {QStringLiteral("xl/worksheets/sheet0.xml"),
                 test_support::xmlPart(QStringLiteral("<worksheet><sheetData><row>") + blanks +
                                       QStringLiteral("</row></sheetData></worksheet>"))},
                {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(22, 700, shared)}});
}

// The multilingual slides with the first one damaged (a wrong check sum): its text is dropped and the
// reading goes on with the next.
QByteArray damagedFirstSlidePptx() {
  QList<test_support::RawZipEntry> entries;
  for (const int number : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    const QByteArray xml = slideXml(100 + number, 170);
    entries.append({QStringLiteral("ppt/slides/slide%1.xml").arg(number), test_support::rawDeflate(xml),
                    quint64(xml.size()), test_support::zipCrc(xml) ^ (number == 1 ? 1u : 0u)});
  }
  return rawZipOf(entries);
}

// A PDF of strings with blanks around them and text objects after them: the second scan's strings
// follow the first scan's.
QByteArray stringsPdf() {
  Dice dice(31);
  QByteArray pdf = "%PDF-1.4\n1 0 obj << /Length 0 >>\nstream\n";
  for (int i = 0; i < 3000; ++i) pdf += "(  " + dice.words(3).toUtf8() + "\t) ";
  for (int i = 0; i < 1000; ++i) pdf += "BT (" + dice.words(2).toUtf8() + ") Tj ET\n";
  return pdf + "endstream endobj\n%%EOF\n";
}

enum class Format { docx, xlsx, pptx, pdf };

QString wholeText(Format format, const QByteArray& bytes) {
  switch (format) {
    case Format::docx:
      return MaterialTextExtractor::extractDocx(bytes, {});
    case Format::xlsx:
      return MaterialTextExtractor::extractXlsx(bytes, {});
    case Format::pptx:
      return MaterialTextExtractor::extractPptx(bytes, {});
    case Format::pdf:
      return MaterialTextExtractor::extractPdfHeuristic(bytes);
  }
  return {};
}

QString fileNameOf(Format format) {
  switch (format) {
    case Format::docx:
      return QStringLiteral("notes.docx");
    case Format::xlsx:
      return QStringLiteral("notes.xlsx");
    case Format::pptx:
      return QStringLiteral("notes.pptx");
    case Format::pdf:
      return QStringLiteral("notes.pdf");
  }
  return {};
}

struct BudgetCase {
  const char* label;
  Format format;
  QByteArray (*document)();
  int budget;
  qsizetype wholeAtLeast = 30000;  // keeps the text as long as intended
};

// A file's part read within a budget must be what clipping the whole text gives, wherever the reading
// stops taking text: at the start, past the first inflated chunk, around the whole text's length, and
// behind a long blank start that the trimming removes. A damaged part still reads as empty.
class PartWithinBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(PartWithinBudget, IsTheWholeTextClipped) {
  const BudgetCase& c = GetParam();
  const QByteArray document = c.document();
  QTemporaryDir dir;
  const QString path = dir.filePath(fileNameOf(c.format));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
  }
  const QString whole = wholeText(c.format, document);
  ASSERT_GE(whole.size(), c.wholeAtLeast);
  const QString clipped = MaterialTextExtractor::clip(trimmedView(whole), c.budget);
  const QString expected = clipped.isEmpty() ? QStringLiteral("【T】無法擷取可讀文字。") : QStringLiteral("【T】\n") + clipped;
  EXPECT_EQ(MaterialTextExtractor::extractFileNow(path, QStringLiteral("T"), c.budget), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartWithinBudget,
    ::testing::Values(BudgetCase{"Nothing", Format::docx, &multilingualDocx, 0},
                      BudgetCase{"OneCharacter", Format::docx, &multilingualDocx, 1},
                      BudgetCase{"Usual", Format::docx, &multilingualDocx, 12000},
                      BudgetCase{"PastTheFirstChunk", Format::docx, &multilingualDocx, 70000},
                      BudgetCase{"OneShort", Format::docx, &multilingualDocx, 74789},
                      BudgetCase{"Exact", Format::docx, &multilingualDocx, 74790},
                      BudgetCase{"Beyond", Format::docx, &multilingualDocx, 200000},
                      BudgetCase{"BlankLedOneCharacter", Format::docx, &blankLedDocx, 1},
                      BudgetCase{"BlankLedUsual", Format::docx, &blankLedDocx, 1000},
                      BudgetCase{"BlankLedPastTheBlanks", Format::docx, &blankLedDocx, 4000},
                      BudgetCase{"DamagedReadsAsEmpty", Format::docx, &damagedDocx, 12000, 0},
                      BudgetCase{"XlsxNothing", Format::xlsx, &multilingualXlsx, 0},
                      BudgetCase{"XlsxUsual", Format::xlsx, &multilingualXlsx, 12000},
                      BudgetCase{"XlsxPastTheFirstSheet", Format::xlsx, &multilingualXlsx, 40000},
                      BudgetCase{"XlsxOneShort", Format::xlsx, &multilingualXlsx, 45156},
                      BudgetCase{"XlsxExact", Format::xlsx, &multilingualXlsx, 45157},
                      BudgetCase{"XlsxBeyond", Format::xlsx, &multilingualXlsx, 200000},
                      BudgetCase{"XlsxBlankLedOneCharacter", Format::xlsx, &blankLedXlsx, 1},
                      BudgetCase{"XlsxBlankLedUsual", Format::xlsx, &blankLedXlsx, 12000},
                      BudgetCase{"PptxNothing", Format::pptx, &multilingualPptx, 0},
                      BudgetCase{"PptxUsual", Format::pptx, &multilingualPptx, 12000},
                      BudgetCase{"PptxOneShort", Format::pptx, &multilingualPptx, 37642},
                      BudgetCase{"PptxExact", Format::pptx, &multilingualPptx, 37643},
                      BudgetCase{"PptxBeyond", Format::pptx, &multilingualPptx, 200000},
                      BudgetCase{"PptxDamagedSlideDropped", Format::pptx, &damagedFirstSlidePptx, 12000},
                      BudgetCase{"PdfOneCharacter", Format::pdf, &stringsPdf, 1},
                      BudgetCase{"PdfUsual", Format::pdf, &stringsPdf, 12000},
                      BudgetCase{"PdfIntoTheShownStrings", Format::pdf, &stringsPdf, 60000},
                      BudgetCase{"PdfBeyond", Format::pdf, &stringsPdf, 200000}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
