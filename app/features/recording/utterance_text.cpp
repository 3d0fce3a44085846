/*
 * Finds sentence ends in recogniser text, compares two texts for repeats and joins or strips them,
 * with no state kept between calls. Both sentence-end functions share one scan; its stable form
 * asks isOrphanFollowOn about the text behind an end, and that check uses the raw form, so the two
 * never recurse into each other. Repeat checks compare texts by their normal forms, while joins
 * work on the texts as written. stripPiece tries an exact match first, then a loose one. Returned
 * positions are cut points: text before one belongs to the sentence, text from it on is the
 * remainder.
 */
#include "features/recording/utterance_text.h"

#include "core/text_trim.h"

#include <algorithm>
#include <cmath>

namespace utterance_text {

namespace {

bool isTerminator(QChar c) {
  switch (c.unicode()) {
    case u'.': case u'!': case u'?': case u'。': case u'！': case u'？': case u'…': return true;
    default: return false;
  }
}

bool isCjkTerminator(QChar c) {
  switch (c.unicode()) {
    case u'。': case u'！': case u'？': case u'…': return true;
    default: return false;
  }
}

bool isCloser(QChar c) {
  switch (c.unicode()) {
    case u'\'': case u'"': case u'”': case u'’': case u'）': case u')': return true;
    default: return false;
  }
}

bool isWalkPunct(QChar c) {
  switch (c.unicode()) {
    case u'.': case u',': case u'!': case u'?': case u';': case u':': case u'\'': case u'"':
    case u'(': case u')': case u'[': case u']': case u'-': return true;
    default: return false;
  }
}

bool isLeadingPunct(QChar c) {
  switch (c.unicode()) {
    case u'.': case u'!': case u'?': case u',': case u';': case u':': return true;
    default: return false;
  }
}

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiLetterOrDigit(QChar c) { return isAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9'); }

// The word must already be lower-cased. Only "prof" and "approx" depend on this list, as isAbbrev
// accepts the shorter entries through its rule for one to three letters.
bool isAbbreviationWord(QStringView lowered) {
  static constexpr QStringView kAbbreviations[] = {u"mr", u"mrs", u"ms", u"dr", u"prof", u"sr", u"jr", u"st",
                                                   u"vs", u"etc", u"inc", u"ltd", u"fig", u"vol", u"approx", u"al"};
  return std::any_of(std::begin(kAbbreviations), std::end(kAbbreviations),
                     [&](QStringView word) { return word == lowered; });
}

qsizetype leadingWhiteSpace(QStringView s) {
  qsizetype i = 0;
  while (i < s.size() && isWhiteSpace(s[i])) ++i;
  return i;
}

qsizetype trailingWhiteSpace(QStringView s) {
  qsizetype i = 0;
  while (i < s.size() && isWhiteSpace(s[s.size() - 1 - i])) ++i;
  return i;
}

// The position of the next plain space in s at or after from, or the end of s.
qsizetype nextSpace(QStringView s, qsizetype from) {
  const qsizetype found = s.indexOf(u' ', from);
  return found < 0 ? s.size() : found;
}

// Shared scan of rawSentenceEnd and firstStableSentenceEnd.
std::optional<qsizetype> sentenceEnd(QStringView s, bool stable) {
  // "Hello. World" gives 7, the start of "World". In "Wait?! Yes" the question mark is passed over
  // because "!" is neither a closer nor white space, and the exclamation mark then gives 7. The
  // dot in "3.14" is passed over for the same reason.
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (!isTerminator(s[i]) || isAbbrev(s, i)) continue;
    qsizetype j = i + 1;
    while (j < s.size() && isCloser(s[j])) ++j;
    if (j == s.size()) return j;
    // CJK text puts no space between sentences, so "你好。再见" is cut at 3 without one.
    if (!isWhiteSpace(s[j]) && !isCjkTerminator(s[i])) continue;
    while (j < s.size() && isWhiteSpace(s[j])) ++j;
    if (stable && isOrphanFollowOn(s.sliced(j))) continue;
    return j;
  }
  return std::nullopt;
}

}  // namespace

bool isWhiteSpace(QChar c) { return isTrimSpace(c); }

QString trim(QStringView s) {
  const qsizetype start = leadingWhiteSpace(s);
  // In a text of white space only, the leading and trailing runs are the same characters;
  // subtracting both would give a negative length.
  if (start == s.size()) return {};
  return s.sliced(start, s.size() - start - trailingWhiteSpace(s)).toString();
}

QString trimLeft(QStringView s) { return s.sliced(leadingWhiteSpace(s)).toString(); }

QString trimRight(QStringView s) { return s.first(s.size() - trailingWhiteSpace(s)).toString(); }

// A gap is written only once another kept character follows, so no space appears at either end: "
// Hello, World! " becomes "hello world". Letters outside the kept ranges count as gaps too, and
// text made up of them alone gives an empty string.
QString norm(QStringView s) {
  const QString lower = s.toString().toLower();
  QString out;
  out.reserve(lower.size());
  bool gap = false;
  for (const QChar c : lower) {
    const char16_t u = c.unicode();
    const bool kept = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x4E00 && u <= 0x9FFF);
    if (!kept) {
      gap = true;
      continue;
    }
    if (gap && !out.isEmpty()) out += u' ';
    gap = false;
    out += c;
  }
  return out;
}

