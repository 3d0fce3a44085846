#include "services/ai/materials/pdf_text_scanner.h"

#include "core/text_trim.h"
#include "services/ai/materials/budgeted_text.h"

namespace material_text {

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// ECMAScript's \s restricted to what one Latin-1 byte can be.
bool isSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0;
}

struct UnitRun {
  qsizetype stop;   // where the run of units ended
  qsizetype units;  // how many units it held
  bool closed;      // whether it ended at ")"
};

// Consumes units from `from` up to `end`. The run stops at ")" (closed), at a backslash that starts no
// unit (before a line break or at the end), or at the end.
//
// Why one scan per candidate suffices: a later "(" inside a failed run is either a unit of its own or
// the second byte of "\(", so a run started there falls into step with this one right after that "("
// and stops at the same place for the same reason. Every candidate start up to `stop` therefore fails
// (or, for a match, lies inside it), and the next candidate is after `stop`.
UnitRun scanUnits(const char* data, qsizetype from, qsizetype end) {
  qsizetype i = from;
  qsizetype units = 0;
  while (i < end) {
    const char c = data[i];
    if (c == ')') return {i, units, true};
    if (c == '\\') {
      if (i + 1 < end && !isLineBreak(data[i + 1])) {
        i += 2;
        ++units;
        continue;
      }
      return {i, units, false};
    }
    ++i;
    ++units;
  }
  return {end, units, false};
}

bool hasLetterOrDigit(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
        (u >= 0x4E00 && u <= 0x9FFF)) {
      return true;
    }
  }
  return false;
}

// PDF's white-space characters.
bool isPdfWhiteSpace(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isPdfDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// A search that adds the bytes it passes over to a count of work.
class CountedSearch {
 public:
  CountedSearch(QByteArrayView bytes, PdfScanWork* work) : bytes_(bytes), work_(work) {}

  // The first `needle` that lies wholly within [from, to); -1 when there is none.
  qsizetype find(QByteArrayView needle, qsizetype from, qsizetype to) {
    if (to - from < needle.size()) return -1;
    const qsizetype at = bytes_.sliced(from, to - from).indexOf(needle);
    if (work_ != nullptr) work_->bytesSearched += at < 0 ? to - from : at + needle.size();
    return at < 0 ? -1 : from + at;
  }
  qsizetype find(QByteArrayView needle, qsizetype from) { return find(needle, from, bytes_.size()); }

 private:
  QByteArrayView bytes_;
  PdfScanWork* work_;
};

// Calls `onPart` with every stretch outside the filtered streams, in order, until it returns false. One
// pass: the "obj" keywords and the /Filter names are looked for by cursors that only move forward, so a
// byte is passed over a bounded number of times however many stream keywords follow one another.
template <typename OnPart>
void forEachUnfilteredPart(QByteArrayView bytes, PdfScanWork* work, OnPart&& onPart) {
  CountedSearch search(bytes, work);
  const char* data = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype partStart = 0;
  qsizetype pos = 0;
  // Within the current part: how far the "obj" keywords and the /Filter names before the last stream
  // keyword have been looked for, where the dictionary of a stream there would begin (after the last
  // "obj" keyword that follows white space, or the part's start), and the last /Filter name so far that
  // is a whole name (white space or a delimiter after it; -1 when none).
  qsizetype objFrom = 0;
  qsizetype filterFrom = 0;
  qsizetype dictionary = 0;
  qsizetype lastFilter = -1;
  while (true) {
    const qsizetype keyword = search.find("stream", pos);
    if (keyword < 0) break;
    pos = keyword + 6;
    // "endstream", or "stream" inside a longer word.
    if (keyword > 0 && !isPdfWhiteSpace(data[keyword - 1]) && data[keyword - 1] != '>') continue;
    qsizetype contentStart = keyword + 6;
    if (contentStart < n && data[contentStart] == '\r') ++contentStart;
    if (contentStart < n && data[contentStart] == '\n') ++contentStart;
    if (contentStart == keyword + 6) continue;  // no line end: not the keyword

    for (qsizetype at = search.find("obj", objFrom, keyword); at >= 0; at = search.find("obj", objFrom, keyword)) {
      if (at > partStart && isPdfWhiteSpace(data[at - 1])) dictionary = at + 3;
      objFrom = at + 1;
    }
    // A /Filter name ends before the keyword: the keyword follows white space or ">", a name's end
    // never does.
    for (qsizetype at = search.find("/Filter", filterFrom, keyword); at >= 0;
         at = search.find("/Filter", filterFrom, keyword)) {
      if (isPdfWhiteSpace(data[at + 7]) || isPdfDelimiter(data[at + 7])) lastFilter = at;
      filterFrom = at + 7;
    }
    // Neither word can begin before the keyword and run into it ("stream" starts with none of their
    // ends), so the next searches start at the keyword.
    objFrom = filterFrom = keyword;
    if (lastFilter < dictionary) continue;

    if (!onPart(bytes.sliced(partStart, contentStart - partStart))) return;
    const qsizetype end = search.find("endstream", contentStart);
    if (end < 0) return;  // the rest of the file is the stream's
    partStart = end;
    pos = end + 9;
    objFrom = filterFrom = dictionary = partStart;
    lastFilter = -1;
  }
  onPart(bytes.sliced(partStart));
}

QString unescape(QString text) {
  if (!text.contains(u'\\')) return text;  // nothing to replace: spare six passes
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  text.replace(QStringLiteral("\\r"), QString());
  text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
  text.replace(QStringLiteral("\\("), QStringLiteral("("));
  text.replace(QStringLiteral("\\)"), QStringLiteral(")"));
  text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  return text;
}

// Calls `onString` with every parenthesised string kept by the first scan, in order, until it returns
// false; false when it was stopped.
template <typename OnString>
bool forEachParenthesisedString(QByteArrayView bytes, OnString&& onString) {
  const char* data = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = bytes.indexOf('(', pos);
    if (open < 0) break;
    const UnitRun run = scanUnits(data, open + 1, n);
    if (run.closed && run.units >= 2) {
      QString text = unescape(QString::fromLatin1(data + open + 1, run.stop - open - 1));
      if (hasLetterOrDigit(text) && !onString(std::move(text))) return false;
    }
    if (run.stop >= n) break;
    pos = run.stop + 1;
  }
  return true;
}

