// The text predicates and joins the utterance splitter is built from.

#include "features/recording/utterance_text.h"

#include <gtest/gtest.h>

using namespace utterance_text;

namespace {

// Without a length, fromUtf16 reads up to the terminating zero, so a literal with a zero inside
// would be cut there.
QString q(const char16_t* text) { return QString::fromUtf16(text); }

// Both ends are offsets in UTF-16 units and lie behind the white space that follows the sentence:
// "It works." has 9 units, the space makes it 10, and the next sentence starts at offset 10.
struct EndCase {
  const char16_t* text;
  int raw;     // -1: no end
  int stable;  // -1: no end
};

// Lets googletest print the text of a failing parameter instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << QString::fromUtf16(c.text).toStdString(); }

class SentenceEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(SentenceEnds, FindRawAndStableEnds) {
  const EndCase& c = GetParam();
  const auto raw = rawSentenceEnd(q(c.text));
  // The stable end differs from the raw one only when a short complete sentence follows. In "This
  // is the first sentence here. Short thing. And the rest" the raw end is 33, and the 13 units of
  // "Short thing. " move the stable end to 46.
  const auto stable = firstStableSentenceEnd(q(c.text));
  // An absent end becomes -1, which no offset can be, so it stays distinct from an end at 0.
  EXPECT_EQ(raw ? int(*raw) : -1, c.raw);
  EXPECT_EQ(stable ? int(*stable) : -1, c.stable);
}

// Without a name generator the cases are numbered by position, so a row added in the middle
// renames the tests behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SentenceEnds,
    ::testing::Values(
        EndCase{u"", -1, -1},
        EndCase{u"Hello world without an end", -1, -1},
        EndCase{u"It works. Next", 10, 10},
        EndCase{u"It works.  \tNext", 12, 12},   // the end lies at the next sentence's start
        EndCase{u"It works well.", 14, 14},       // an end at the very end of the text
        EndCase{u"We use e.g. this", -1, -1},     // both dots of e.g.
        EndCase{u"Ask Dr. Smith", -1, -1},        // a known abbreviation
        EndCase{u"Ask PROF. Smith", -1, -1},      // compared lower-cased
        EndCase{u"Pi is 3.14 today", -1, -1},     // no white space behind the dot
        EndCase{u"It is fun.", -1, -1},           // a last word of three ASCII letters
        EndCase{u"It is fun! Next", 11, 11},      // only the dot can be an abbreviation
        EndCase{u"你好。再见", 3, 3},             // a CJK full stop needs no white space
        EndCase{u"你好. 再见", 4, 4},
        EndCase{u"你好.再见", -1, -1},
        EndCase{u"He said \"go away.\" Then left", 19, 19},  // closers stay with the sentence
        EndCase{u"He said (go away.） Then", 19, 19},
        EndCase{u"Wait... what", 8, 8},
        EndCase{u"Really?! Yes", 9, 9},
        // A short complete sentence behind an end makes the stable end pass over it.
        EndCase{u"This is the first sentence here. Short thing. And the rest", 33, 46},
        EndCase{u"This is the first sentence here. Short thing.", 33, 45},
        EndCase{u"This is the first sentence here. This second sentence is long enough.", 33, 33},
        EndCase{u"This is the first sentence here. A fragment without an end", 33, 33}));

TEST(UtteranceText, OrphanFollowOnIsAShortCompleteSentence) {
  EXPECT_TRUE(isOrphanFollowOn(u"Short thing. And more"));
  // With " More" the trimmed text has 32 units, so only the first sentence is measured against the
  // limit.
  EXPECT_TRUE(isOrphanFollowOn(u"  Exactly twenty-seven units! More"));  // 27 after trimming
  // 28 units, one more than the longest sentence that still counts as short.
  EXPECT_FALSE(isOrphanFollowOn(u"Exactly twenty-eight units!!"));
  EXPECT_FALSE(isOrphanFollowOn(u"Short but without an end"));
  EXPECT_FALSE(isOrphanFollowOn(u""));
}