QString normKey(QStringView s) { return norm(s).remove(u' '); }

bool isAbbrev(QStringView s, qsizetype i) {
  if (s[i] != u'.') return false;
  if (i >= 2 && isAsciiLetter(s[i - 1]) && s[i - 2] == u'.') return true;
  // Without this return the search below would start at -1, which Qt counts from the end of the
  // text.
  if (i == 0) return false;
  // With no space found, -1 + 1 makes the word start at 0. Only a plain space bounds the word, so
  // "(dr." is looked up as "(dr" and is not an abbreviation.
  const qsizetype start = s.lastIndexOf(u' ', i - 1) + 1;
  const QString word = s.sliced(start, i - start).toString().toLower();
  if (isAbbreviationWord(word)) return true;
  return !word.isEmpty() && word.size() <= 3 && std::all_of(word.begin(), word.end(), isAsciiLetter);
}

std::optional<qsizetype> rawSentenceEnd(QStringView s) { return sentenceEnd(s, false); }

// Text without a sentence end is no orphan, so an unfinished sentence does not hold back the one
// before it.
bool isOrphanFollowOn(QStringView s) {
  const auto end = rawSentenceEnd(s);
  return end && trim(s.first(*end)).size() < 28;
}

std::optional<qsizetype> firstStableSentenceEnd(QStringView s) { return sentenceEnd(s, true); }

bool isConjunction(QStringView s) {
  const QStringView t = s.sliced(leadingWhiteSpace(s));
  // The space in "or " keeps "orange" from matching. The comparison is case-sensitive.
  static constexpr QStringView kStarts[] = {u"or ", u"nor ", u"或", u"'", u"’"};
  return !t.isEmpty() &&
         std::any_of(std::begin(kStarts), std::end(kStarts), [&](QStringView start) { return t.startsWith(start); });
}

bool shouldAttachPiece(QStringView s) {
  const QStringView t = s.sliced(leadingWhiteSpace(s));
  if (t.isEmpty()) return false;
  // "and so we left the house." has 25 units and a sentence end, so it attaches; without the dot
  // it has 24 and stands alone.
  return isConjunction(t) || t.size() < 20 || (t.size() < 28 && rawSentenceEnd(t).has_value());
}

QString join(const QString& a, const QString& b) {
  if (b.isEmpty()) return a;
  if (a.isEmpty()) return b;
  if (a.endsWith(u' ') || b.startsWith(u' ')) return a + b;
  const QChar last = a.back();
  if ((last == u'.' || last == u'!' || last == u'?') && isAsciiLetterOrDigit(b.front())) {
    return a + u' ' + b;
  }
  // Only an ASCII letter or digit takes the space here, so "你好" and "世界" join directly.
  if (!isCjkTerminator(last) && isAsciiLetterOrDigit(last)) return a + u' ' + b;
  return a + b;
}

std::optional<QString> overlapJoin(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const QString left = trimRight(a);
  const QString right = trimLeft(b);
  // If a holds only white space, left is empty and every text starts with it, so right is
  // returned.
  if (right.startsWith(left)) return right;
  if (left.startsWith(right)) return left;
  // Longest overlap first, so no shared words are repeated: "we should leave now" and "leave now
  // or later" share 9 units and give "we should leave now or later". Shorter matches than 8 are
  // treated as chance.
  for (qsizetype n = std::min(left.size(), right.size()); n >= 8; --n) {
    if (left.endsWith(QStringView(right).first(n))) return join(left, right.sliced(n));
  }
  return std::nullopt;
}

