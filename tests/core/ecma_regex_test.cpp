#include "core/ecma_regex.h"
#include "core/text_trim.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct RegexCase {
  const char16_t* pattern;
  const char16_t* text;
  bool matches;
  bool caseInsensitive = false;
};

class EcmaRegexMeaning : public ::testing::TestWithParam<RegexCase> {};

TEST_P(EcmaRegexMeaning, MatchesAsEcmaScriptWould) {
  const RegexCase& c = GetParam();
  const QRegularExpression regex = EcmaRegex::compile(
      QString::fromUtf16(c.pattern), c.caseInsensitive ? EcmaRegex::Case::Insensitive : EcmaRegex::Case::Sensitive);
  ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString() << " in " << regex.pattern().toStdString();
  EXPECT_EQ(regex.match(QString::fromUtf16(c.text)).hasMatch(), c.matches)
      << QString::fromUtf16(c.pattern).toStdString() << " on " << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EcmaRegexMeaning,
    ::testing::Values(
        // \d and \w are ASCII only, also with Unicode properties on
        RegexCase{uR"(^\d$)", u"5", true}, RegexCase{uR"(^\d$)", u"٥", false}, RegexCase{uR"(^\D$)", u"٥", true},
        RegexCase{uR"(^\w+$)", u"abc_9", true}, RegexCase{uR"(^\w$)", u"é", false},
        RegexCase{uR"(^[\d\w]+$)", u"a1", true}, RegexCase{uR"(^[\d]$)", u"٣", false},
        // \s is the ECMAScript set: U+FEFF, U+3000, no-break space and line separators in, U+0085 out
        RegexCase{uR"(^a\sb$)", u"a\uFEFFb", true}, RegexCase{uR"(^a\sb$)", u"a\u3000b", true},
        RegexCase{uR"(^a\sb$)", u"a\u00A0b", true}, RegexCase{uR"(^a\sb$)", u"a\u2028b", true},
        RegexCase{uR"(^a\sb$)", u"a\u000Bb", true}, RegexCase{uR"(^a\sb$)", u"a\u0085b", false},
        RegexCase{uR"(^a[\s]b$)", u"a\u0085b", false}, RegexCase{uR"(^a\Sb$)", u"a\u0085b", true},
        RegexCase{uR"(^a\Sb$)", u"a\uFEFFb", false},
        // a hyphen after a class shorthand stays a hyphen
        RegexCase{uR"(^[\s-x]+$)", u"- x-", true}, RegexCase{uR"(^[\s-x]$)", u"m", false},
        // $ is the end of the text only; . stops at every line terminator
        RegexCase{uR"(a$)", u"a\n", false}, RegexCase{uR"(a$)", u"ba", true}, RegexCase{uR"(a\$)", u"a$", true},
        RegexCase{uR"(^[$]$)", u"$", true}, RegexCase{uR"(^a.b$)", u"a\rb", false},
        RegexCase{uR"(^a.b$)", u"a\u2028b", false}, RegexCase{uR"(^a.b$)", u"a\u00E9b", true},
        // \uXXXX and \u{...}
        RegexCase{uR"(^\u095B$)", u"\u095B", true}, RegexCase{uR"(^[\u3000-\u3001]$)", u"\u3001", true},
        RegexCase{uR"(^\u{1F600}$)", u"\U0001F600", true},
        // \b is the ASCII word boundary
        RegexCase{uR"(\bcat\b)", u"a cat.", true}, RegexCase{uR"(\bcat\b)", u"concat", false},
        RegexCase{uR"(\bcat\b)", u"écat", true},
        // empty classes, and "[" inside a class is a plain character
        RegexCase{uR"(a[]b)", u"ab", false}, RegexCase{uR"(^a[^]b$)", u"a\nb", true},
        RegexCase{uR"(^[[:a]+$)", u"[:a", true},
        // case-insensitive matching folds non-ASCII letters too
        RegexCase{uR"(^à l'examen$)", u"À L'EXAMEN", true, true}, RegexCase{uR"(^straße$)", u"STRASSE", false, true},
        // look-behind and property classes pass through
        RegexCase{uR"((?<![\p{L}\p{N}\p{M}])exam)", u"an exam", true},
        RegexCase{uR"((?<![\p{L}\p{N}\p{M}])exam)", u"reexam", false}));

TEST(EcmaRegex, RejectsWhatHasNoPcreSpelling) {
  EXPECT_THROW(EcmaRegex::toPcre(QStringLiteral("[\\S]")), std::invalid_argument);
  EXPECT_THROW(EcmaRegex::toPcre(QStringLiteral("abc\\")), std::invalid_argument);
}

TEST(TextTrim, TrimsUnicodeSpaceAndByteOrderMarks) {
  EXPECT_EQ(trimText(QString::fromUtf16(u"\uFEFF\u3000 a b\u0085\u00A0\n")), QStringLiteral("a b"));
  EXPECT_EQ(trimText(QString()), QString());
  // The view form removes the same characters and points into the text it was given.
  const QString padded = QStringLiteral("\uFEFF\u3000 a b\u0085\u00A0\n");
  const QStringView view = trimmedView(padded);
  EXPECT_EQ(view, QStringLiteral("a b"));
  EXPECT_EQ(view.data(), padded.constData() + 3);
  EXPECT_TRUE(trimmedView(QStringLiteral(" \u3000\uFEFF")).isEmpty());
  // Compact length drops ECMAScript white space: U+FEFF counts as space, U+0085 does not.
  EXPECT_EQ(compactLength(QString::fromUtf16(u" a\uFEFFb\u3000c\u0085")), 4);
}

}  // namespace