// The same for the strings shown by Tj.
template <typename OnString>
bool forEachShownString(QByteArrayView bytes, OnString&& onString) {
  const char* data = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype pos = 0;
  while (true) {
    const qsizetype begin = bytes.indexOf("BT", pos);
    if (begin < 0) break;
    if (begin + 2 >= n || !isSpace(data[begin + 2])) {
      pos = begin + 1;
      continue;
    }
    const qsizetype groupStart = begin + 3;
    const qsizetype groupEnd = bytes.indexOf("ET", groupStart);
    if (groupEnd < 0) break;  // no later text object can end either

    const QByteArrayView group = bytes.sliced(0, groupEnd);
    qsizetype at = groupStart;
    while (true) {
      const qsizetype open = group.indexOf('(', at);
      if (open < 0) break;
      const UnitRun run = scanUnits(data, open + 1, groupEnd);
      if (run.closed && run.units >= 1) {
        qsizetype k = run.stop + 1;
        while (k < groupEnd && isSpace(data[k])) ++k;
        if (k + 1 < groupEnd && data[k] == 'T' && data[k + 1] == 'j') {
          QString text = QString::fromLatin1(data + open + 1, run.stop - open - 1);
          if (!trimmedView(text).isEmpty() && !onString(std::move(text))) return false;
          at = k + 2;
          continue;
        }
      }
      if (run.stop >= groupEnd) break;
      at = run.stop + 1;
    }
    pos = groupEnd + 2;
  }
  return true;
}

}  // namespace

QStringList pdfParenthesisedStrings(QByteArrayView bytes) {
  QStringList kept;
  forEachParenthesisedString(bytes, [&](QString text) {
    kept.append(std::move(text));
    return true;
  });
  return kept;
}

QStringList pdfShownStrings(QByteArrayView bytes) {
  QStringList kept;
  forEachShownString(bytes, [&](QString text) {
    kept.append(std::move(text));
    return true;
  });
  return kept;
}

QList<QByteArrayView> pdfUnfilteredParts(QByteArrayView bytes, PdfScanWork* work) {
  QList<QByteArrayView> parts;
  forEachUnfilteredPart(bytes, work, [&](QByteArrayView part) {
    parts.append(part);
    return true;
  });
  return parts;
}

QString pdfHeuristicText(QByteArrayView bytes, qsizetype wanted) {
  // The stretches are found again for the second scan rather than kept: a file of many small filtered
  // streams has millions of them.
  BudgetedText text(wanted);
  bool first = true;
  const auto add = [&](const QString& string) {
    if (!first) text.append(u"\n");
    first = false;
    text.append(string);
    return !text.full();
  };
  bool more = true;
  forEachUnfilteredPart(bytes, nullptr, [&](QByteArrayView part) { return more = forEachParenthesisedString(part, add); });
  if (more) forEachUnfilteredPart(bytes, nullptr, [&](QByteArrayView part) { return forEachShownString(part, add); });
  return text.take();
}

}  // namespace material_text
