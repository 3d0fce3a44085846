/*
 * Checks scanners that pull plain text out of XML and PDF bytes, in three ways. Literal cases pin
 * the edge rules, long inputs check that the scans cope with size, and random token strings are
 * run through both the scanners and the regular expressions that define them. The streaming
 * readers are compared with the whole-text functions, so what the patterns prove for stripXml and
 * element contents carries over to chunked reading. The random tests use fixed seeds and count the
 * rounds that had a match, because two empty lists also compare equal and would prove nothing.
 */
#include "services/ai/materials/material_xml_text.h"
#include "services/ai/materials/pdf_text_scanner.h"
#include "services/ai/materials/utf8_chunk_decoder.h"
#include "services/ai/materials/xml_element_contents.h"
#include "services/ai/materials/xml_text_stripper.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

using material_text::forEachElementContent;
using material_text::pdfParenthesisedStrings;
using material_text::pdfShownStrings;
using material_text::stripXml;

// Gathers what the callback receives into a list that can be compared in one go. Each view is
// copied with toString(), so the list does not depend on how long the scanner's views stay valid.
QStringList contentsOf(const QString& xml, const QString& open, const QString& close) {
  QStringList found;
  forEachElementContent(xml, open, close, [&](QStringView content) { found.append(content.toString()); });
  return found;
}

// Flattens each reported cell to one string so that the flag and the value are checked together: a
// shared-string cell with value 4 becomes "s:4", a plain one keeps its bare value. An empty plain
// value becomes an empty string, which compares equal to QString().
QStringList cellValuesOf(const QString& xml) {
  QStringList found;
  material_text::forEachCellValue(xml, [&](const material_text::CellValue& cell) {
    found.append((cell.sharedString ? QStringLiteral("s:") : QString()) + cell.value.toString());
  });
  return found;
}

// One input and its expected output. The label becomes part of the test name, so it must be unique
// in its suite and hold only characters that GoogleTest accepts there.
struct StripCase {
  const char* label;
  QString xml;
  QString expected;
};

class StripXml : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripXml, GivesPlainText) { EXPECT_EQ(stripXml(GetParam().xml), GetParam().expected); }

// The cases fix the order of the steps. In "<a</w:p>b>c" the paragraph end turns into a line break
// first, leaving "<a\nb>c", and the tag removal then takes everything up to ">". In
// BlankLinesCollapseToo the text is "a\n \n\t\nb" after the first step; the blanks before each
// break go, three breaks stand together, and they shrink to two. Swapping those last steps would
// leave all three breaks.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripXml,
    ::testing::Values(
        StripCase{"ParagraphEndsBreakLines", QStringLiteral("<w:p>a</w:p><w:p>b</w:p>"), QStringLiteral("a\nb")},
        StripCase{"TagsSpanLines", QStringLiteral("x<w:t\n xml:space=\"preserve\">y"), QStringLiteral("xy")},
        StripCase{"EmptyAngleBracketsAreNoTag", QStringLiteral("a <> b"), QStringLiteral("a <> b")},
        StripCase{"UnclosedTagStays", QStringLiteral("a < b"), QStringLiteral("a < b")},
        StripCase{"ParagraphEndInsideATagBecomesPartOfIt", QStringLiteral("<a</w:p>b>c"), QStringLiteral("c")},
        StripCase{"FiveReferences", QStringLiteral("&lt;&gt;&quot;&#39;&amp;"), QStringLiteral("<>\"'&")},
        StripCase{"DecodedOnce", QStringLiteral("&amp;lt; &amp;amp;"), QStringLiteral("&lt; &amp;")},
        StripCase{"OtherReferencesStay", QStringLiteral("&nbsp;&#65;&#x41;&"), QStringLiteral("&nbsp;&#65;&#x41;&")},
        StripCase{"BlanksBeforeLineBreakGo", QStringLiteral("a \t</w:p>b  c"), QStringLiteral("a\nb  c")},
        StripCase{"ManyLineBreaksBecomeTwo", QStringLiteral("a\n\n\n\nb\n\nc"), QStringLiteral("a\n\nb\n\nc")},
        StripCase{"BlankLinesCollapseToo", QStringLiteral("a</w:p> </w:p>\t</w:p>b"), QStringLiteral("a\n\nb")},
        StripCase{"TrimsWhiteSpaceAndByteOrderMark", QStringLiteral("\uFEFF \n x \u3000"), QStringLiteral("x")}),
    [](const auto& info) { return std::string(info.param.label); });

