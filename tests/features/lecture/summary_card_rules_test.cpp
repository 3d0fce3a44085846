// The summary card's rules: the text read aloud in the words of a language's message table, the language
// it is read in (Traditional Chinese when the summary names none or an unknown one), the speed labels,
// the removal of one exam point and the labels of source chips.

#include "core/language/app_languages.h"
#include "features/lecture/widgets/summary_card_rules.h"
#include "l10n/app_localizations_delegate.h"

#include <gtest/gtest.h>

using namespace summary_card;

namespace {

// Checks the card's rules as plain functions, each from a table of inputs and expected results,
// with no controller, container or speech engine. Expected texts are literal sentences from the
// real English, Japanese, Chinese and Arabic message tables, so a changed translation shows up
// here as well. The removal cases compare both exam point lists, to show that the list not named
// stays whole.
LectureSummaryResult summaryOf(LectureSummaryResult::Fields fields) { return LectureSummaryResult(std::move(fields)); }

// The cases below hold the result by reference, so the table has to outlive them.
const AppLocalizations& table(const char* language, const char* script = "") {
  return lookupAppLocalizations(AppLocale(QString::fromLatin1(language), QString::fromLatin1(script)));
}

TEST(SummaryCardRulesTest, TheTextReadAloud) {
  struct Case {
    const char* label;
    // Fields instead of a finished summary, so that a case names only the parts it fills.
    LectureSummaryResult::Fields fields;
    const AppLocalizations& words;
    QString expected;
  };
  // The parts are joined with single spaces and no punctuation is added, hence "F equals m a Point
  // 2". Points are trimmed and numbered from 1, and a part with nothing in it also loses its
  // heading.
  const Case cases[] = {
      {"overview only, trimmed", {.overview = QStringLiteral("  Forces and motion. \n")}, table("en"),
       QStringLiteral("Class summary. Forces and motion.")},
      {"overview, two key points and keywords",
       {.overview = QStringLiteral("Forces."),
        .keyPoints = {QStringLiteral(" F equals m a "), QStringLiteral("Units matter")},
        .keywords = {QStringLiteral("force"), QStringLiteral("mass"), QStringLiteral("acceleration")}},
       table("en"),
       QStringLiteral("Class summary. Forces. Key points. Point 1: F equals m a Point 2: Units matter "
                      "Keywords: force, mass, acceleration")},
      {"a blank overview is left out",
       {.overview = QStringLiteral(" \t"), .keyPoints = {QStringLiteral("Only point")}}, table("en"),
       QStringLiteral("Key points. Point 1: Only point")},
      {"keywords only", {.keywords = {QStringLiteral("Newton")}}, table("en"), QStringLiteral("Keywords: Newton")},
      {"only manual exam points: nothing to read",
       {.examPoints = {}, .manualExamPoints = {QStringLiteral("Derive F=ma")}}, table("en"), QString()},
      {"the words of another table",
       {.overview = QStringLiteral("力と運動"), .keyPoints = {QStringLiteral("F=ma")}, .keywords = {QStringLiteral("力")}},
       table("ja"), QStringLiteral("授業の要約です。 力と運動 要点です。 ポイント 1：F=ma キーワード： 力")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ttsText(summaryOf(c.fields), c.words), c.expected);
  }
}

TEST(SummaryCardRulesTest, TheReadAloudLanguageAndItsSpeechLocale) {
  struct Case {
    QString outputTag;
    QString tag;
    QString speechLocale;
  };
  // An empty, unknown or differently cased tag falls back to Traditional Chinese, so "JA" does not
  // find Japanese. The speech locale is a separate tag that names a region: zh-Hant is spoken as
  // zh-TW.
  const Case cases[] = {
      {QString(), QStringLiteral("zh-Hant"), QStringLiteral("zh-TW")},
      {QStringLiteral("klingon"), QStringLiteral("zh-Hant"), QStringLiteral("zh-TW")},
      // Tags match exactly, as stored.
      {QStringLiteral("JA"), QStringLiteral("zh-Hant"), QStringLiteral("zh-TW")},
      {QStringLiteral("ja"), QStringLiteral("ja"), QStringLiteral("ja-JP")},
      {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hans"), QStringLiteral("zh-CN")},
      {QStringLiteral("en"), QStringLiteral("en"), QStringLiteral("en-US")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputTag.toStdString());
    const AppLanguage language = ttsLanguage(c.outputTag);
    EXPECT_EQ(language.tag, c.tag);
    EXPECT_EQ(speechLocaleTag(language), c.speechLocale);
  }
  // The words of the empty tag's language are the Traditional Chinese ones.
  EXPECT_EQ(lookupAppLocalizations(ttsLanguage(QString()).locale).ttsSummaryIntro(), QStringLiteral("課堂摘要。"));
}

TEST(SummaryCardRulesTest, SpeedLabels) {
  // Rates are matched exactly, without a tolerance: 0.7200001 is not taken for 0.72 and gets the
  // label 1.0×.
  const std::pair<double, const char*> cases[] = {
      {0.38, "0.8×"}, {0.48, "1.0×"}, {0.58, "1.2×"}, {0.72, "1.5×"},
      // No row matches: the normal speed's label.
      {0.5, "1.0×"},  {0.0, "1.0×"},  {0.7200001, "1.0×"},
  };
  for (const auto& [rate, label] : cases) {
    SCOPED_TRACE(rate);
    // The × takes two bytes in UTF-8; read as Latin-1 it would become two characters.
    EXPECT_EQ(speedLabel(rate), QString::fromUtf8(label));
  }
}

TEST(SummaryCardRulesTest, RemovingAnExamPointShortensOnlyItsList) {
  const LectureSummaryResult summary = summaryOf({.overview = QStringLiteral("Forces"),
                                                  .examPoints = {"A1", "A2", "A3"},
                                                  .manualExamPoints = {"M1", "M2"},
                                                  .outputLang = QStringLiteral("en")});
  struct Case {
    ExamPointList list;
    qsizetype index;
    // Empty when the index lies outside the named list: with two manual points, index 2 is already
    // past the end.
    std::optional<std::pair<QStringList, QStringList>> expected;  // AI points, manual points
  };
  const Case cases[] = {
      {ExamPointList::ai, 1, std::pair{QStringList{"A1", "A3"}, QStringList{"M1", "M2"}}},
      {ExamPointList::ai, 0, std::pair{QStringList{"A2", "A3"}, QStringList{"M1", "M2"}}},
      {ExamPointList::manual, 1, std::pair{QStringList{"A1", "A2", "A3"}, QStringList{"M1"}}},
      {ExamPointList::manual, 2, std::nullopt},
      {ExamPointList::ai, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.list == ExamPointList::ai ? "ai " : "manual ") << c.index);
    const std::optional<LectureSummaryResult> result = removeExamPoint(summary, c.list, c.index);
    // Stops on a mismatch, so c.expected is known to hold a value wherever it is read below.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    // Both are empty here, so there are no lists to compare.
    if (!result) continue;
    EXPECT_EQ(result->examPoints(), c.expected->first);
    EXPECT_EQ(result->manualExamPoints(), c.expected->second);
    // Everything else stays.
    EXPECT_EQ(result->overview(), summary.overview());
    EXPECT_EQ(result->outputLang(), summary.outputLang());
  }
}

TEST(SummaryCardRulesTest, SourceChips) {
  // The ids have gaps, so a segment has to be found by its id and not by its position: id 9 is the
  // second entry.
  const QList<SegmentStart> segments{{.id = 7, .startMs = 0}, {.id = 9, .startMs = 65'400}, {.id = 12, .startMs = 3'725'000}};
  struct Case {
    qint64 id;
    const AppLocalizations& words;
    SourceChip expected;
  };
  // Minutes are not split into hours: 3'725'000 ms is 3725 s, or 62 minutes and 5 seconds. A start
  // of 0 is a real position to seek to, unlike the empty one of a missing segment.
  const Case cases[] = {
      {9, table("en"), {QStringLiteral("Source 01:05"), 65'400}},
      {7, table("en"), {QStringLiteral("Source 00:00"), 0}},
      {12, table("en"), {QStringLiteral("Source 62:05"), 3'725'000}},
      // A segment that is gone: its id, nothing to seek to.
      {8, table("en"), {QStringLiteral("Source #8"), std::nullopt}},
      {9, table("ar"), {QStringLiteral("المصدر 01:05"), 65'400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sourceChip(c.id, segments, c.words), c.expected);
  }
  // With no segments at all, even id 9 from the table above gets the plain id label.
  EXPECT_EQ(sourceChip(9, {}, table("en")), (SourceChip{QStringLiteral("Source #9"), std::nullopt}));
}

}  // namespace