TEST(UtteranceText, AbbreviationOnlyForDots) {
  // Each indexOf below takes the first match, so text added in front must not contain the same
  // marks or abbreviations. The offset added to it leads from the start of the word to its dot.
  const QString text = q(u"See fig. 3 and vs. him, approx. ten; i.e. so! ok? longer.");
  EXPECT_TRUE(isAbbrev(text, text.indexOf(u"fig.") + 3));
  EXPECT_TRUE(isAbbrev(text, text.indexOf(u"vs.") + 2));
  EXPECT_TRUE(isAbbrev(text, text.indexOf(u"approx.") + 6));  // longer than three, but listed
  EXPECT_TRUE(isAbbrev(text, text.indexOf(u"i.e.") + 3));     // second dot of i.e.
  // The words before "!" and "?" have two letters, few enough to pass as an abbreviation before a
  // dot, so here the mark alone decides.
  EXPECT_FALSE(isAbbrev(text, text.indexOf(u'!')));
  EXPECT_FALSE(isAbbrev(text, text.indexOf(u'?')));
  EXPECT_FALSE(isAbbrev(text, text.indexOf(u"longer.") + 6));
  EXPECT_FALSE(isAbbrev(u".", 0));
  EXPECT_FALSE(isAbbrev(u"a1.", 2));  // not all letters
}

TEST(UtteranceText, NormalFormAndKey) {
  // Only ASCII letters are lower-cased and kept along with digits and CJK; the É is dropped, not
  // folded to e. A run of anything else becomes one space, with none left at the ends.
  EXPECT_EQ(norm(u"  Hello, WORLD!!  你好—ÉCOLE 42 "), q(u"hello world 你好 cole 42"));
  EXPECT_EQ(norm(u"-- ;; --"), QString());
  // The key also drops the spaces, so two texts that differ only in word breaks get the same key.
  EXPECT_EQ(normKey(u"Hello, World! 你 好"), q(u"helloworld你好"));
}

TEST(UtteranceText, WhiteSpaceIsUnicodeWhiteSpace) {
  // U+FEFF is trimmed although Unicode's White_Space property does not include it, so a plain
  // property lookup would fail here.
  EXPECT_EQ(trim(u"\u3000\u00A0\u2028 text \uFEFF\u0085\t"), q(u"text"));
  EXPECT_EQ(trimLeft(u"\u2003 a b "), q(u"a b "));
  EXPECT_EQ(trimRight(u" a b \u205F"), q(u" a b"));
  EXPECT_FALSE(isWhiteSpace(u'\u200B'));  // zero-width space is not white space
  EXPECT_EQ(trim(u" \u3000 "), QString());
}

TEST(UtteranceText, ConjunctionsAndAttachablePieces) {
  EXPECT_TRUE(isConjunction(u"  or else"));
  EXPECT_TRUE(isConjunction(u"nor this"));
  EXPECT_TRUE(isConjunction(u"或者这样"));
  EXPECT_TRUE(isConjunction(u"'cause"));
  EXPECT_TRUE(isConjunction(u"’tis"));
  // The Latin "or" must end as a word, whereas the CJK conjunction above matches with more text
  // directly behind it.
  EXPECT_FALSE(isConjunction(u"order matters"));
  EXPECT_FALSE(isConjunction(u"Or else"));  // case-sensitive
  EXPECT_FALSE(isConjunction(u"   "));

  // An empty piece is refused although it is below the length limit.
  EXPECT_FALSE(shouldAttachPiece(u""));
  EXPECT_FALSE(shouldAttachPiece(u"   "));
  const QString word19(19, u'a');
  // The two spaces make 21 units, so the piece is measured after trimming: 19 attaches without a
  // sentence end, 20 does not.
  EXPECT_TRUE(shouldAttachPiece(QStringLiteral("  ") + word19));
  EXPECT_FALSE(shouldAttachPiece(word19 + u'a'));
  // The 26 letters before the dot are too long for an abbreviation, so the dot counts as a
  // sentence end.
  EXPECT_TRUE(shouldAttachPiece(QString(26, u'a') + u'.'));   // 27 with a sentence end
  EXPECT_FALSE(shouldAttachPiece(QString(26, u'a') + u'x'));  // 27 without one
  EXPECT_FALSE(shouldAttachPiece(QString(27, u'a') + u'.'));  // 28
  EXPECT_TRUE(shouldAttachPiece(u"or a conjunction that is much longer than twenty-eight units"));
}

