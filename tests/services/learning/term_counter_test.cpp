// The counter of many terms in one pass, against one QString::indexOf search per term.

#include "services/learning/term_counter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Occurrences of `term` in `text` that do not overlap, searching on right after each match.
qint64 searched(const QString& text, const QString& term) {
  qint64 count = 0;
  // The next search starts right behind the last match, so "aa" in nine letters a is found at 0,
  // 2, 4 and 6. `term` must not be empty: an empty one would match at the same place again and
  // again.
  for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + term.size())) ++count;
  return count;
}

TEST(TermCounter, CountsEachTermsNonOverlappingOccurrencesAcrossTexts) {
  // `counts[i]` belongs to `terms[i]` and sums over all texts of the case: "梯度" occurs twice in
  // the first text and once in the second, which gives 3.
  const struct {
    const char* name;
    QStringList terms;
    QStringList texts;
    QList<qint64> counts;
  } cases[] = {
      {"a term and the one inside it", {"entropy", "negentropy"}, {"negentropy entropyentropy"}, {3, 1}},
      {"a periodic term does not overlap itself", {"aaaa", "aa", "aaa"}, {"aaaaaaaaa"}, {2, 4, 3}},
      {"a failed long match falls back to a suffix", {"abcd", "bcx", "cxa"}, {"abcxabcd"}, {1, 1, 1}},
      {"no occurrence spans two texts", {"ab", "ba"}, {"aba", "b", "a"}, {1, 1}},
      {"ideographs and the end of a text", {"梯度", "梯度下", "下降"}, {"梯度下降法：梯度", "梯度下"}, {3, 2, 1}},
      {"a term never found and an empty term", {"zzzz", ""}, {"abc"}, {0, 0}},
      {"surrogate pairs are code units like any other", {QString::fromUtf8("😀😀")}, {QString::fromUtf8("😀😀😀😀😀")}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One counter takes all texts of a case in turn, so its totals have to add up while a partial
    // match must end with its text.
    TermCounter counter(c.terms);
    for (const QString& text : c.texts) counter.count(text);
    QList<qint64> counts;
    for (qsizetype i = 0; i < c.terms.size(); ++i) counts << counter.occurrences(i);
    EXPECT_EQ(counts, c.counts);
  }
}

// Texts and terms over a three-letter alphabet meet every kind of partial match and shared suffix.
TEST(TermCounter, AgreesWithOneSearchPerTermOnGeneratedTexts) {
  // The fixed seed gives the same words on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  const auto word = [&random](int length) {
    QString text;
    for (int i = 0; i < length; ++i) text += QChar(u'a' + char16_t(random() % 3));
    return text;
  };
  for (int round = 0; round < 50; ++round) {
    QStringList terms;
    while (terms.size() < 12) {
      const QString term = word(1 + int(random() % 6));
      // Terms are kept distinct, so the 12 indices stand for 12 different searches.
      if (!terms.contains(term)) terms << term;
    }
    QStringList texts;
    // Lengths run from 0 to 39, so empty texts and texts shorter than a term can occur.
    for (int i = 0; i < 8; ++i) texts << word(int(random() % 40));
    TermCounter counter(terms);
    for (const QString& text : texts) counter.count(text);
    for (qsizetype i = 0; i < terms.size(); ++i) {
      qint64 expected = 0;
      for (const QString& text : texts) expected += searched(text, terms[i]);
      ASSERT_EQ(counter.occurrences(i), expected) << "round " << round << ", term " << terms[i].toStdString();
    }
  }
}

}  // namespace
