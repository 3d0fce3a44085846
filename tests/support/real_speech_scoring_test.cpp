// The scoring of the recall tests and benchmark: a wrong scoring would let a deaf recogniser pass.

#include "support/real_speech.h"

#include <gtest/gtest.h>

namespace {

using test_support::editDistance;
using test_support::scoringUnits;
using test_support::unitRecall;

// One scoring example: `errors` is the expected editDistance, `recall` the expected unitRecall,
// and `name` becomes part of the test's name. The texts are UTF-8.
struct ScoreCase {
  const char* name;
  const char* language;
  const char* said;
  const char* heard;
  qsizetype errors;
  double recall;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.name; }

class RecallScoring : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(RecallScoring, CountsErrorsAndOrderedRecall) {
  const ScoreCase& c = GetParam();
  // Just the two pairs the Chinese cases need; 学 and 习 have no entry and are compared as they are.
  const QHash<QChar, QChar> traditional{{QChar(0x4E3A), QChar(0x70BA)}, {QChar(0x4EEC), QChar(0x5011)}};  // 为→為, 们→們
  const QString language = QString::fromLatin1(c.language);
  const QStringList said = scoringUnits(QString::fromUtf8(c.said), language, traditional);
  const QStringList heard = scoringUnits(QString::fromUtf8(c.heard), language, traditional);
  EXPECT_EQ(editDistance(said, heard), c.errors);
  // A tolerance is used because shares such as 1/3 have no exact double.
  EXPECT_NEAR(unitRecall(said, heard), c.recall, 1e-9);
}

// In keywordAlone, 3 of 10 words survive in order ("with a stethoscope"), giving 0.3; the other 7
// become 3 by 3 replacements and 4 deletions, so 7 errors. The names must be unique and free of
// spaces, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecallScoring,
    ::testing::Values(
        ScoreCase{"same", "en", "The lecture starts at nine.", "the lecture starts at 9", 0, 1.0},
        ScoreCase{"keywordAlone", "en", "Doctors can hear that as a murmur with a stethoscope.",
                  "Just come here with a stethoscope", 7, 0.3},
        ScoreCase{"addedLeadingWords", "en", "The lecture starts", "and the lecture starts", 1, 1.0},
        ScoreCase{"repeatedWordCountsOnce", "en", "one or more cells", "more more more", 3, 0.25},
        ScoreCase{"outOfOrder", "en", "heart sends blood", "blood sends heart", 2, 1.0 / 3},
        ScoreCase{"nothingHeard", "es", "La luz viaja", "", 3, 0.0},
        ScoreCase{"accentsCount", "es", "energía química", "energia química", 1, 0.5},
        ScoreCase{"chineseByCharacters", "zh", "我们学习", "我們学", 1, 0.75},
        ScoreCase{"chinesePunctuationIgnored", "zh", "光合作用。", "光合作用", 0, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// With 500 ms allowed, the final at 600 reaches 1100 and joins the sentence at 1000, and 4600
// reaches 5100 and joins the one at 5000. 200 reaches just 700 and is dropped. The third sentence
// keeps its empty text, so positions still match.
TEST(RecallCorpusTranscripts, FinalsJoinUnderTheSentenceTheyStartIn) {
  const std::vector<qint64> starts{1000, 5000, 9000};
  const QList<QPair<qint64, QString>> finals{
      {600, QStringLiteral("early but close")}, {1300, QStringLiteral("first")}, {3000, QStringLiteral("still first")},
      {4600, QStringLiteral("second, started early")}, {200, QStringLiteral("before everything")}};
  const QStringList texts = test_support::transcriptsPerSentence(starts, finals, 500);
  EXPECT_EQ(texts, (QStringList{QStringLiteral("early but close first still first"),
                                QStringLiteral("second, started early"), QString()}));
}

}  // namespace