// An element runs from the opening prefix through the next ">" and then to the nearest closing
// tag. Nothing checks that the name ends after the prefix, and line breaks are allowed in the
// content.
TEST(ElementContent, FollowsTheLazyMatchingRule) {
  EXPECT_EQ(contentsOf(QStringLiteral("<a:t>x</a:t><a:t xml:space=\"p\">y\nz</a:t>"), QStringLiteral("<a:t"),
                       QStringLiteral("</a:t>")),
            (QStringList{QStringLiteral("x"), QStringLiteral("y\nz")}));
  // "<a:tbl>" starts with "<a:t" too: its element runs to the next "</a:t>".
  EXPECT_EQ(contentsOf(QStringLiteral("<a:tbl><a:t>x</a:t>"), QStringLiteral("<a:t"), QStringLiteral("</a:t>")),
            QStringList{QStringLiteral("<a:t>x")});
  // "<si/>" also counts as an opening here, but neither it nor the later "<si>" has a closing tag
  // after it, so the first element alone is reported.
  EXPECT_EQ(contentsOf(QStringLiteral("<si><t>a</t></si><si/><si>b"), QStringLiteral("<si"), QStringLiteral("</si>")),
            QStringList{QStringLiteral("<t>a</t>")});
}

// Self-closing cells give no entry and do not swallow the next cell: "5" keeps the shared flag of
// its own start tag, which also shows that line breaks and blanks around "=" are accepted. The
// value "a\nb" is passed over because it spans lines, so "ok" is taken instead. An empty value
// still yields an entry, while "<cols>", "<col>" and "<cx>" are not cells.
TEST(CellValues, TakeTheFirstOneLineValueOfEveryCell) {
  EXPECT_EQ(cellValuesOf(QStringLiteral(
                "<cols><col min=\"1\"/></cols><c r=\"A1\" t=\"s\"><v>4</v></c><c/><c r=\"B1\"/>"
                "<c\nt = \"s\"\n><v>5</v></c><c t=\"str\"><v>a\nb</v><v>ok</v></c><c><v></v></c><cx><v>no</v></cx>")),
            (QStringList{QStringLiteral("s:4"), QStringLiteral("s:5"), QStringLiteral("ok"), QString()}));
}

// A name without digits after "slide" gives 0, and a number too large for qint64 is held at the
// maximum instead of wrapping round.
TEST(SlideNumber, ReadsTheFirstSlideFileName) {
  EXPECT_EQ(material_text::slideNumber(u"ppt/slides/slide12.xml"), 12);
  EXPECT_EQ(material_text::slideNumber(u"ppt/slides/slideA.xml"), 0);
  EXPECT_EQ(material_text::slideNumber(u"ppt/slides/slide99999999999999999999999.xml"),
            std::numeric_limits<qint64>::max());
}

// One input with the results of two independent scans: `parenthesised` lists strings found
// anywhere, `shown` those inside a text object that are followed by Tj.
struct PdfCase {
  const char* label;
  QByteArray bytes;
  QStringList parenthesised;
  QStringList shown;
};

class PdfScan : public ::testing::TestWithParam<PdfCase> {};

TEST_P(PdfScan, FindsTheStrings) {
  EXPECT_EQ(pdfParenthesisedStrings(GetParam().bytes), GetParam().parenthesised);
  EXPECT_EQ(pdfShownStrings(GetParam().bytes), GetParam().shown);
}

