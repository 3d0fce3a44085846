/*
 * Pulls text and numbers out of Office XML by scanning for tags rather than parsing a tree.
 * forEachCellValue walks a sheet's cells and hands over each one's value together with whether it
 * is typed as a shared string; the caller then turns such a value into a list index with
 * parseDecimalIndex. slideNumber gives slide entries their sort key. Malformed input yields no
 * value, or 0 for a slide, instead of an exception.
 */
#include "services/ai/materials/material_xml_text.h"

#include "core/text_trim.h"
#include "services/ai/materials/xml_text_stripper.h"

#include <limits>

namespace material_text {

namespace {

// ECMAScript's line terminators: what "." never matches.
bool isLineTerminator(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

qsizetype nextLineTerminator(QStringView text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    if (isLineTerminator(text[i])) return i;
  }
  return text.size();
}

bool isXmlSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

}  // namespace

QString stripXml(QStringView xml) {
  XmlTextStripper stripper;
  stripper.append(xml);
  return stripper.finish();
}

namespace {

// Whether a cell's start tag ("<c" up to, not including, ">") has the attribute t with the value "s".
bool hasSharedStringType(QStringView tag) {
  qsizetype i = 2;  // after "<c"
  const qsizetype n = tag.size();
  while (i < n) {
    while (i < n && (isXmlSpace(tag[i]) || tag[i] == u'/')) ++i;
    const qsizetype nameStart = i;
    while (i < n && !isXmlSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'/') ++i;
    const QStringView name = tag.sliced(nameStart, i - nameStart);
    while (i < n && isXmlSpace(tag[i])) ++i;
    if (i >= n || tag[i] != u'=') {
      if (name.isEmpty()) ++i;  // a stray character: step over it
      continue;
    }
    ++i;
    while (i < n && isXmlSpace(tag[i])) ++i;
    QStringView value;
    if (i < n && (tag[i] == u'"' || tag[i] == u'\'')) {
      const QChar quote = tag[i];
      const qsizetype valueStart = i + 1;
      qsizetype end = tag.indexOf(quote, valueStart);
      // An unclosed quote takes the rest of the tag, and i then passes n, which ends the loop.
      if (end < 0) end = n;
      value = tag.sliced(valueStart, end - valueStart);
      i = end + 1;
    } else {
      const qsizetype valueStart = i;
      while (i < n && !isXmlSpace(tag[i])) ++i;
      value = tag.sliced(valueStart, i - valueStart);
    }
    if (name == u"t" && value == u"s") return true;
  }
  return false;
}

// The content of the first "<v>…</v>" in a cell's content whose content holds no line break.
std::optional<QStringView> firstOneLineValue(QStringView content) {
  qsizetype close = -1;
  qsizetype lineBreak = -1;
  qsizetype open = content.indexOf(u"<v>");
  while (open >= 0) {
    const qsizetype start = open + 3;
    // close and lineBreak are searched again only once they fall behind start, so many unclosed
    // "<v>" do not rescan the same text. For "<v>1\n<v>2</v>" the break at 4 comes before the
    // close at 9; the second "<v>" starts its content at 8, keeps that close and gives "2".
    if (close < start) {
      close = content.indexOf(u"</v>", start);
      if (close < 0) return std::nullopt;
    }
    if (lineBreak < start) lineBreak = nextLineTerminator(content, start);
    if (lineBreak >= close) return content.sliced(start, close - start);
    // Every "<v>" before that line break meets it before "</v>": look after it.
    open = content.indexOf(u"<v>", lineBreak + 1);
  }
  return std::nullopt;
}

}  // namespace

void forEachCellValue(QStringView sheetXml, const std::function<void(const CellValue&)>& onCell) {
  const qsizetype n = sheetXml.size();
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = sheetXml.indexOf(u"<c", pos);
    if (open < 0 || open + 2 >= n) return;
    const QChar next = sheetXml[open + 2];
    // Skips longer names that begin the same way, such as "<cols" or "<col".
    if (!isXmlSpace(next) && next != u'>' && next != u'/') {
      pos = open + 2;
      continue;
    }
    const qsizetype tagEnd = sheetXml.indexOf(u'>', open + 2);
    if (tagEnd < 0) return;
    // Without this step the search for "</c>" would run into the next cell and take that cell's
    // value as this one's.
    if (sheetXml[tagEnd - 1] == u'/') {  // <c …/>: no value
      pos = tagEnd + 1;
      continue;
    }
    const qsizetype contentStart = tagEnd + 1;
    const qsizetype close = sheetXml.indexOf(u"</c>", contentStart);
    // A cell that is never closed runs to the end of the sheet and is the last one read.
    const qsizetype contentEnd = close < 0 ? n : close;
    const auto value = firstOneLineValue(sheetXml.sliced(contentStart, contentEnd - contentStart));
    if (value) {
      onCell(CellValue{*value, hasSharedStringType(sheetXml.sliced(open, tagEnd - open))});
    }
    if (close < 0) return;
    pos = close + 4;
  }
}

std::optional<qint64> parseDecimalIndex(QStringView text) {
  const QStringView trimmed = trimmedView(text);
  if (trimmed.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (trimmed[0] == u'+' || trimmed[0] == u'-') {
    negative = trimmed[0] == u'-';
    i = 1;
  }
  if (i >= trimmed.size()) return std::nullopt;
  qint64 value = 0;
  for (; i < trimmed.size(); ++i) {
    const char16_t c = trimmed[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    // Stops before the multiplication can overflow: value * 10 + 9 must still fit, so an overlong
    // number gives no index.
    if (value > (std::numeric_limits<qint64>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

// Takes the digits that stand between "slide" and ".xml". In "ppt/slides/slide12.xml" the first
// match, in "slides", has no digits after it, so the search moves on and finds 12. A name without
// such digits gives 0.
qint64 slideNumber(QStringView entryName) {
  qsizetype pos = 0;
  while (true) {
    const qsizetype at = entryName.indexOf(u"slide", pos);
    if (at < 0) return 0;
    qsizetype i = at + 5;
    qint64 number = 0;
    const qsizetype digitsStart = i;
    while (i < entryName.size() && entryName[i] >= u'0' && entryName[i] <= u'9') {
      // Sticks at the largest value instead of overflowing, so a huge number still sorts last.
      number = number > (std::numeric_limits<qint64>::max() - 9) / 10
                   ? std::numeric_limits<qint64>::max()
                   : number * 10 + (entryName[i].unicode() - u'0');
      ++i;
    }
    if (i > digitsStart && entryName.sliced(i).startsWith(u".xml")) return number;
    pos = at + 1;
  }
}

}  // namespace material_text
