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

QString pdfHeuristicText(QByteArrayView bytes) {
  QStringList parts = pdfParenthesisedStrings(bytes);
  parts.append(pdfShownStrings(bytes));
  return parts.join(u'\n');
}

}  // namespace material_text
