// Rules that the translated message texts must keep: exact texts where the product fixes them, texts
// that must equal another key's text, words that must stay (product names, file types, formulas), the
// order of words and numbers where a language reads differently from English, line counts and the colon
// of failure messages. Each row names its key through the generated class, so a renamed key stops this
// file from compiling instead of silently testing nothing.

#include "core/app_locale.h"
#include "l10n/app_localizations_delegate.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <ostream>

namespace {

const QStringList kLanguages = {"ar", "de", "en", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh-Hant"};

const AppLocalizations& table(const QString& tag) { return lookupAppLocalizations(AppLocale::fromTag(tag)); }

// One message of the table, with fixed arguments where it has parameters.
struct Text {
  const char* name;
  std::function<QString(const AppLocalizations&)> read;
};

#define KEY(key) \
  Text { #key, [](const AppLocalizations& t) { return t.key(); } }
#define CALL(key, ...) \
  Text { #key "(" #__VA_ARGS__ ")", [](const AppLocalizations& t) { return t.key(__VA_ARGS__); } }

enum class Rule {
  Exact,          // the text is `expected`
  SameAs,         // the text equals `other` in language `otherLanguage` (the row's own when empty)
  ContainsTextOf, // the text contains `other` of the same language
  Contains,       // the text contains `expected`
  NotContains,    // the text does not contain `expected`
  StartsWith,     // the text starts with `expected`
  NotStartsWith,  // the text does not start with `expected`
  EndsWith,       // the text ends with `expected`
  Lines,          // the text has `lines` lines
  FailureColon,   // the text ends in the language's failure colon followed by the argument "E"
};

struct RuleRow {
  const char* languages;  // space-separated tags, or "all"
  Text text;
  Rule rule;
  QString expected = {};
  Text other = {nullptr, nullptr};
  const char* otherLanguage = "";
  int line = -1;  // 0-based line the rule looks at; -1: the whole text
  int lines = 0;
};

std::ostream& operator<<(std::ostream& out, const RuleRow& row) { return out << row.text.name << " [" << row.languages << "]"; }

QStringList languagesOf(const RuleRow& row) {
  const QString list = QString::fromLatin1(row.languages);
  return list == QStringLiteral("all") ? kLanguages : list.split(QLatin1Char(' '));
}

// The separator a failure message puts between the name of what failed and the failure's text.
QString failureColon(const QString& tag) {
  if (tag == QStringLiteral("ja") || tag.startsWith(QStringLiteral("zh"))) return QStringLiteral("：");
  if (tag == QStringLiteral("fr")) return QStringLiteral(" : ");
  return QStringLiteral(": ");
}

void check(const RuleRow& row, const QString& tag) {
  const AppLocalizations& language = table(tag);
  QString text = row.text.read(language);
  if (row.line >= 0) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_LT(row.line, lines.size()) << text.toStdString();
    text = lines[row.line];
  }
  const std::string shown = text.toStdString();
  switch (row.rule) {
    case Rule::Exact:
      EXPECT_EQ(text, row.expected);
      break;
    case Rule::SameAs: {
      const QString otherTag = *row.otherLanguage ? QString::fromLatin1(row.otherLanguage) : tag;
      EXPECT_EQ(text, row.other.read(table(otherTag))) << "the text of " << row.other.name << " in " << otherTag.toStdString();
      break;
    }
    case Rule::ContainsTextOf: {
      const QString other = row.other.read(language);
      EXPECT_TRUE(text.contains(other)) << shown << " lacks " << other.toStdString();
      break;
    }
    case Rule::Contains:
      EXPECT_TRUE(text.contains(row.expected)) << shown << " lacks " << row.expected.toStdString();
      break;
    case Rule::NotContains:
      EXPECT_FALSE(text.contains(row.expected)) << shown << " holds " << row.expected.toStdString();
      break;
    case Rule::StartsWith:
      EXPECT_TRUE(text.startsWith(row.expected)) << shown;
      break;
    case Rule::NotStartsWith:
      EXPECT_FALSE(text.startsWith(row.expected)) << shown;
      break;
    case Rule::EndsWith:
      EXPECT_TRUE(text.endsWith(row.expected)) << shown;
      break;
    case Rule::Lines:
      EXPECT_EQ(text.split(QLatin1Char('\n')).size(), row.lines) << shown;
      break;
    case Rule::FailureColon: {
      const QString colon = failureColon(tag);
      EXPECT_TRUE(text.endsWith(colon + QStringLiteral("E"))) << shown;
      // No second kind of colon before the argument: "：" with no blank after it, ":" with the blanks of
      // the language only.
      const QString head = text.left(text.size() - colon.size() - 1);
      EXPECT_FALSE(head.endsWith(QLatin1Char(' ')) || head.endsWith(QStringLiteral("："))) << shown;
      break;
    }
  }
}

class MessageRules : public ::testing::TestWithParam<RuleRow> {};

TEST_P(MessageRules, Hold) {
  for (const QString& tag : languagesOf(GetParam())) {
    SCOPED_TRACE(tag.toStdString());
    check(GetParam(), tag);
  }
}

const QString kError = QStringLiteral("E");

// Texts of the lecture screens.
INSTANTIATE_TEST_SUITE_P(
    LectureScreens, MessageRules,
    ::testing::Values(
        // Names that stay in Latin letters.
        RuleRow{"all", KEY(cloudTranscribing), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", KEY(stepCloudTitle), Rule::Contains, QStringLiteral("STT")},
        RuleRow{"all", KEY(aiSttButton), Rule::Contains, QStringLiteral("STT")},
        RuleRow{"all", KEY(importedNoTranscript), Rule::Contains, QStringLiteral("STT"), {}, "", 1},
        RuleRow{"all", KEY(exportTxt), Rule::Contains, QStringLiteral("TXT")},
        RuleRow{"all", KEY(exportSrt), Rule::Contains, QStringLiteral("SRT")},
        RuleRow{"all", KEY(examPointHint), Rule::Contains, QStringLiteral("F=ma")},
        // The cloud step has one name everywhere it appears.
        RuleRow{"all", KEY(aiSttButton), Rule::SameAs, {}, KEY(stepCloudTitle)},
        RuleRow{"zh", KEY(stepCloudTitle), Rule::Exact, QStringLiteral("AI语音转写STT")},
        RuleRow{"zh-Hant", KEY(stepCloudTitle), Rule::Exact, QStringLiteral("AI語音轉寫STT")},
        RuleRow{"zh", KEY(importedNoTranscript), Rule::Contains, QStringLiteral("AI语音转写STT"), {}, "", 1},
        RuleRow{"zh-Hant", KEY(importedNoTranscript), Rule::Contains, QStringLiteral("AI語音轉寫STT"), {}, "", 1},
        RuleRow{"all", KEY(importedNoTranscript), Rule::Lines, {}, {}, "", -1, 2},
        // The notes continue `aiContentGenerated`; Japanese and Korean start a new sentence.
        RuleRow{"ja", CALL(quizAddedNote, 4), Rule::StartsWith, QStringLiteral("。")},
        RuleRow{"ja", CALL(quizFailedNote, kError), Rule::StartsWith, QStringLiteral("。")},
        RuleRow{"ko", CALL(quizAddedNote, 4), Rule::StartsWith, QStringLiteral(". ")},
        RuleRow{"ko", CALL(quizFailedNote, kError), Rule::StartsWith, QStringLiteral(". ")},
        // Words before the number.
        RuleRow{"ja ko es ar zh zh-Hant", CALL(segmentsWritten, 12), Rule::NotStartsWith, QStringLiteral("12")},
        // Step numbers are the English ones.
        RuleRow{"all", KEY(finishStep3First), Rule::Contains, QStringLiteral("3")},
        RuleRow{"all", CALL(workflowStep, 1), Rule::Contains, QStringLiteral("2")},
        // Failure messages: the name of what failed, the colon, the failure's text.
        RuleRow{"all", CALL(shareAudioFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(exportFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(diagramFallback, kError), Rule::FailureColon},
        RuleRow{"all", CALL(diagramFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(summaryFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(quizFailedNote, kError), Rule::FailureColon}));

// Texts of the shell, the today page, the course list and the common buttons.
INSTANTIATE_TEST_SUITE_P(
    ShellAndCommon, MessageRules,
    ::testing::Values(
        RuleRow{"en", KEY(deleteLabel), Rule::Exact, QStringLiteral("Delete")},
        RuleRow{"ar", KEY(deleteLabel), Rule::Exact, QStringLiteral("حذف")},
        RuleRow{"de", KEY(deleteLabel), Rule::Exact, QStringLiteral("Löschen")},
        RuleRow{"es", KEY(deleteLabel), Rule::Exact, QStringLiteral("Eliminar")},
        RuleRow{"fr", KEY(deleteLabel), Rule::Exact, QStringLiteral("Supprimer")},
        RuleRow{"hi", KEY(deleteLabel), Rule::Exact, QStringLiteral("हटाएँ")},
        RuleRow{"ja", KEY(deleteLabel), Rule::Exact, QStringLiteral("削除")},
        RuleRow{"ko", KEY(deleteLabel), Rule::Exact, QStringLiteral("삭제")},
        RuleRow{"pt", KEY(deleteLabel), Rule::Exact, QStringLiteral("Excluir")},
        RuleRow{"zh", KEY(deleteLabel), Rule::Exact, QStringLiteral("删除")},
        RuleRow{"zh-Hant", KEY(deleteLabel), Rule::Exact, QStringLiteral("刪除")},
        // The empty courses tile names the second tab by its own label.
        RuleRow{"all", KEY(addFirstCourse), Rule::ContainsTextOf, {}, KEY(tabLectures)},
        RuleRow{"en", KEY(tabLectures), Rule::Exact, QStringLiteral("Classes")},
        RuleRow{"de", KEY(tabLectures), Rule::Exact, QStringLiteral("Kurse")},
        RuleRow{"ja", KEY(tabLectures), Rule::Exact, QStringLiteral("授業")},
        RuleRow{"zh", KEY(tabLectures), Rule::Exact, QStringLiteral("课堂")},
        // Two blanks on each side of the dot; Japanese and Korean put the word for class first.
        RuleRow{"all", CALL(lectureCountLatest, 7, QStringLiteral("T")), Rule::Contains, QStringLiteral("  ·  ")},
        RuleRow{"all", CALL(lectureCountLatest, 7, QStringLiteral("T")), Rule::EndsWith, QStringLiteral("  ·  T")},
        RuleRow{"ja", CALL(lectureCountLatest, 7, QStringLiteral("T")), Rule::Exact, QStringLiteral("授業 7 回  ·  T")},
        RuleRow{"ko", CALL(lectureCountLatest, 7, QStringLiteral("T")), Rule::StartsWith, QStringLiteral("수업 7")},
        RuleRow{"fr", KEY(split), Rule::Exact, QStringLiteral("Couper")},
        RuleRow{"es pt", KEY(split), Rule::Exact, QStringLiteral("Dividir")},
        // The Arabic example name is an Arabic one, not the English example spelled in Arabic letters.
        RuleRow{"ar", KEY(professorHint), Rule::NotContains, QStringLiteral("Wang")},
        RuleRow{"ar", KEY(professorHint), Rule::NotContains, QStringLiteral("وانغ")},
        RuleRow{"all", CALL(addFailed, kError), Rule::FailureColon}));

// Texts of the review tab and the quiz.
INSTANTIATE_TEST_SUITE_P(
    ReviewAndQuiz, MessageRules,
    ::testing::Values(
        RuleRow{"all", CALL(reviewStats, 3, 10), Rule::Contains, QStringLiteral(" · ")},
        RuleRow{"all", CALL(reviewStatsWithAccuracy, 3, 10, 67), Rule::Contains, QStringLiteral(" · ")},
        RuleRow{"all", CALL(quizScore, 7, 10, 70), Rule::Contains, QStringLiteral("7 / 10")},
        RuleRow{"all", CALL(quizProgress, 3, 10), Rule::Contains, QStringLiteral("3/10")},
        // A blank before the percent sign in German and French only.
        RuleRow{"de fr", CALL(quizScore, 7, 10, 70), Rule::Contains, QStringLiteral("70 %")},
        RuleRow{"de fr", CALL(reviewStatsWithAccuracy, 3, 10, 67), Rule::Contains, QStringLiteral("67 %")},
        RuleRow{"ar en es hi ja ko pt zh zh-Hant", CALL(quizScore, 7, 10, 70), Rule::Contains, QStringLiteral("70%")},
        RuleRow{"de", CALL(quizScore, 7, 10, 70), Rule::Exact, QStringLiteral("7 / 10 richtig (70 %)")},
        // Full-width parentheses in Chinese and Japanese.
        RuleRow{"zh", CALL(quizScore, 7, 10, 70), Rule::Exact, QStringLiteral("7 / 10 题正确（70%）")},
        RuleRow{"ja zh-Hant", CALL(quizScore, 7, 10, 70), Rule::EndsWith, QStringLiteral("（70%）")},
        RuleRow{"en de fr pt", KEY(quiz), Rule::Exact, QStringLiteral("Quiz")},
        RuleRow{"en de fr pt", CALL(quizProgress, 3, 10), Rule::Exact, QStringLiteral("Quiz 3/10")},
        RuleRow{"en fr", KEY(answerWrong), Rule::Exact, QStringLiteral("Incorrect")},
        // Written alike in both Chinese scripts.
        RuleRow{"zh-Hant", KEY(all), Rule::SameAs, {}, KEY(all), "zh"},
        RuleRow{"zh-Hant", KEY(finish), Rule::SameAs, {}, KEY(finish), "zh"},
        RuleRow{"zh", KEY(all), Rule::Exact, QStringLiteral("全部")},
        RuleRow{"zh", KEY(finish), Rule::Exact, QStringLiteral("完成")},
        // A word before the first number.
        RuleRow{"ja", CALL(reviewStats, 3, 10), Rule::StartsWith, QStringLiteral("問題 3")},
        RuleRow{"ko", CALL(reviewStats, 3, 10), Rule::StartsWith, QStringLiteral("문제 3")},
        RuleRow{"zh", CALL(reviewStats, 3, 10), Rule::Exact, QStringLiteral("题库 3 题 · 已作答 10 次")},
        RuleRow{"ja", CALL(reviewStatsWithAccuracy, 3, 10, 67), Rule::StartsWith, QStringLiteral("問題 3")},
        RuleRow{"ko", CALL(reviewStatsWithAccuracy, 3, 10, 67), Rule::StartsWith, QStringLiteral("문제 3")},
        RuleRow{"zh", CALL(reviewStatsWithAccuracy, 3, 10, 67), Rule::StartsWith, QStringLiteral("题库 3 题 · ")},
        RuleRow{"zh", CALL(dueToday, 5), Rule::Exact, QStringLiteral("今日到期 5 个知识点")},
        RuleRow{"hi ja ko zh-Hant", CALL(dueToday, 5), Rule::NotStartsWith, QStringLiteral("5")},
        // One line break in the two longer hints.
        RuleRow{"all", KEY(reviewEmptyHint), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(noRecordingQuizYet), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(reviewEmptyHint), Rule::Contains, QStringLiteral("2")}));

}  // namespace
