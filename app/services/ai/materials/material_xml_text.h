#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Text out of OOXML parts. Every scanner here walks its input once from left to right (linear time,
// constant stack), and reproduces exactly what the corresponding lazy regular expression would match;
// backtracking engines either overflow the stack or give up on the long parts real documents have.
namespace material_text {

// The plain text of an XML part: every "</w:p>" becomes a line break, every tag ("<" then one or more
// characters other than ">" then ">") goes, the references &lt; &gt; &quot; &#39; &amp; are decoded
// once (no other reference is), blanks and tabs before a line break go, three or more line breaks
// become two, and the result is trimmed.
QString stripXml(QStringView xml);

// Calls `onContent` with the content of every element that starts with `openPrefix` (the rest of its
// start tag up to the next ">" is skipped) and ends at the next `closeTag`, in document order and
// without overlap; line breaks count as ordinary characters. "<a:t" also starts "<a:tbl>": such a start
// tag is taken like any other, as the matching rule requires.
template <typename Callback>
void forEachElementContent(QStringView xml, QStringView openPrefix, QStringView closeTag,
                           Callback&& onContent) {
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = xml.indexOf(openPrefix, pos);
    if (open < 0) return;
    const qsizetype tagEnd = xml.indexOf(u'>', open + openPrefix.size());
    if (tagEnd < 0) return;  // no later start tag can end either
    const qsizetype close = xml.indexOf(closeTag, tagEnd + 1);
    if (close < 0) return;  // no later element can close either
    onContent(xml.sliced(tagEnd + 1, close - tagEnd - 1));
    pos = close + closeTag.size();
  }
}

// One cell value of a worksheet: the text of the cell's first one-line <v> element, as stored, and
// whether the cell's start tag carries t="s" (a shared-string index).
struct CellValue {
  QStringView value;
  bool sharedString = false;
};

// Calls `onCell` for every cell element of a worksheet, in document order, that has a value. A cell
// element starts with "<c" followed by white space, ">" or "/" (so <col> and <cols> are not cells); a
// self-closing cell has no value; the value is the content of the first "<v>…</v>" inside the cell
// that does not span a line break.
void forEachCellValue(QStringView sheetXml, const std::function<void(const CellValue&)>& onCell);

// The decimal integer a shared-string cell names (optional sign, digits); none when it is not one.
std::optional<qint64> parseDecimalIndex(QStringView text);

// The slide number of a presentation entry name: the digits of the first "slide<digits>.xml" in it,
// 0 when there is none. Absurdly long digit runs saturate instead of overflowing.
qint64 slideNumber(QStringView entryName);

}  // namespace material_text