struct JoinCase {
  const char16_t* a;
  const char16_t* b;
  const char16_t* joined;
};

// White space already present on either side is kept and not doubled. A space is added after an
// ASCII letter or digit, even before a comma, and after a sentence mark only before a letter or
// digit; next to CJK text none is added.
TEST(UtteranceText, JoinPutsSpacesBetweenWordsAndSentences) {
  const JoinCase cases[] = {
      {u"", u"b", u"b"},
      {u"a", u"", u"a"},
      {u"end. ", u"Next", u"end. Next"},
      {u"end.", u" Next", u"end. Next"},
      {u"end.", u"Next", u"end. Next"},
      {u"end?", u"42", u"end? 42"},
      {u"end.", u"“Quote", u"end.“Quote"},
      {u"word", u"next", u"word next"},
      {u"word9", u",next", u"word9 ,next"},
      {u"你好。", u"Hello", u"你好。Hello"},
      {u"你好", u"世界", u"你好世界"},
      {u"end,", u"next", u"end,next"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(q(c.a), q(c.b)), q(c.joined)) << QString::fromUtf16(c.a).toStdString();
  }
}

TEST(UtteranceText, OverlapJoin) {
  EXPECT_EQ(overlapJoin({}, q(u"x")), q(u"x"));
  // An empty side returns the other one as it is, trailing space included, whereas the next case
  // trims both.
  EXPECT_EQ(overlapJoin(q(u"x "), {}), q(u"x "));
  // When one text begins the other, the longer one wins without a minimum length: three shared
  // units are enough.
  EXPECT_EQ(overlapJoin(q(u"abc  "), q(u"  abcdef")), q(u"abcdef"));
  EXPECT_EQ(overlapJoin(q(u"abcdef"), q(u"abc")), q(u"abcdef"));
  EXPECT_EQ(overlapJoin(q(u"the quick brown fox"), q(u"brown fox jumps")), q(u"the quick brown fox jumps"));
  // The overlap is exactly 8 units, the least that counts. The remainder "next" is attached with a
  // space because it follows a digit.
  EXPECT_EQ(overlapJoin(q(u"we will see it12345678"), q(u"12345678next")), q(u"we will see it12345678 next"));
  EXPECT_EQ(overlapJoin(q(u"abcdefg"), q(u"efgh")), std::nullopt);  // overlap under 8 units
  EXPECT_TRUE(overlaps(q(u"the quick brown fox"), q(u"brown fox jumps")));
  // A text lying wholly inside the other also counts as overlap, not just an end that meets a
  // beginning.
  EXPECT_TRUE(overlaps(q(u"zzz quick brown fox zzz"), q(u"brown fox")));
  EXPECT_FALSE(overlaps(q(u"abcdefg"), q(u"efgh")));
  EXPECT_FALSE(overlaps({}, q(u"a")));
}

TEST(UtteranceText, SameListen) {
  EXPECT_TRUE(isSameListen(u"Hello world this is", u"hello, WORLD! this is more"));
  EXPECT_FALSE(isSameListen(u"Hello world", u"Hello world again"));  // first text under 12 units
  EXPECT_FALSE(isSameListen(u"Hello world this is", u""));
  // The text has 14 units and so passes the length check, but its key is empty, and an empty
  // beginning would match any text.
  EXPECT_FALSE(isSameListen(u"--- ... --- !!", u"anything at all here"));  // empty key
  // One key holds the other's first 16 units.
  EXPECT_TRUE(isSameListen(u"so then the lecture begins now", u"the lecture begins now with"));
  // The key "thelecturebeginsnow" starts with the 16 units "thelecturebegins", which the other key
  // holds behind "sothen". The case above has the sides swapped.
  EXPECT_TRUE(isSameListen(u"the lecture begins now", u"so then the lecture begins now"));
  EXPECT_FALSE(isSameListen(u"completely different words", u"another sentence entirely"));
}

