#include "services/ai/materials/pdf_text_scanner.h"

#include "core/text_trim.h"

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

// Where the dictionary of a stream whose keyword is at `keyword` begins: after the last "obj" keyword
// (after white space, so not "endobj") at or after `floor`; `floor` when there is none.
qsizetype dictionaryStart(QByteArrayView bytes, qsizetype floor, qsizetype keyword) {
  qsizetype at = keyword;
  while (at > floor) {
    at = bytes.sliced(floor, at - floor).lastIndexOf("obj");
    if (at < 0) return floor;
    at += floor;
    if (at > floor && isPdfWhiteSpace(bytes[at - 1])) return at + 3;
  }
  return floor;
}

// Whether a dictionary holds the name /Filter (and not a longer name that begins with it).
bool namesFilter(QByteArrayView dictionary) {
  for (qsizetype at = dictionary.indexOf("/Filter"); at >= 0; at = dictionary.indexOf("/Filter", at + 7)) {
    const qsizetype after = at + 7;
    if (after >= dictionary.size() || isPdfWhiteSpace(dictionary[after]) || isPdfDelimiter(dictionary[after])) {
      return true;
    }
  }
  return false;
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

}  // namespace

QStringList pdfParenthesisedStrings(QByteArrayView bytes) {
  QStringList kept;
  const char* data = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype pos = 0;
  while (true) {
    const qsizetype open = bytes.indexOf('(', pos);
    if (open < 0) break;
    const UnitRun run = scanUnits(data, open + 1, n);
    if (run.closed && run.units >= 2) {
      QString text = unescape(QString::fromLatin1(data + open + 1, run.stop - open - 1));
      if (hasLetterOrDigit(text)) kept.append(std::move(text));
    }
    if (run.stop >= n) break;
    pos = run.stop + 1;
  }
  return kept;
}

QStringList pdfShownStrings(QByteArrayView bytes) {
  QStringList kept;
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
          if (!trimmedView(text).isEmpty()) kept.append(std::move(text));
          at = k + 2;
          continue;
        }
      }
      if (run.stop >= groupEnd) break;
      at = run.stop + 1;
    }
    pos = groupEnd + 2;
  }
  return kept;
}

QList<QByteArrayView> pdfUnfilteredParts(QByteArrayView bytes) {
  QList<QByteArrayView> parts;
  const char* data = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype partStart = 0;
  qsizetype pos = 0;
  while (true) {
    const qsizetype keyword = bytes.indexOf("stream", pos);
    if (keyword < 0) break;
    pos = keyword + 6;
    // "endstream", or "stream" inside a longer word.
    if (keyword > 0 && !isPdfWhiteSpace(data[keyword - 1]) && data[keyword - 1] != '>') continue;
    qsizetype contentStart = keyword + 6;
    if (contentStart < n && data[contentStart] == '\r') ++contentStart;
    if (contentStart < n && data[contentStart] == '\n') ++contentStart;
    if (contentStart == keyword + 6) continue;  // no line end: not the keyword
    const qsizetype dictionary = dictionaryStart(bytes, partStart, keyword);
    if (!namesFilter(bytes.sliced(dictionary, keyword - dictionary))) continue;
    parts.append(bytes.sliced(partStart, contentStart - partStart));
    const qsizetype end = bytes.indexOf("endstream", contentStart);
    if (end < 0) return parts;  // the rest of the file is the stream's
    partStart = end;
    pos = end + 9;
  }
  parts.append(bytes.sliced(partStart));
  return parts;
}

QString pdfHeuristicText(QByteArrayView bytes) {
  const QList<QByteArrayView> unfiltered = pdfUnfilteredParts(bytes);
  QStringList parts;
  for (const QByteArrayView part : unfiltered) parts.append(pdfParenthesisedStrings(part));
  for (const QByteArrayView part : unfiltered) parts.append(pdfShownStrings(part));
  return parts.join(u'\n');
}

}  // namespace material_text
