/*
 * Trims, counts and strips white space by two different sets: the trimming functions use the
 * Unicode one, compactLength and withoutSpaces the ECMAScript one. So U+0085 is cut from the ends
 * by trimText, yet compactLength counts it.
 */
#include "core/text_trim.h"

bool isTrimSpace(QChar c) {
  return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isEcmaSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) return u == 0x20 || (u >= 0x09 && u <= 0x0D);
  switch (u) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return u >= 0x2000 && u <= 0x200A;
  }
}

QStringView trimmedView(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isTrimSpace(text[begin])) ++begin;
  while (end > begin && isTrimSpace(text[end - 1])) --end;
  // In text that is all white space the first loop has moved begin up to end, so this yields an
  // empty view.
  return text.sliced(begin, end - begin);
}

QString trimText(const QString& text) {
  const QStringView kept = trimmedView(text);
  if (kept.size() == text.size()) return text;
  return kept.toString();
}

qsizetype compactLength(const QString& text) {
  qsizetype count = 0;
  for (QChar c : text) {
    if (!isEcmaSpace(c)) ++count;
  }
  return count;
}

QString withoutSpaces(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (!isEcmaSpace(c)) out.append(c);
  }
  return out;
}