TEST(UtteranceText, PunctuationCaseAndWordCuts) {
  EXPECT_EQ(trimLeadingPunct(u"..., hello"), q(u"hello"));
  // One run of marks and the white space behind it is removed, so the dot after the space stays.
  EXPECT_EQ(trimLeadingPunct(u", . hello"), q(u". hello"));
  EXPECT_EQ(trimLeadingPunct(u"- hello"), q(u"- hello"));
  EXPECT_TRUE(startsLower(u"abc"));
  EXPECT_TRUE(startsLower(u"éa"));
  EXPECT_FALSE(startsLower(u"Abc"));
  EXPECT_FALSE(startsLower(u"1abc"));
  EXPECT_FALSE(startsLower(u"你"));
  EXPECT_FALSE(startsLower(u""));
  // The offset is where the rest begins. It is a cut only if a letter stands directly before it
  // and the rest starts in lower case; the cases below take away one condition each.
  EXPECT_TRUE(isMidWordCut(u"relativityish", 10, u"ish"));
  EXPECT_FALSE(isMidWordCut(u"relativity ish", 11, u"ish"));
  EXPECT_FALSE(isMidWordCut(u"relativityIsh", 10, u"Ish"));
  EXPECT_FALSE(isMidWordCut(u"ish", 0, u"ish"));
}

// The piece is a line already emitted, and stripped is what remains of the text. The name becomes
// part of the test name, so it may hold only letters, digits and underscores.
struct StripCase {
  const char* name;
  const char16_t* text;
  const char16_t* piece;
  const char16_t* stripped;
};

std::ostream& operator<<(std::ostream& out, const StripCase& c) { return out << c.name; }

class StripPiece : public ::testing::TestWithParam<StripCase> {};

// A piece that is not recognised must leave the text unchanged, so those rows repeat the text as
// the expected result.
TEST_P(StripPiece, RemovesARepeatedLine) {
  const StripCase& c = GetParam();
  EXPECT_EQ(stripPiece(q(c.text), q(c.piece)), q(c.stripped));
}

constexpr char16_t kPiece[] = u"We will discuss the theory of relativity today.";

// An exact match may start a little way in: "Hello there." at offset 7 is removed, at offset 20 it
// is not. The loose match ignores case and punctuation and tolerates six missed words but not
// seven. It is refused for a short piece, for one only partly present, and where it would end
// inside a word.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripPiece,
    ::testing::Values(
        StripCase{"EmptyPiece", u"text", u"  ", u"text"},
        StripCase{"ExactPrefix", u"Hello there.   And more", u" Hello there. ", u"And more"},
        StripCase{"NearTheStart", u"um, so Hello there. And more", u"Hello there.", u"And more"},
        StripCase{"TooFarIn", u"and then much later Hello there. And more", u"Hello there.", u"and then much later Hello there. And more"},
        StripCase{"ShortPieceNotLoose", u"hello there and more", u"Hello there.", u"hello there and more"},
        StripCase{"LooseCaseAndPunctuation", u"we will discuss the theory of relativity today and tomorrow", kPiece,
                  u"and tomorrow"},
        StripCase{"LooseWithAMissedWord", u"we will discuss the theory of relativty today, next part", kPiece,
                  u"next part"},
        StripCase{"LooseAfterAFewUnits", u"Um, We will discuss the theory of relativity today! Next", kPiece, u"Next"},
        StripCase{"MidWordCutKeepsText", u"we will discuss the theory of relativityish stuff",
                  u"We will discuss the theory of relativity", u"we will discuss the theory of relativityish stuff"},
        StripCase{"SixMissedWords", u"We will discuss the theory x y z w v u g h",
                  u"We will discuss the theory a b c d e f g h", u""},
        StripCase{"SevenMissedWordsStopTheWalk", u"We will discuss the theory x y z w v u t s r q p o n m",
                  u"We will discuss the theory a b c d e f g h i j k l m n",
                  u"We will discuss the theory x y z w v u t s r q p o n m"},
        StripCase{"TooLittleMatched", u"We will discuss the theory", u"We will discuss the theory of relativity",
                  u"We will discuss the theory"},
        StripCase{"Unrelated", u"Something else entirely, said differently", kPiece,
                  u"Something else entirely, said differently"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