// The passes differ in more than place. The first needs at least two units, an escape pair
// counting as one, plus a letter or digit, and it resolves escapes. The second accepts one unit,
// leaves escapes as written and drops strings of blanks alone. So "( a )" keeps its blanks in
// both, "(b)" is found by the second pass only, and "(  )" by neither. A backslash before a line
// break forms no unit, which is why "(ab\\\ncd)" matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PdfScan,
    ::testing::Values(
        PdfCase{"OneUnitIsTooShortForTheFirstPass", "BT (x) Tj ET", {}, {QStringLiteral("x")}},
        PdfCase{"EscapesResolvedInTheFirstPassOnly", "BT\n(a\\)b\\\\) Tj\nET",
                {QStringLiteral("a)b\\")}, {QStringLiteral("a\\)b\\\\")}},
        // The replacements run one after another over the whole string: "\\n" (an escaped backslash
        // before n) is taken by the first one.
        PdfCase{"ReplacementsRunInOrder", "(a\\\\nb\\tc\\rd)", {QStringLiteral("a\\\nb\tcd")}, {}},
        PdfCase{"NeedsALetterOrDigit", "(--) (12)", {QStringLiteral("12")}, {}},
        PdfCase{"BackslashBeforeLineBreakEndsTheString", "(ab\\\ncd)", {}, {}},
        PdfCase{"TextObjectNeedsWhiteSpaceAfterBT", "BTX (ab) Tj ET", {QStringLiteral("ab")}, {}},
        PdfCase{"ShownStringsKeepTheirBlanks", "BT ( a ) Tj (  ) Tj (b)Tj ET", {QStringLiteral(" a ")},
                {QStringLiteral(" a "), QStringLiteral("b")}},
        PdfCase{"ArraysAreNotShownByTj", "BT [(Hel) -20 (lo)] TJ ET", {QStringLiteral("Hel"), QStringLiteral("lo")}, {}},
        PdfCase{"ShownStringMustEndBeforeET", "BT (ab) ET Tj", {QStringLiteral("ab")}, {}},
        PdfCase{"LatinOneBytesAreCharacters", "BT (caf\xE9) Tj ET", {QStringLiteral("café")}, {QStringLiteral("café")}}),
    [](const auto& info) { return std::string(info.param.label); });

// Here `text` is the final joined result, with one found string per line; it is empty when nothing
// readable remains.
struct FilteredStreamCase {
  const char* label;
  QByteArray bytes;
  QString text;
};

class FilteredStreams : public ::testing::TestWithParam<FilteredStreamCase> {};

TEST_P(FilteredStreams, AreSkippedAndTheRestIsScanned) {
  EXPECT_EQ(material_text::pdfHeuristicText(GetParam().bytes), GetParam().text);
}

// Bytes that a compressed stream may hold: strings, a text object and control characters.
const QByteArray kNoise = QByteArray("x\x01\x02(Zq9\x1b\x7f)\x03 BT (k8) Tj ET \x00\x04(ab\x05)", 33);

