#include "core/ecma_regex.h"

#include <stdexcept>
#include <utility>

namespace {

// The members of ECMAScript's \s, written for use inside a PCRE2 character class.
constexpr auto kSpaceSet =
    u"\\x{09}-\\x{0D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
    u"\\x{FEFF}";
constexpr auto kWordSet = u"A-Za-z0-9_";
constexpr auto kDigitSet = u"0-9";
constexpr auto kAnyButLineEnd = u"[^\\n\\r\\x{2028}\\x{2029}]";
constexpr auto kWordBoundary =
    u"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr auto kNotWordBoundary =
    u"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads the hex digits of "\uXXXX" or "\u{X...}" starting right after the "u". Returns the number of
// characters consumed after the "u" (0 when the escape is not a code point escape) and the digits.
qsizetype readCodePointEscape(const QString& source, qsizetype pos, QString& digits) {
  const qsizetype n = source.size();
  if (pos < n && source[pos] == u'{') {
    qsizetype end = pos + 1;
    while (end < n && isHexDigit(source[end])) ++end;
    if (end > pos + 1 && end < n && source[end] == u'}') {
      digits = source.mid(pos + 1, end - pos - 1);
      return end - pos + 1;
    }
    return 0;
  }
  if (pos + 4 <= n) {
    for (qsizetype k = 0; k < 4; ++k) {
      if (!isHexDigit(source[pos + k])) return 0;
    }
    digits = source.mid(pos, 4);
    return 4;
  }
  return 0;
}

// Appends a shorthand class: its members alone inside a class, else a class of them (or of everything
// else when negated).
void appendSet(QString& out, const char16_t* members, bool inClass, bool negated) {
  if (!inClass) out += negated ? QStringView(u"[^") : QStringView(u"[");
  out += QStringView(members);
  if (!inClass) out += u']';
}

}  // namespace

QString EcmaRegex::toPcre(const QString& source) {
  QString out;
  out.reserve(source.size() + 16);
  bool inClass = false;
  bool afterSet = false;  // the last item inside the class was an expanded shorthand
  const qsizetype n = source.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = source[i];
    const bool followsSet = std::exchange(afterSet, false);
    if (c == u'\\') {
      if (i + 1 >= n) throw std::invalid_argument("regular expression ends with a backslash");
      const QChar e = source[++i];
      switch (e.unicode()) {
        case u'd':
          appendSet(out, kDigitSet, inClass, false);
          afterSet = inClass;
          break;
        case u'w':
          appendSet(out, kWordSet, inClass, false);
          afterSet = inClass;
          break;
        case u's':
          appendSet(out, kSpaceSet, inClass, false);
          afterSet = inClass;
          break;
        case u'D':
        case u'W':
        case u'S':
          if (inClass) throw std::invalid_argument("negated shorthand class inside a character class");
          appendSet(out, e == u'D' ? kDigitSet : e == u'W' ? kWordSet : kSpaceSet, false, true);
          break;
        case u'b':
          out += inClass ? QStringView(u"\\x{08}") : QStringView(kWordBoundary);
          break;
        case u'B':
          if (inClass) throw std::invalid_argument("\\B inside a character class");
          out += QStringView(kNotWordBoundary);
          break;
        case u'v':
          out += QStringView(u"\\x{0B}");
          break;
        case u'u': {
          QString digits;
          const qsizetype used = readCodePointEscape(source, i + 1, digits);
          if (used > 0) {
            out += QStringView(u"\\x{");
            out += digits;
            out += u'}';
            i += used;
          } else {
            out += u'u';  // outside Unicode mode a lone \u stands for the letter
          }
          break;
        }
        default:
          out += u'\\';
          out += e;
          break;
      }
      continue;
    }
    if (inClass) {
      if (c == u']') {
        inClass = false;
      } else if (c == u'[') {
        out += u'\\';
      } else if (c == u'-' && followsSet) {
        out += u'\\';  // "[\s-x]" holds a hyphen; after the expansion it would read as a range
      }
      out += c;
      continue;
    }
    switch (c.unicode()) {
      case u'[':
        if (i + 1 < n && source[i + 1] == u']') {
          out += QStringView(u"(?!)");  // the empty class never matches
          ++i;
        } else if (i + 2 < n && source[i + 1] == u'^' && source[i + 2] == u']') {
          out += QStringView(u"[\\s\\S]");  // the negated empty class matches any code point
          i += 2;
        } else {
          inClass = true;
          out += c;
          if (i + 1 < n && source[i + 1] == u'^') {
            out += u'^';
            ++i;
          }
          // A "]" right after the opening bracket would be a literal in PCRE2 but closes the class in
          // ECMAScript; both cases were handled above, so nothing more to do here.
        }
        break;
      case u'$':
        out += QStringView(u"\\z");
        break;
      case u'.':
        out += QStringView(kAnyButLineEnd);
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

QRegularExpression EcmaRegex::compile(const QString& ecmaSource, Case letterCase, When when) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (letterCase == Case::Insensitive) options |= QRegularExpression::CaseInsensitiveOption;
  QRegularExpression regex(toPcre(ecmaSource), options);
  if (when == When::Now) regex.optimize();
  return regex;
}