bool isSameListen(QStringView a, QStringView b) {
  if (b.isEmpty() || a.size() < 12) return false;
  const QString ka = normKey(a);
  const QString kb = normKey(b);
  // The length check above counts raw units; punctuation or other scripts can still leave a key
  // empty.
  if (ka.isEmpty() || kb.isEmpty()) return false;
  const qsizetype p = std::min<qsizetype>(16, std::min(ka.size(), kb.size()));
  if (p >= 12 && QStringView(ka).first(p) == QStringView(kb).first(p)) return true;
  // Finds a report that starts in the middle of the other, which the prefix comparison misses.
  if (kb.size() >= 12 && ka.contains(QStringView(kb).first(std::min<qsizetype>(16, kb.size())))) return true;
  if (ka.size() >= 12 && kb.contains(QStringView(ka).first(std::min<qsizetype>(16, ka.size())))) return true;
  return false;
}

bool overlaps(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  // overlapJoin looks only at the ends, so containment in the middle is tested separately.
  return a.contains(b) || b.contains(a) || overlapJoin(a, b).has_value();
}

QString trimLeadingPunct(QStringView s) {
  qsizetype i = 0;
  while (i < s.size() && isLeadingPunct(s[i])) ++i;
  return trimLeft(s.sliced(i));
}

bool startsLower(QStringView s) {
  if (s.isEmpty()) return false;
  const QChar c = s.front();
  return c.toLower() == c && c.toUpper() != c;
}

bool isMidWordCut(QStringView text, qsizetype i, QStringView rest) {
  return !rest.isEmpty() && i > 0 && startsLower(rest) && isAsciiLetter(text[i - 1]);
}

QString stripPiece(const QString& text, const QString& piece) {
  const QString trimmed = trim(piece);
  std::optional<QString> textNorm;
  return stripPiece(text, trimmed, norm(trimmed), textNorm);
}

QString stripPiece(const QString& text, const QString& trimmedPiece, QStringView pieceNorm,
                   std::optional<QString>& textNorm) {
  const QString& p = trimmedPiece;
  const qsizetype length = p.size();
  if (length == 0) return text;
  if (text.startsWith(p)) return trimLeft(QStringView(text).sliced(length));
  // Only an occurrence that begins within the first 13 positions counts, so only that much is searched.
  const auto searchNearStart = [&](QStringView needle) {
    return QStringView(text).first(std::min(text.size(), 12 + needle.size())).indexOf(needle);
  };
  const qsizetype at = searchNearStart(p);
  // Anything before the match goes too: "um, we start today. Next" without "we start today."
  // leaves "Next".
  if (at >= 0) return trimLeft(QStringView(text).sliced(at + length));
  // A shorter piece is removed on an exact match only.
  if (length < 24) return text;

  qsizetype start = searchNearStart(QStringView(p).first(std::min<qsizetype>(24, length)));
  if (start < 0 || start > 12) {
    // Reached when case or punctuation differs early in the piece. Fewer than 16 normalised units
    // are too little evidence for a match.
    const qsizetype k = std::min<qsizetype>(24, pieceNorm.size());
    if (k >= 16) {
      if (!textNorm) textNorm = norm(text);
      if (textNorm->startsWith(pieceNorm.first(k))) start = 0;
    }
  }
  if (start < 0 || start > 12) return text;

  // Walk both texts together, passing over case, white space and punctuation; a word that differs moves
  // both to their next space, up to six times.
  qsizetype ti = start;
  qsizetype pi = 0;
  int misses = 0;
  while (ti < text.size() && pi < length) {
    const QChar t = text[ti];
    const QChar c = p[pi];
    if (t.toLower() == c.toLower()) {
      ++ti;
      ++pi;
    } else if (isWhiteSpace(t)) {
      ++ti;
    } else if (isWhiteSpace(c)) {
      ++pi;
    } else if (isWalkPunct(t)) {
      ++ti;
    } else if (isWalkPunct(c)) {
      ++pi;
    } else {
      // Neither side is at white space here, so both move forward and the loop ends. "color" and
      // "colour" differ at "r" and "u", then line up again at the next space. The seventh miss
      // stops the walk.
      if (++misses > 6) break;
      ti = nextSpace(text, ti);
      pi = nextSpace(p, pi);
    }
  }
  // pi is the position reached, skipped words included. A piece of 31 units needs 24, as 24.8 is
  // rounded down.
  if (pi < qsizetype(std::floor(0.8 * double(length)))) return text;
  const QString rest = trimLeft(QStringView(text).sliced(ti));
  if (isMidWordCut(text, ti, rest)) return text;
  // The text may close the repeated sentence with a mark the piece lacked; it must not start the
  // remainder.
  return trimLeadingPunct(rest);
}

}  // namespace utterance_text