// The noise holds readable strings such as "k8", so a stream that was wrongly scanned would show
// up in the result. Its length is given explicitly because it contains a zero byte, at which a
// plain literal would end. "Plain text" is expected twice, since both passes find it and their
// results are joined without removing duplicates. Without an "endstream" the cut reaches the end
// of the input, so "(After)" is lost as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilteredStreams,
    ::testing::Values(
        FilteredStreamCase{"FilteredContentGoesTheInformationStays",
                           "1 0 obj << /Length 33 /Filter /FlateDecode >>\nstream\n" + kNoise +
                               "\nendstream\nendobj\n2 0 obj << /Title (Week 1) >> endobj",
                           QStringLiteral("Week 1")},
        FilteredStreamCase{"LineEndOfTwoBytesAndFilterArray",
                           "1 0 obj\r\n<</Filter[/ASCII85Decode /FlateDecode]/Length 33>>stream\r\n" + kNoise +
                               "endstream\r\nendobj (Kept)",
                           QStringLiteral("Kept")},
        FilteredStreamCase{"NestedDictionaryStillNamesTheFilter",
                           "7 0 obj << /DecodeParms << /Columns 5 >> /Filter /LZWDecode >>\nstream\n" + kNoise +
                               "\nendstream endobj",
                           QString()},
        FilteredStreamCase{"UnfilteredStreamIsRead",
                           "1 0 obj << /Length 20 >>\nstream\nBT (Plain text) Tj ET\nendstream endobj",
                           QStringLiteral("Plain text\nPlain text")},
        FilteredStreamCase{"LongerNameIsNoFilter",
                           "1 0 obj << /FilterNote (no) >>\nstream\n(Read me)\nendstream endobj",
                           QStringLiteral("no\nRead me")},
        // The filter of one object does not reach the stream of the next.
        FilteredStreamCase{"DictionaryStartsAtItsObject",
                           "1 0 obj << /Filter /FlateDecode /Length 0 >> endobj\n"
                           "2 0 obj << /Length 9 >>\nstream\n(Read me)\nendstream endobj",
                           QStringLiteral("Read me")},
        FilteredStreamCase{"FilteredStreamWithoutEndTakesTheRest",
                           "(Before) 3 0 obj << /Filter /FlateDecode >>\nstream\n" + kNoise + "(After)",
                           QStringLiteral("Before")},
        FilteredStreamCase{"KeywordNeedsALineEnd",
                           "1 0 obj << /Filter /FlateDecode >> stream (Read me) endstream",
                           QStringLiteral("Read me")},
        // No string spans a cut: the "(" before the stream and the ")" after it do not meet.
        FilteredStreamCase{"NoMatchSpansAStream",
                           "(open 1 0 obj << /Filter /X >>\nstream\n" + kNoise + "\nendstream close) (Last)",
                           QStringLiteral("Last")}),
    [](const auto& info) { return std::string(info.param.label); });

// Inputs on which a backtracking engine overflows its stack or gives up, and on which a scan that
// restarts at every candidate would take quadratic time.
TEST(LongInputs, ScanLinearly) {
  const QByteArray longString = "(" + QByteArray(60000, 'a') + ")";
  EXPECT_EQ(pdfParenthesisedStrings(longString), QStringList{QString(60000, u'a')});
  EXPECT_EQ(pdfShownStrings("BT " + longString + " Tj ET"), QStringList{QString(60000, u'a')});

  // Each input below offers a candidate at nearly every position and lets almost all of them fail.
  const int n = 400000;
  EXPECT_TRUE(pdfParenthesisedStrings(QByteArray(n, '(')).isEmpty());
  // The final ")" closes a string, but no Tj follows, so nothing is shown.
  EXPECT_TRUE(pdfShownStrings("BT " + QByteArray(n, '(') + ") ET").isEmpty());
  // The backslash before the line break cannot be part of a string, so all the open candidates
  // fail at the very end.
  EXPECT_TRUE(pdfParenthesisedStrings(QByteArray(n, '(') + "\\\n").isEmpty());
  // Only the last "B" can begin "BT ", and that text object never meets an "ET".
  EXPECT_TRUE(pdfShownStrings(QByteArray(n, 'B') + "T ").isEmpty());

  const QString opens = QString(n, u'<');
  EXPECT_EQ(stripXml(opens), opens);
  EXPECT_EQ(stripXml(QStringLiteral("a<") + QString(n, u'x') + QStringLiteral(">b")), QStringLiteral("ab"));
  // 80000 openings of five characters each, none of them ever closed.
  EXPECT_TRUE(contentsOf(QStringLiteral("<a:t>").repeated(n / 5), QStringLiteral("<a:t"), QStringLiteral("</a:t>"))
                  .isEmpty());
  // Each "<v>" but the last is followed by a line break, so its value is rejected and the search
  // must go on to the "1" at the end.
  EXPECT_EQ(cellValuesOf(QStringLiteral("<c>") + QStringLiteral("<v>\n").repeated(n / 4) + QStringLiteral("<v>1</v></c>")),
            QStringList{QStringLiteral("1")});
}

// Runs of stream keywords that stand in no filtered stream: each keyword's dictionary reaches back to
// the start (or to one "obj" keyword), so a search that looks back from every keyword passes over
// the whole file again for each of them. The search must pass over every byte a few times at most.
TEST(LongInputs, FilteredStreamSearchIsLinear) {
  // One mebibyte, so the eight-byte keyword is repeated 131072 times. Looking back to the start
  // from each of them would cost billions of byte visits, far over the limit checked below.
  const qsizetype size = 1024 * 1024;
  const struct {
    const char* label;
    QByteArray bytes;
  } cases[] = {
      {"keywords only", QByteArray(" stream\n").repeated(size / 8)},
      {"after one object", "1 0 obj" + QByteArray(" stream\n").repeated(size / 8)},
      {"names that are no filter", QByteArray(" /FilterX stream\n").repeated(size / 17)},
      {"an object before every keyword", QByteArray(" 1 0 obj << /Length 0 >>\nstream\n").repeated(size / 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    material_text::PdfScanWork work;
    const QList<QByteArrayView> parts = material_text::pdfUnfilteredParts(c.bytes, &work);
    // Nothing is filtered, so the input must come back as one part. This is an ASSERT because
    // front() on an empty list is undefined.
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts.front().size(), c.bytes.size());
    // The limit counts bytes visited, not time, so it gives the same verdict on slow and fast
    // machines.
    EXPECT_LE(work.bytesSearched, 4 * c.bytes.size());
  }
  // Filtered streams one after another are cut out, at the same cost.
  const QByteArray filtered = QByteArray("1 0 obj << /Filter /X >>\nstream\n(no)\nendstream endobj ").repeated(size / 52);
  material_text::PdfScanWork work;
  // Cutting n streams leaves n + 1 parts: the one before the first, those between neighbours and
  // the one after the last. The "(no)" strings lie inside the cut streams, so no text is left for
  // the check further down.
  EXPECT_EQ(material_text::pdfUnfilteredParts(filtered, &work).size(), size / 52 + 1);
  EXPECT_LE(work.bytesSearched, 4 * filtered.size());
  EXPECT_EQ(material_text::pdfHeuristicText(filtered), QString());
}

// The scanners against the patterns they stand for, run by PCRE2 on short random inputs (where
// backtracking is harmless). ECMAScript's "." and "\s" are spelled out, as PCRE2's differ.
constexpr auto kEcmaDotUnit = R"(\\[^\n\r\x{2028}\x{2029}])";
// Written with PCRE2 escapes so that the literal stays ASCII and can pass through QLatin1String
// into the patterns.
constexpr auto kEcmaSpace = R"([\t\n\x{0B}\f\r \x{A0}\x{FEFF}])";

// Joins between 0 and maxTokens tokens, both ends included, drawn with repetition. `tokens` must
// not be empty, or the range of `pick` would be invalid. The generator is passed by reference so
// that successive calls go on through its sequence.
QString randomTokens(std::mt19937& random, const QStringList& tokens, int maxTokens) {
  std::uniform_int_distribution<int> length(0, maxTokens);
  std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
  QString text;
  for (int i = length(random); i > 0; --i) text += tokens[pick(random)];
  return text;
}

TEST(PatternEquivalence, PdfScansMatchTheirPatterns) {
  // The class `[^\\)]` lets "(" and line breaks stand inside a string, so "((ab)" is one match
  // starting at the first "(".
  const QRegularExpression parenthesised(QStringLiteral(R"(\((?:%1|[^\\)]){2,}\))").arg(QLatin1String(kEcmaDotUnit)));
  // The lazy group ends a text object at the nearest "ET", even when that "ET" lies inside a
  // string.
  const QRegularExpression textObject(QStringLiteral("BT%1(.*?)ET").arg(QLatin1String(kEcmaSpace)),
                                      QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpression shown(QStringLiteral(R"(\((?:%1|[^\\)])+\)%2*Tj)")
                                     .arg(QLatin1String(kEcmaDotUnit), QLatin1String(kEcmaSpace)));
  const QRegularExpression letterOrDigit(QStringLiteral("[\\x{4e00}-\\x{9fff}A-Za-z0-9]"));
  // An invalid pattern would yield no matches and make the comparison below misleading.
  ASSERT_TRUE(parenthesised.isValid() && textObject.isValid() && shown.isValid());

  // Single characters rarely line up to a full match, so larger pieces such as "BT\n(a)Tj" are
  // mixed in, while the fragments produce near misses. All tokens stay within Latin-1.
  const QStringList pdfTokens{QStringLiteral("("),   QStringLiteral(")"),     QStringLiteral("\\"),
                              QStringLiteral("a"),   QStringLiteral(" "),     QStringLiteral("\n"),
                              QStringLiteral("\r"), QStringLiteral("\u00A0"), QStringLiteral("BT "),
                              QStringLiteral("BT"),  QStringLiteral("ET"),    QStringLiteral("Tj"),
                              QStringLiteral(") Tj"), QStringLiteral("(a"),   QStringLiteral("BT\n(a)Tj")};
  std::mt19937 random(11);
  int withFirst = 0;
  int withShown = 0;
  for (int round = 0; round < 10000; ++round) {
    const QString text = randomTokens(random, pdfTokens, 14);
    // Lossless for these tokens, so the patterns on `text` and the scanners on `bytes` see the
    // same units.
    const QByteArray bytes = text.toLatin1();

    QStringList expectedFirst;
    for (auto it = parenthesised.globalMatch(text); it.hasNext();) {
      QString s = it.next().captured(0);
      // Drops the outer parentheses before the escapes are resolved.
      s = s.mid(1, s.size() - 2);
      s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
      s.replace(QStringLiteral("\\r"), QString());
      s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
      s.replace(QStringLiteral("\\("), QStringLiteral("("));
      s.replace(QStringLiteral("\\)"), QStringLiteral(")"));
      s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
      if (s.contains(letterOrDigit)) expectedFirst.append(s);
    }
    QStringList expectedShown;
    for (auto objects = textObject.globalMatch(text); objects.hasNext();) {
      const QString group = objects.next().captured(1);
      for (auto strings = shown.globalMatch(group); strings.hasNext();) {
        QString s = strings.next().captured(0);
        // The "$" matters: in "(a\\)Tj)Tj" an escaped ")" followed by Tj also occurs inside the
        // string, and without the anchor the cut would start there. With it, "(a\\)Tj" remains,
        // and the next line takes off the "(".
        s.remove(QRegularExpression(QStringLiteral("\\)%1*Tj$").arg(QLatin1String(kEcmaSpace))));
        s.remove(0, 1);
        // Trimming serves the test for blanks alone; the string is appended with its blanks.
        if (!s.trimmed().isEmpty()) expectedShown.append(s);
      }
    }
    // The input is printed on failure, and ASSERT stops at the first differing round.
    ASSERT_EQ(pdfParenthesisedStrings(bytes), expectedFirst) << bytes.toStdString();
    ASSERT_EQ(pdfShownStrings(bytes), expectedShown) << bytes.toStdString();
    if (!expectedFirst.isEmpty()) ++withFirst;
    if (!expectedShown.isEmpty()) ++withShown;
  }
  EXPECT_GT(withFirst, 100);  // the random inputs do exercise matches
  EXPECT_GT(withShown, 100);
}

// stripXml step by step with the patterns themselves.
QString stripXmlByPatterns(QString text) {
  // At least one character is needed between the brackets, so "<>" remains text. A second "<" may
  // be part of a tag: "<<a>" is removed whole.
  static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
  static const QRegularExpression reference(QStringLiteral("&(lt|gt|quot|#39|amp);"));
  static const QRegularExpression blanksBeforeBreak(QStringLiteral("[ \\t]+\\n"));
  static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
  // Must come before the tag removal, which would otherwise delete the paragraph ends along with
  // the other tags and lose the line breaks.
  text.replace(QStringLiteral("</w:p>"), QStringLiteral("\n"));
  text.remove(tag);
  // References are decoded into a second string in one pass, so decoded output is never looked at
  // again: "&amp;lt;" becomes "&lt;" and stays that way. Since tags are already gone, a "<" that
  // comes from "&lt;" is not taken for one either.
  QString decoded;
  qsizetype last = 0;
  for (auto it = reference.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    decoded += QStringView(text).sliced(last, match.capturedStart() - last);
    const QString name = match.captured(1);
    // The pattern admits five names, so the last branch can only be "amp".
    decoded += name == u"lt" ? u"<" : name == u"gt" ? u">" : name == u"quot" ? u"\"" : name == u"#39" ? u"'" : u"&";
    last = match.capturedEnd();
  }
  // Copies the text after the last reference, or the whole text if there was none.
  decoded += QStringView(text).sliced(last);
  // Runs before the line breaks are limited, because blanks between breaks would keep them from
  // counting as one run.
  decoded.replace(blanksBeforeBreak, QStringLiteral("\n"));
  decoded.replace(manyBreaks, QStringLiteral("\n\n"));
  return decoded.trimmed();
}

TEST(PatternEquivalence, XmlScansMatchTheirPatterns) {
  // Several tokens are halves that become meaningful when they meet: "&" with "amp;", or "</w:p"
  // with ">". Others, such as "</w:p" with "p>", give a tag that only resembles a paragraph end.
  const QStringList tokens{QStringLiteral("<"),      QStringLiteral(">"),    QStringLiteral("a"),
                           QStringLiteral(" "),      QStringLiteral("\t"),   QStringLiteral("\n"),
                           QStringLiteral("</w:p>"), QStringLiteral("&"),    QStringLiteral("amp;"),
                           QStringLiteral("&lt;"),   QStringLiteral("<a:t"), QStringLiteral("</a:t>"),
                           QStringLiteral("</w:p"),  QStringLiteral("p>"),   QStringLiteral("&#39;")};
  // `[^>]*` accepts anything after the prefix, including a longer element name, and the lazy group
  // stops at the nearest closing tag.
  const QRegularExpression run(QStringLiteral("<a:t[^>]*>(.*?)</a:t>"), QRegularExpression::DotMatchesEverythingOption);
  std::mt19937 random(12);
  int withRuns = 0;
  for (int round = 0; round < 20000; ++round) {
    const QString text = randomTokens(random, tokens, 20);
    ASSERT_EQ(stripXml(text), stripXmlByPatterns(text)) << text.toStdString();

    QStringList expected;
    for (auto it = run.globalMatch(text); it.hasNext();) expected.append(it.next().captured(1));
    ASSERT_EQ(contentsOf(text, QStringLiteral("<a:t"), QStringLiteral("</a:t>")), expected) << text.toStdString();
    if (!expected.isEmpty()) ++withRuns;
  }
  EXPECT_GT(withRuns, 100);  // the random inputs do exercise matches
}

// Cuts `bytes` at random places: the chunks a reader gets from an inflater.
QList<QByteArrayView> randomChunks(std::mt19937& random, QByteArrayView bytes) {
  // The chunks are views into `bytes`, so the caller must keep that data alive and unchanged while
  // using them. Empty input gives no chunks.
  QList<QByteArrayView> chunks;
  qsizetype at = 0;
  while (at < bytes.size()) {
    // Takes one to seven bytes, cut down to what remains. As the length is never zero, the loop
    // always advances.
    const qsizetype length = std::min<qsizetype>(bytes.size() - at, 1 + random() % 7);
    chunks.append(bytes.sliced(at, length));
    at += length;
  }
  return chunks;
}

// The decoder carries an unfinished sequence from one call to the next, so one decoder must see
// all the chunks in order, and finish() comes last to deliver what is still pending.
QString decodedInChunks(const QList<QByteArrayView>& chunks) {
  Utf8ChunkDecoder decoder;
  QString text;
  for (const QByteArrayView chunk : chunks) text += decoder.decode(chunk);
  return text + decoder.finish();
}

// The streaming readers against the readers of the whole text, on random inputs cut at random places:
// every chunk boundary falls inside a multi-byte sequence, a tag, a reference or a run of blanks and
// line breaks somewhere in the rounds.
TEST(ChunkedReading, GivesWhatTheWholeTextGives) {
  // Besides XML pieces, the tokens hold complete multi-byte sequences, a byte order mark, and
  // bytes that are cut short or invalid on their own. Chunked decoding must therefore agree with
  // QString::fromUtf8 on malformed input too.
  const QList<QByteArray> tokens{"<",      ">",       "a",     " ",     "\t",     "\n",    "</w:p>", "&",
                                 "amp;",   "&lt;",    "<a:t",  "</a:t>", "</w:p", "p>",     "&#39;",  "&quot",
                                 "\xE8\xAE\x8A", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xE4\xB8", "\x80", "\xFF", "\xC3"};
  std::mt19937 random(13);
  int withRuns = 0;
  for (int round = 0; round < 20000; ++round) {
    QByteArray bytes;
    // The count, 0 to 23, is drawn once in the loop header; each pass then draws a token.
    for (int i = int(random() % 24); i > 0; --i) bytes += tokens[int(random() % tokens.size())];
    const QString whole = QString::fromUtf8(bytes);
    const QList<QByteArrayView> chunks = randomChunks(random, bytes);

    // Decoding is checked by itself first, so a failure further down points to the stripper or the
    // element reader.
    ASSERT_EQ(decodedInChunks(chunks), whole) << bytes.toHex().toStdString();

    // All readers keep state between chunks and are made anew each round, so nothing leaks from
    // one input into the next.
    Utf8ChunkDecoder decoder;
    XmlTextStripper stripper;
    QStringList runs;
    XmlElementContents elements(u"<a:t", u"</a:t>", [&](QStringView run) { runs.append(run.toString()); });
    for (const QByteArrayView chunk : chunks) {
      const QString text = decoder.decode(chunk);
      stripper.append(text);
      elements.append(text);
    }
    // The decoder's remainder is part of the text and has to reach both readers before the
    // stripper is finished; otherwise input that ends in an incomplete sequence would lose its
    // last characters.
    const QString rest = decoder.finish();
    stripper.append(rest);
    elements.append(rest);
    ASSERT_EQ(stripper.finish(), stripXml(whole)) << bytes.toHex().toStdString();
    const QStringList expectedRuns = contentsOf(whole, QStringLiteral("<a:t"), QStringLiteral("</a:t>"));
    // The element reader needs no closing call: an element still open at the end is not reported,
    // just as the pattern would not match it.
    ASSERT_EQ(runs, expectedRuns) << bytes.toHex().toStdString();
    if (!expectedRuns.isEmpty()) ++withRuns;
  }
  EXPECT_GT(withRuns, 100);  // the random inputs do exercise matches
}

// A "<" that no ">" follows holds the rest back until the end, where it and the rest turn out text.
TEST(ChunkedReading, UnclosedTagBecomesTextAtTheEnd) {
  // The cuts split "</w:p>" before its ">" and "&amp;" after "&am", and both must be joined again.
  // The pieces form "a<w:t>b</w:p>c < d &amp; </w:p>e". The last "<" is followed by a ">" in the
  // raw text, but that one belongs to a paragraph end and has become a line break by the time tags
  // are matched, so "< d" stays. The blank before that break is dropped.
  XmlTextStripper stripper;
  for (const QStringView chunk : {u"a<w:t>b</w:p", u">c < d &am", u"p; </w:p>e"}) stripper.append(chunk);
  EXPECT_EQ(stripper.finish(), QStringLiteral("ab\nc < d &\ne"));
}

}  // namespace
