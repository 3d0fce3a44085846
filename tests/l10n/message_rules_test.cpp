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

// The tags that "all" stands for in a row. A language added here is at once held to those rows,
// while rows that list their tags by name have to be extended by hand.
const QStringList kLanguages = {"ar", "de", "en", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh-Hant"};

// Resolves a tag in the same way for the language under test and for the second language of a
// SameAs row, so both sides of such a comparison come from the same lookup.
const AppLocalizations& table(const QString& tag) { return lookupAppLocalizations(AppLocale::fromTag(tag)); }

// One message of the table, with fixed arguments where it has parameters.
struct Text {
  // Points to a string literal built by KEY or CALL, so it stays valid for the whole run and needs
  // no owner. It is used for test output alone and is null in the default `other` of a row.
  const char* name;
  // Takes the table as its argument, so that one row can be read in language after language. In
  // the default `other` the function is empty, and calling it would throw std::bad_function_call;
  // check() therefore calls `other` under just the three rules that compare with a second message.
  std::function<QString(const AppLocalizations&)> read;
};

// Uses the key twice, as the printed name and as the member to call: KEY(split) gives the name
// "split" and a function that returns split() of the table it is handed. It fits messages without
// parameters; the others need CALL.
#define KEY(key) \
  Text { #key, [](const AppLocalizations& t) { return t.key(); } }
// The arguments are stringified as written, so CALL(exportFailed, kError) prints as
// "exportFailed(kError)" and not with the constant's value. The lambda captures nothing, which
// means that arguments must be literals, temporaries or constants of namespace scope such as
// kError; a local variable would not compile. They are evaluated anew at each read.
#define CALL(key, ...) \
  Text { #key "(" #__VA_ARGS__ ")", [](const AppLocalizations& t) { return t.key(__VA_ARGS__); } }

// The rule decides which fields of the row count. The text rules read `expected`, the three rules
// about a second message read `other`, Lines reads `lines`, and FailureColon takes what it needs
// from the language. A new rule needs a case in check() and a decision whether it should see the
// Arabic isolation marks, which are removed for all rules but Exact and FailureColon.
enum class Rule {
  Exact,          // the text is `expected`
  // Serves two kinds of comparison. With `otherLanguage` left empty it ties two keys together
  // within a language, as with aiSttButton and stepCloudTitle; with "zh" filled in, a zh-Hant row
  // ties the same key together across the two scripts.
  SameAs,         // the text equals `other` in language `otherLanguage` (the row's own when empty)
  ContainsTextOf, // the text contains `other` of the same language
  QuotesTextOf,   // the text contains `other` of the same language inside the language's quotation marks
  // The search is case-sensitive, and the rows rely on it: oauthStateMismatch must hold "State" in
  // German but "state" in French. `expected` must not be left empty here, because a text contains
  // the empty string anyway and the row would check nothing.
  Contains,       // the text contains `expected`
  // An empty text would satisfy this rule; that texts are filled is a matter for the table test,
  // not for these rows. To rule out both spellings at once a row can name their common part, as
  // the Arabic oauthStateMismatch row does with "tate" for "State" and "state".
  NotContains,    // the text does not contain `expected`
  // A blank at the end of `expected` counts. "80 " for charsLabel(80) demands the number and a
  // separating blank, so the Korean "80자" would fail it and has an Exact row of its own.
  StartsWith,     // the text starts with `expected`
  NotStartsWith,  // the text does not start with `expected`
  // Also fixes what stands before the end. "0 / 240 MB" for speechModelDownloading(0, 240) checks
  // the order of the two numbers, the blanks around the slash and the unit in one row, while
  // leaving the words before them free.
  EndsWith,       // the text ends with `expected`
  NotEndsWith,    // the text does not end with `expected`
  // Counts the pieces between line breaks, so a break at the very start or end adds an empty line.
  // codeEnterHint begins with a break and has two lines: an empty one and the one with words.
  Lines,          // the text has `lines` lines
  // The row must pass kError as the last text of the message, because check() looks for exactly
  // that "E" at the end. The rule is not limited to failures: signedInAs and usingCustomModel put
  // their argument after the same separator and are held to it too.
  FailureColon,   // the text ends in the language's failure colon followed by the argument "E"
};

// Rows fill this aggregate by position, so the order of the fields is part of how each row is
// written, and a new field belongs at the end. A row that needs a late field has to fill the ones
// before it: `{}, {}, "", -1, 2` after Rule::Lines leaves `expected`, `other` and `otherLanguage`
// empty, looks at the whole text and asks for two lines.
struct RuleRow {
  // Exactly one blank goes between two tags. The list is split without dropping empty parts, so a
  // doubled or trailing blank would produce an empty tag. "all" is recognised only when it is the
  // entire string; next to other tags it would be taken for a tag itself.
  const char* languages;  // space-separated tags, or "all"
  Text text;
  Rule rule;
  // Compared as it stands, with the blanks, the script and the kind of punctuation it is written
  // in. It stays empty in rows that measure against `other`, count lines or check the failure
  // separator.
  QString expected = {};
  // Has to be filled for SameAs, ContainsTextOf and QuotesTextOf; the compiler does not ask for
  // it, since the default is a pair of nulls.
  Text other = {nullptr, nullptr};
  // Empty rather than null by default: check() looks at the first character to see whether a tag
  // was given, which would be undefined for a null pointer.
  const char* otherLanguage = "";
  // Narrows the rule to one line before anything is compared. In the row for importedNoTranscript
  // the value 1 demands "STT" in the second line, so a mention in the first would not do. The row
  // for noNodesHint likewise looks for the quoted button in its second line.
  int line = -1;  // 0-based line the rule looks at; -1: the whole text
  // Read by Rule::Lines alone. Splitting a text gives at least one piece, so a Lines row that
  // leaves this at 0 fails in place of passing by accident.
  int lines = 0;
};

// GoogleTest finds this operator through the namespace of RuleRow and uses it to print the
// parameter, for instance as "exportFailed(kError) [all]". Without it the output would show the
// raw bytes of the structure.
std::ostream& operator<<(std::ostream& out, const RuleRow& row) { return out << row.text.name << " [" << row.languages << "]"; }

// Expands the row's language column: "all" gives the eleven tags of kLanguages, and "es pt" gives
// those two in the order written. The tags are not compared with kLanguages, so a mistyped one
// goes on to the lookup unnoticed here.
QStringList languagesOf(const RuleRow& row) {
  const QString list = QString::fromLatin1(row.languages);
  return list == QStringLiteral("all") ? kLanguages : list.split(QLatin1Char(' '));
}

// The separator a failure message puts between the name of what failed and the failure's text.
QString failureColon(const QString& tag) {
  // The full-width colon brings its own space, so no blank follows it. The prefix test takes in
  // both zh and zh-Hant, which share this separator although their quotation marks differ.
  if (tag == QStringLiteral("ja") || tag.startsWith(QStringLiteral("zh"))) return QStringLiteral("：");
  // Three characters: a narrow no-break space that keeps the colon with the word before it, the
  // colon, and an ordinary blank. A plain blank before the colon looks much the same on screen but
  // does not match.
  if (tag == QStringLiteral("fr")) return QStringLiteral("\u202F: ");
  // Covers Arabic and Korean as well as the languages in Latin letters and Hindi. Korean therefore
  // differs from Japanese and Chinese here, and a further language gets this form unless it is
  // given a branch above.
  return QStringLiteral(": ");
}

// A text argument as a message of the language shows it: isolated from the text around it in Arabic.
QString argument(const QString& tag, const QString& text) {
  // In Arabic the one-letter argument "E" grows to three characters, U+2068, E and U+2069. The
  // FailureColon check needs this form both to match the end of the text and to cut off the right
  // number of characters. Numbers are not wrapped, so this applies to text arguments alone.
  return tag == QStringLiteral("ar") ? QChar(0x2068) + text + QChar(0x2069) : text;
}

// The quotation marks a text puts around a quoted button or text of its own language.
std::pair<QString, QString> quotationMarks(const QString& tag) {
  // Guillemets without inner spaces. The rows about the AI settings path spell the marks of their
  // language out themselves, so a change of marks in this function has to be made in those rows as
  // well.
  if (tag == QStringLiteral("ar") || tag == QStringLiteral("es")) return {QStringLiteral("«"), QStringLiteral("»")};
  // The narrow spaces belong to the marks here. A caller that joins opening mark, text and closing
  // mark gets the spacing right without knowing about French.
  if (tag == QStringLiteral("fr")) return {QStringLiteral("«\u202F"), QStringLiteral("\u202F»")};
  // The closing mark is the same character that opens a quotation in English, so the two German
  // marks must not be replaced by the pair returned at the end.
  if (tag == QStringLiteral("de")) return {QStringLiteral("„"), QStringLiteral("“")};
  // The tag is compared in full, unlike in failureColon(): Traditional Chinese shares the corner
  // brackets with Japanese, while Simplified Chinese falls through to the curly marks below.
  if (tag == QStringLiteral("ja") || tag == QStringLiteral("zh-Hant")) return {QStringLiteral("「"), QStringLiteral("」")};
  // What remains of kLanguages at this point is English, Hindi, Korean, Portuguese and Simplified
  // Chinese.
  return {QStringLiteral("“"), QStringLiteral("”")};
}

// Applies one row to one language in a fixed order: read the text, cut it to the wanted line, take
// out the Arabic isolation marks where the rule is about words, then compare. Each step works on
// the result of the one before, so the rule sees the prepared text and not the message as read.
// The function returns void because ASSERT_LT needs to leave it early.
void check(const RuleRow& row, const QString& tag) {
  const AppLocalizations& language = table(tag);
  // A copy of its own, since the steps below replace it by one of its lines or remove characters
  // from it.
  QString text = row.text.read(language);
  if (row.line >= 0) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Guards the index below. A translation with too few lines ends the check for this language
    // with its full text in the output; the assertion leaves only this function, so Hold goes on
    // to the next language.
    ASSERT_LT(row.line, lines.size()) << text.toStdString();
    text = lines[row.line];
  }
  // Arabic isolates its text arguments (U+2068 ... U+2069). The exact rows spell the marks out; the
  // other rules look at the words, so they read the text without them.
  if (tag == QStringLiteral("ar") && row.rule != Rule::Exact && row.rule != Rule::FailureColon) {
    // Lets one row serve all languages. lectureCountLatest(7, "T") must end in "  ·  T"
    // everywhere, but the Arabic text ends in U+2069 after the T; with the two marks gone the same
    // expectation holds. The same goes for "(繁體中文)", where the marks would otherwise stand between
    // the parentheses and the name.
    text.remove(QChar(0x2068)).remove(QChar(0x2069));
  }
  // Taken after the cut and the removal, so that a failure prints the text that was actually
  // compared. For a row about a single line that is the line, not the whole message.
  const std::string shown = text.toStdString();
  // There is no default branch, which lets a compiler that warns about unhandled enumerators point
  // here when a rule is added to the enum without a case.
  switch (row.rule) {
    case Rule::Exact:
      EXPECT_EQ(text, row.expected);
      break;
    case Rule::SameAs: {
      // With "" the first character is the terminating zero, and the language under test is
      // compared with itself under another key. With "zh" in a zh-Hant row the second text comes
      // from the Simplified table.
      const QString otherTag = *row.otherLanguage ? QString::fromLatin1(row.otherLanguage) : tag;
      // The second text is used as read: it is neither cut to a line nor freed of isolation marks.
      // The Arabic comparisons keep to messages without a text argument, such as lecturesShort(7)
      // against lectureCount(7), where there are no marks to differ. The output names the second
      // key and its language, because the two texts alone would not tell where the expectation
      // came from.
      EXPECT_EQ(text, row.other.read(table(otherTag))) << "the text of " << row.other.name << " in " << otherTag.toStdString();
      break;
    }
    case Rule::ContainsTextOf: {
      // Read from the table at test time and not written into the row, so renaming a tab obliges
      // the sentence that mentions it to follow. addFirstCourse is tied to tabLectures in this
      // way: if the Chinese tab stops being "课堂", the hint must change with it.
      const QString other = row.other.read(language);
      EXPECT_TRUE(text.contains(other)) << shown << " lacks " << other.toStdString();
      break;
    }
    case Rule::QuotesTextOf: {
      const auto [open, close] = quotationMarks(tag);
      // Built for each language from its own marks and its own button text. For the German
      // enterNewApiKey this gives "„Löschen“", because the German clear button reads "Löschen";
      // the word without marks, or with the marks of another language, fails.
      const QString quoted = open + row.other.read(language) + close;
      EXPECT_TRUE(text.contains(quoted)) << shown << " lacks " << quoted.toStdString();
      break;
    }
    case Rule::Contains:
      // `text` may be a single line by now, and for Arabic it is free of the marks. An expected
      // text must therefore contain neither a line break in a row that names a line nor an
      // isolation mark in an Arabic row.
      EXPECT_TRUE(text.contains(row.expected)) << shown << " lacks " << row.expected.toStdString();
      break;
    case Rule::NotContains:
      EXPECT_FALSE(text.contains(row.expected)) << shown << " holds " << row.expected.toStdString();
      break;
    case Rule::StartsWith:
      EXPECT_TRUE(text.startsWith(row.expected)) << shown;
      break;
    case Rule::NotStartsWith:
      // Used where a language puts a word before the number: segmentsWritten(12) must not open
      // with "12" in Japanese, whatever the word in front may be. The rule leaves the wording to
      // the translator and fixes the order alone.
      EXPECT_FALSE(text.startsWith(row.expected)) << shown;
      break;
    case Rule::EndsWith:
      EXPECT_TRUE(text.endsWith(row.expected)) << shown;
      break;
    case Rule::NotEndsWith:
      // Paired with NotStartsWith for codeSentTo, this places the address inside the sentence in
      // German, Hindi, Japanese and Korean without fixing the words on either side.
      EXPECT_FALSE(text.endsWith(row.expected)) << shown;
      break;
    case Rule::Lines:
      // One more than the number of line breaks, since empty pieces are kept. Three lines for
      // listeningHint therefore mean exactly two breaks, and a stray break at the end of a
      // translation is counted and fails.
      EXPECT_EQ(text.split(QLatin1Char('\n')).size(), row.lines) << shown;
      break;
    case Rule::FailureColon: {
      const QString colon = failureColon(tag);
      const QString error = argument(tag, QStringLiteral("E"));
      EXPECT_TRUE(text.endsWith(colon + error)) << shown;
      // No second kind of colon before the argument: "：" with no blank after it, ":" with the blanks of
      // the language only.
      const QString head = text.left(text.size() - colon.size() - error.size());
      // Catches a separator that is right at its end but has something extra in front. An English
      // "Failed : E" passes the check above because it ends in ": E", yet the head is "Failed "
      // and its last blank fails here. In the same way a Japanese text with a doubled "：" leaves
      // one in the head. The correct French text passes, since its narrow space was cut off with
      // the colon.
      EXPECT_FALSE(head.endsWith(QLatin1Char(' ')) || head.endsWith(QChar(0x202F)) || head.endsWith(QStringLiteral("："))) << shown;
      break;
    }
  }
}

// Holds no state; it exists to carry the row as the test parameter. All the groups of rows below
// instantiate this one suite under different prefixes, and each row becomes a test of its own. The
// default test names count the rows of a group from 0, so inserting a row shifts the numbers of
// those after it.
class MessageRules : public ::testing::TestWithParam<RuleRow> {};

// One test covers a row in all its languages. A failed expectation in one language does not keep
// the others from being checked, so a single run shows every translation that breaks the rule.
TEST_P(MessageRules, Hold) {
  for (const QString& tag : languagesOf(GetParam())) {
    // Adds the tag to each failure inside check(), whose own messages mostly show the text but not
    // the language it came from.
    SCOPED_TRACE(tag.toStdString());
    check(GetParam(), tag);
  }
}

// Must stay equal to the "E" that the FailureColon case of check() builds for itself; changing one
// without the other makes those rows fail. Being a constant of namespace scope, it can be used
// inside the captureless lambdas of CALL, which read it when the test runs.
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
        // The processing guide has two steps: the diagram waits for the second.
        RuleRow{"all", KEY(finishStep3First), Rule::Contains, QStringLiteral("2")},
        RuleRow{"all", KEY(finishStep3First), Rule::NotContains, QStringLiteral("3")},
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

// A size passed as finished text and not as a number, so the message inserts it unchanged and the
// decimal point is the same in each row. What the rows test is the unit and its spacing: "26.2 MB"
// in English, "26.2MB" in Japanese, "26.2 Mo" in French. The Arabic row can expect the size and
// the unit with one blank between them because isolation marks are removed before the comparison.
const QString kSize = QStringLiteral("26.2");

// Texts of recording and speech.
INSTANTIATE_TEST_SUITE_P(
    RecordingAndSpeech, MessageRules,
    ::testing::Values(
        // Megabytes: "MB", but French "Mo" and Arabic "ميغابايت".
        RuleRow{"en de es hi ja ko pt zh zh-Hant", CALL(speechModelDownloading, 0, 240), Rule::EndsWith,
                QStringLiteral("0 / 240 MB")},
        RuleRow{"en de es hi ja ko pt zh zh-Hant", CALL(speechModelMissing, 240), Rule::Contains, QStringLiteral("240 MB")},
        RuleRow{"en de es hi ja ko pt zh zh-Hant", CALL(speechModelReady, 160), Rule::Contains, QStringLiteral("160 MB")},
        RuleRow{"en de es hi ja ko pt zh zh-Hant", CALL(liveModelDownloading, 240), Rule::Contains,
                QStringLiteral("240 MB")},
        RuleRow{"en de es hi pt", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("26.2 MB")},
        RuleRow{"ja ko zh zh-Hant", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("26.2MB")},
        RuleRow{"ja ko zh zh-Hant", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("25MB")},
        RuleRow{"fr", CALL(speechModelDownloading, 0, 240), Rule::EndsWith, QStringLiteral("0 / 240 Mo")},
        RuleRow{"fr", CALL(speechModelMissing, 240), Rule::Contains, QStringLiteral("240 Mo")},
        RuleRow{"fr", CALL(speechModelReady, 160), Rule::Contains, QStringLiteral("160 Mo")},
        RuleRow{"fr", CALL(liveModelDownloading, 240), Rule::Contains, QStringLiteral("240 Mo")},
        RuleRow{"fr", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("26.2 Mo")},
        RuleRow{"ar", CALL(speechModelDownloading, 0, 240), Rule::EndsWith, QStringLiteral("0 / 240 ميغابايت")},
        RuleRow{"ar", CALL(speechModelMissing, 240), Rule::Contains, QStringLiteral("240 ميغابايت")},
        RuleRow{"ar", CALL(speechModelReady, 160), Rule::Contains, QStringLiteral("160 ميغابايت")},
        RuleRow{"ar", CALL(liveModelDownloading, 240), Rule::Contains, QStringLiteral("240 ميغابايت")},
        RuleRow{"ar", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("26.2 ميغابايت")},
        RuleRow{"ar fr", CALL(audioTooLarge, kSize), Rule::NotContains, QStringLiteral("MB")},
        // Milliseconds of the connection test.
        RuleRow{"de es fr pt", CALL(whisperProbeOk, QStringLiteral("h:1"), QStringLiteral("35")), Rule::Contains,
                QStringLiteral("35 ms")},
        RuleRow{"en hi ja ko zh zh-Hant", CALL(whisperProbeOk, QStringLiteral("h:1"), QStringLiteral("35")),
                Rule::Contains, QStringLiteral("35ms")},
        RuleRow{"ar", CALL(whisperProbeOk, QStringLiteral("h:1"), QStringLiteral("35")), Rule::Contains,
                QStringLiteral("35 م.ث")},
        // Names that stay in Latin letters.
        RuleRow{"all", CALL(whisperProbeOk, QStringLiteral("h:1"), QStringLiteral("35")), Rule::Contains,
                QStringLiteral("Whisper Large-v3")},
        RuleRow{"all", KEY(engineWhisperCloud), Rule::Contains, QStringLiteral("large-v3")},
        RuleRow{"all", KEY(engineWhisperCloudDesc), Rule::Contains, QStringLiteral("Large-v3")},
        RuleRow{"all", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("large-v3")},
        RuleRow{"all", KEY(engineWhisper), Rule::Contains, QStringLiteral("Whisper")},
        RuleRow{"all", KEY(whisperModel), Rule::Contains, QStringLiteral("Whisper")},
        RuleRow{"all", KEY(chatgptNoText), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", CALL(audioTooLarge, kSize), Rule::Contains, QStringLiteral("WAV")},
        // This system offers only its own engines and ways out: no text sends the student to another
        // platform's engine or file manager.
        RuleRow{"all", KEY(engineSheetHint), Rule::NotContains, QStringLiteral("iOS")},
        RuleRow{"all", KEY(engineSheetHint), Rule::NotContains, QStringLiteral("Analyzer")},
        RuleRow{"all", KEY(engineAnalyzerDesc), Rule::NotContains, QStringLiteral("iOS")},
        RuleRow{"all", CALL(cannotOpenShare, QStringLiteral("/home/s/.local/share/tallowin/recordings")), Rule::EndsWith,
                QStringLiteral("/home/s/.local/share/tallowin/recordings")},
        RuleRow{"all", CALL(cannotOpenShare, QStringLiteral("/r")), Rule::NotContains, QStringLiteral("App")},
        RuleRow{"all", CALL(engineWhisperDesc, QStringLiteral("Medium")), Rule::Contains, QStringLiteral("Medium")},
        RuleRow{"all", CALL(listeningHint, QStringLiteral("L")), Rule::Contains, QStringLiteral("Mac"), {}, "", 2},
        RuleRow{"all", CALL(listeningHint, QStringLiteral("L")), Rule::Contains, QStringLiteral("iPhone"), {}, "", 2},
        RuleRow{"de en es fr hi ko pt", KEY(chooseAudioFile), Rule::Contains, QStringLiteral("m4a, mp3, wav, aac")},
        RuleRow{"ja zh zh-Hant", KEY(chooseAudioFile), Rule::Contains, QStringLiteral("m4a、mp3、wav、aac")},
        RuleRow{"ar", KEY(chooseAudioFile), Rule::Contains, QStringLiteral("m4a، mp3، wav، aac")},
        // Line breaks.
        RuleRow{"all", CALL(listeningHint, QStringLiteral("L")), Rule::Lines, {}, {}, "", -1, 3},
        RuleRow{"all", CALL(recordingWithoutLiveText, QStringLiteral("L")), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(recordingReadyHint), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", CALL(chatgptTranscribeConnFailed, kError), Rule::EndsWith, QStringLiteral("\nE")},
        // The menu paths.
        RuleRow{"en", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("Me → Settings")},
        RuleRow{"ar", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("أنا ← الإعدادات")},
        RuleRow{"de", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("Ich → Einstellungen")},
        RuleRow{"es", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("Yo → Ajustes")},
        RuleRow{"fr", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("Moi → Réglages")},
        RuleRow{"hi", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("मैं → सेटिंग्स")},
        RuleRow{"ja", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("マイページ → 設定")},
        RuleRow{"ko", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("나 → 설정")},
        RuleRow{"pt", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("Eu → Configurações")},
        RuleRow{"zh", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("我的 → 设置")},
        RuleRow{"zh-Hant", CALL(whisperCloudUnreachable, QStringLiteral("h:1")), Rule::Contains, QStringLiteral("我的 → 設定")},
        RuleRow{"en", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("Me → Settings")},
        RuleRow{"ar", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("أنا ← الإعدادات")},
        RuleRow{"de", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("Ich → Einstellungen")},
        RuleRow{"es", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("Yo → Ajustes")},
        RuleRow{"fr", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("Moi → Réglages")},
        RuleRow{"hi", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("मैं → सेटिंग्स")},
        RuleRow{"ja", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("マイページ → 設定")},
        RuleRow{"ko", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("나 → 설정")},
        RuleRow{"pt", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("Eu → Configurações")},
        RuleRow{"zh", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("我的 → 设置")},
        RuleRow{"zh-Hant", CALL(whisperCloudUnreachableDetail, QStringLiteral("h:1"), QVariant(502)), Rule::Contains,
                QStringLiteral("我的 → 設定")},
        RuleRow{"en", KEY(liveModelFailed), Rule::Contains, QStringLiteral("Me > Speech model")},
        RuleRow{"ar", KEY(liveModelFailed), Rule::Contains, QStringLiteral("أنا > نموذج الكلام")},
        RuleRow{"de", KEY(liveModelFailed), Rule::Contains, QStringLiteral("Ich > Spracherkennungsmodell")},
        RuleRow{"es", KEY(liveModelFailed), Rule::Contains, QStringLiteral("Yo > Modelo de voz")},
        RuleRow{"fr", KEY(liveModelFailed), Rule::Contains, QStringLiteral("Moi > Modèle vocal")},
        RuleRow{"hi", KEY(liveModelFailed), Rule::Contains, QStringLiteral("मैं > स्पीच मॉडल")},
        RuleRow{"ja", KEY(liveModelFailed), Rule::Contains, QStringLiteral("マイページ > 音声モデル")},
        RuleRow{"ko", KEY(liveModelFailed), Rule::Contains, QStringLiteral("나 > 음성 모델")},
        RuleRow{"pt", KEY(liveModelFailed), Rule::Contains, QStringLiteral("Eu > Modelo de fala")},
        RuleRow{"zh", KEY(liveModelFailed), Rule::Contains, QStringLiteral("我的 > 语音模型")},
        RuleRow{"zh-Hant", KEY(liveModelFailed), Rule::Contains, QStringLiteral("我的 > 語音模型")},
        // The damaged model names the same way to its download.
        RuleRow{"en", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("Me > Speech model")},
        RuleRow{"ar", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("أنا > نموذج الكلام")},
        RuleRow{"de", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("Ich > Spracherkennungsmodell")},
        RuleRow{"es", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("Yo > Modelo de voz")},
        RuleRow{"fr", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("Moi > Modèle vocal")},
        RuleRow{"hi", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("मैं > स्पीच मॉडल")},
        RuleRow{"ja", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("マイページ > 音声モデル")},
        RuleRow{"ko", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("나 > 음성 모델")},
        RuleRow{"pt", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("Eu > Modelo de fala")},
        RuleRow{"zh", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("我的 > 语音模型")},
        RuleRow{"zh-Hant", KEY(liveModelDamaged), Rule::Contains, QStringLiteral("我的 > 語音模型")},
        // Speaker labels; the Traditional texts are read back from stored labels.
        RuleRow{"all", CALL(speakerLabel, QStringLiteral("S1")), Rule::EndsWith, QStringLiteral(" S1")},
        RuleRow{"all", CALL(speakerLabel, QStringLiteral("S1")), Rule::NotStartsWith, QStringLiteral(" ")},
        RuleRow{"zh-Hant", CALL(speakerLabel, QStringLiteral("S1")), Rule::Exact, QStringLiteral("說話者 S1")},
        RuleRow{"zh-Hant", KEY(unknownSpeaker), Rule::Exact, QStringLiteral("未知發言者")},
        // The permission test of the recording session matches the English and Traditional texts.
        RuleRow{"en", KEY(micPermissionDenied), Rule::Contains, QStringLiteral("permission")},
        RuleRow{"zh-Hant", KEY(micPermissionDenied), Rule::Contains, QStringLiteral("權限")},
        // Word choices.
        RuleRow{"fr", KEY(highlight), Rule::Exact, QStringLiteral("Point clé")},
        RuleRow{"zh", KEY(highlight), Rule::Exact, QStringLiteral("重点")},
        RuleRow{"zh-Hant", KEY(highlight), Rule::Exact, QStringLiteral("重點")},
        RuleRow{"ja", KEY(highlight), Rule::Exact, QStringLiteral("重要")},
        RuleRow{"ko", KEY(highlight), Rule::Exact, QStringLiteral("중요")},
        RuleRow{"de", KEY(forcedSplit), Rule::Contains, QStringLiteral("manuell")},
        RuleRow{"es pt", KEY(forcedSplit), Rule::Contains, QStringLiteral("manualmente")},
        RuleRow{"fr", KEY(forcedSplit), Rule::Contains, QStringLiteral("manuellement")},
        RuleRow{"es", CALL(charsLabel, 120), Rule::SameAs, {}, CALL(charsLabel, 120), "pt"},
        RuleRow{"es", KEY(forcedSplit), Rule::SameAs, {}, KEY(forcedSplit), "pt"},
        RuleRow{"es", KEY(apply), Rule::SameAs, {}, KEY(apply), "pt"},
        RuleRow{"ja", KEY(autoCorrect), Rule::Exact, QStringLiteral("自動校正")},
        RuleRow{"zh-Hant", KEY(noSegmentToCorrect), Rule::SameAs, {}, KEY(noSegmentToCorrect), "zh"},
        RuleRow{"zh-Hant", CALL(charsLabel, 120), Rule::SameAs, {}, CALL(charsLabel, 120), "zh"},
        RuleRow{"zh-Hant", KEY(whisperModel), Rule::SameAs, {}, KEY(whisperModel), "zh"},
        RuleRow{"zh-Hant", KEY(corrected), Rule::SameAs, {}, KEY(corrected), "zh"},
        RuleRow{"zh-Hant", KEY(segmentText), Rule::SameAs, {}, KEY(segmentText), "zh"},
        // The number, a blank and the word; Korean joins "자" to the number.
        RuleRow{"ar de en es fr hi ja pt zh zh-Hant", CALL(charsLabel, 80), Rule::StartsWith, QStringLiteral("80 ")},
        RuleRow{"ar de en es fr hi ja pt zh zh-Hant", CALL(charsLabel, 120), Rule::StartsWith, QStringLiteral("120 ")},
        RuleRow{"ar de en es fr hi ja pt zh zh-Hant", CALL(charsLabel, 200), Rule::StartsWith, QStringLiteral("200 ")},
        RuleRow{"ko", CALL(charsLabel, 80), Rule::Exact, QStringLiteral("80자")},
        RuleRow{"ko", CALL(charsLabel, 120), Rule::Exact, QStringLiteral("120자")},
        RuleRow{"ko", CALL(charsLabel, 200), Rule::Exact, QStringLiteral("200자")},
        RuleRow{"en ar de es fr hi ko pt", KEY(newRecordingTitle), Rule::SameAs, {}, KEY(newRecording)},
        RuleRow{"all", CALL(correctionFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(speechModelFailed, kError), Rule::FailureColon}));

// The app name reaches the sign-in page as an argument, so the exact rows also fix where each
// language puts it and what touches it: a full stop in English, the particle in Japanese with no
// blank between, and the isolation marks in Arabic. The expected texts spell the name out, so a
// different value here has to be carried into all of those rows.
const QString kApp = QStringLiteral("Tallowin");

// Texts of the AI services, the ChatGPT sign-in and the consent dialogs.
INSTANTIATE_TEST_SUITE_P(
    AiServicesAndConsent, MessageRules,
    ::testing::Values(
        // The page the browser shows after the sign-in, fixed in every language.
        RuleRow{"en", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT sign-in complete. You can close this tab and return to Tallowin.")},
        RuleRow{"ar", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("اكتمل تسجيل الدخول إلى ChatGPT. يمكنك إغلاق هذه الصفحة والعودة إلى \u2068Tallowin\u2069.")},
        RuleRow{"de", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT-Anmeldung abgeschlossen. Du kannst diesen Tab schließen und zu Tallowin zurückkehren.")},
        RuleRow{"es", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("Inicio de sesión en ChatGPT completado. Puedes cerrar esta pestaña y volver a Tallowin.")},
        RuleRow{"fr", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("Connexion à ChatGPT terminée. Vous pouvez fermer cet onglet et revenir à Tallowin.")},
        RuleRow{"hi", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT साइन-इन पूरा हुआ। आप यह टैब बंद करके Tallowin पर लौट सकते हैं।")},
        RuleRow{"ja", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT へのログインが完了しました。このタブを閉じてTallowinに戻れます。")},
        RuleRow{"ko", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT 로그인이 완료되었습니다. 이 탭을 닫고 Tallowin(으)로 돌아가세요.")},
        RuleRow{"pt", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("Login no ChatGPT concluído. Você pode fechar esta aba e voltar para Tallowin.")},
        RuleRow{"zh", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT 登录完成，可关闭此标签页回到Tallowin。")},
        RuleRow{"zh-Hant", CALL(oauthSignInDonePage, kApp), Rule::Exact,
                QStringLiteral("ChatGPT 登入完成，可關閉此分頁回到Tallowin。")},
        RuleRow{"en", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("“Me → AI settings”")},
        RuleRow{"en", KEY(modelMissing), Rule::Contains, QStringLiteral("“Me → AI settings”")},
        RuleRow{"en", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("“Me → AI settings”")},
        RuleRow{"en", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("“Me → AI settings”")},
        RuleRow{"en", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("“Me → AI settings”")},
        RuleRow{"ar", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("«أنا ← إعدادات الذكاء الاصطناعي»")},
        RuleRow{"ar", KEY(modelMissing), Rule::Contains, QStringLiteral("«أنا ← إعدادات الذكاء الاصطناعي»")},
        RuleRow{"ar", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("«أنا ← إعدادات الذكاء الاصطناعي»")},
        RuleRow{"ar", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("«أنا ← إعدادات الذكاء الاصطناعي»")},
        RuleRow{"ar", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("«أنا ← إعدادات الذكاء الاصطناعي»")},
        RuleRow{"de", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("„Ich → KI-Einstellungen“")},
        RuleRow{"de", KEY(modelMissing), Rule::Contains, QStringLiteral("„Ich → KI-Einstellungen“")},
        RuleRow{"de", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("„Ich → KI-Einstellungen“")},
        RuleRow{"de", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("„Ich → KI-Einstellungen“")},
        RuleRow{"de", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("„Ich → KI-Einstellungen“")},
        RuleRow{"es", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("«Yo → Ajustes de IA»")},
        RuleRow{"es", KEY(modelMissing), Rule::Contains, QStringLiteral("«Yo → Ajustes de IA»")},
        RuleRow{"es", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("«Yo → Ajustes de IA»")},
        RuleRow{"es", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("«Yo → Ajustes de IA»")},
        RuleRow{"es", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("«Yo → Ajustes de IA»")},
        RuleRow{"fr", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("«\u202FMoi → Réglages IA\u202F»")},
        RuleRow{"fr", KEY(modelMissing), Rule::Contains, QStringLiteral("«\u202FMoi → Réglages IA\u202F»")},
        RuleRow{"fr", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("«\u202FMoi → Réglages IA\u202F»")},
        RuleRow{"fr", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("«\u202FMoi → Réglages IA\u202F»")},
        RuleRow{"fr", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("«\u202FMoi → Réglages IA\u202F»")},
        RuleRow{"hi", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("“मैं → AI सेटिंग्स”")},
        RuleRow{"hi", KEY(modelMissing), Rule::Contains, QStringLiteral("“मैं → AI सेटिंग्स”")},
        RuleRow{"hi", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("“मैं → AI सेटिंग्स”")},
        RuleRow{"hi", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("“मैं → AI सेटिंग्स”")},
        RuleRow{"hi", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("“मैं → AI सेटिंग्स”")},
        RuleRow{"ja", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("「マイページ → AI 設定」")},
        RuleRow{"ja", KEY(modelMissing), Rule::Contains, QStringLiteral("「マイページ → AI 設定」")},
        RuleRow{"ja", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("「マイページ → AI 設定」")},
        RuleRow{"ja", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("「マイページ → AI 設定」")},
        RuleRow{"ja", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("「マイページ → AI 設定」")},
        RuleRow{"ko", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("“나 → AI 설정”")},
        RuleRow{"ko", KEY(modelMissing), Rule::Contains, QStringLiteral("“나 → AI 설정”")},
        RuleRow{"ko", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("“나 → AI 설정”")},
        RuleRow{"ko", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("“나 → AI 설정”")},
        RuleRow{"ko", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("“나 → AI 설정”")},
        RuleRow{"pt", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("“Eu → Configurações de IA”")},
        RuleRow{"pt", KEY(modelMissing), Rule::Contains, QStringLiteral("“Eu → Configurações de IA”")},
        RuleRow{"pt", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("“Eu → Configurações de IA”")},
        RuleRow{"pt", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("“Eu → Configurações de IA”")},
        RuleRow{"pt", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("“Eu → Configurações de IA”")},
        RuleRow{"zh", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("“我的 → AI 设置”")},
        RuleRow{"zh", KEY(modelMissing), Rule::Contains, QStringLiteral("“我的 → AI 设置”")},
        RuleRow{"zh", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("“我的 → AI 设置”")},
        RuleRow{"zh", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("“我的 → AI 设置”")},
        RuleRow{"zh", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("“我的 → AI 设置”")},
        RuleRow{"zh-Hant", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("「我的 → AI 設定」")},
        RuleRow{"zh-Hant", KEY(modelMissing), Rule::Contains, QStringLiteral("「我的 → AI 設定」")},
        RuleRow{"zh-Hant", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("「我的 → AI 設定」")},
        RuleRow{"zh-Hant", KEY(chatgptNotSignedInGoSettings), Rule::Contains, QStringLiteral("「我的 → AI 設定」")},
        RuleRow{"zh-Hant", KEY(chatgptLoginExpiredGoSettings), Rule::Contains, QStringLiteral("「我的 → AI 設定」")},
        // Names that stay in Latin letters.
        RuleRow{"all", KEY(chatgptNoImage), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", KEY(deviceCodeNotAllowed), Rule::Contains, QStringLiteral("OpenAI")},
        RuleRow{"all", KEY(apiUrlMissing), Rule::Contains, QStringLiteral("OpenAI")},
        RuleRow{"all", KEY(aiJsonParseFailed), Rule::Contains, QStringLiteral("JSON")},
        RuleRow{"all", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("API")},
        RuleRow{"all", KEY(vendorOpenaiCompatible), Rule::Contains, QStringLiteral("API")},
        RuleRow{"all", KEY(modelHintDefault), Rule::Contains, QStringLiteral("gpt-4o-2024-11-20")},
        RuleRow{"de en es fr hi ko pt", KEY(modelHintChatgpt), Rule::EndsWith, QStringLiteral("gpt-5.5, gpt-5.6-luna")},
        RuleRow{"de en es fr hi ko pt", KEY(modelHintCompatible), Rule::EndsWith, QStringLiteral("llama3.1, gpt-4o-mini")},
        RuleRow{"ja zh zh-Hant", KEY(modelHintChatgpt), Rule::EndsWith, QStringLiteral("gpt-5.5、gpt-5.6-luna")},
        RuleRow{"ja zh zh-Hant", KEY(modelHintCompatible), Rule::EndsWith, QStringLiteral("llama3.1、gpt-4o-mini")},
        RuleRow{"ar", KEY(modelHintChatgpt), Rule::EndsWith, QStringLiteral("gpt-5.5، gpt-5.6-luna")},
        RuleRow{"ar", KEY(modelHintCompatible), Rule::EndsWith, QStringLiteral("llama3.1، gpt-4o-mini")},
        // The port hint names the programs that may hold the port and ends in the blank before the error.
        RuleRow{"ar de en es fr hi ko pt", CALL(portBusy, QStringLiteral("1455"), QString()), Rule::Contains,
                QStringLiteral("Codex / OpenHands")},
        RuleRow{"ja zh zh-Hant", CALL(portBusy, QStringLiteral("1455"), QString()), Rule::Contains,
                QStringLiteral("Codex／OpenHands")},
        RuleRow{"all", CALL(portBusy, QStringLiteral("1455"), QString()), Rule::EndsWith, QStringLiteral(" ")},
        RuleRow{"all", CALL(portBusy, QStringLiteral("1455"), QStringLiteral("E")), Rule::EndsWith, QStringLiteral(" E")},
        // English words kept inside the translations.
        RuleRow{"zh zh-Hant", CALL(chatgptTokenExchangeFailed, QStringLiteral("500")), Rule::Contains, QStringLiteral("token")},
        RuleRow{"zh zh-Hant", KEY(chatgptTokenInvalid), Rule::Contains, QStringLiteral("token")},
        RuleRow{"zh zh-Hant", KEY(chatgptTokenMissingFields), Rule::Contains, QStringLiteral("token")},
        RuleRow{"zh zh-Hant", KEY(chatgptAccountNotFound), Rule::Contains, QStringLiteral("token")},
        RuleRow{"zh zh-Hant", KEY(deviceCodeTokenInvalid), Rule::Contains, QStringLiteral("token")},
        RuleRow{"hi zh zh-Hant", KEY(aiKeyMissing), Rule::Contains, QStringLiteral("API key")},
        RuleRow{"hi zh zh-Hant", KEY(consentLlmBody), Rule::Contains, QStringLiteral("API key")},
        RuleRow{"de hi ja ko zh zh-Hant", KEY(oauthStateMismatch), Rule::Contains, QStringLiteral("State")},
        RuleRow{"es fr pt", KEY(oauthStateMismatch), Rule::Contains, QStringLiteral("state")},
        RuleRow{"ar", KEY(oauthStateMismatch), Rule::NotContains, QStringLiteral("tate")},
        // The Chinese consent names both kinds of grammar correction.
        RuleRow{"zh", KEY(consentLlmBody), Rule::Contains, QStringLiteral("单段")},
        RuleRow{"zh-Hant", KEY(consentLlmBody), Rule::Contains, QStringLiteral("單段")},
        RuleRow{"zh zh-Hant", KEY(consentLlmBody), Rule::Contains, QStringLiteral("全文")},
        RuleRow{"zh-Hant", KEY(oauthStateMismatch), Rule::Exact, QStringLiteral("State 不符")},
        RuleRow{"zh-Hant", KEY(modelHintDefault), Rule::SameAs, {}, KEY(modelHintDefault), "zh"},
        RuleRow{"zh-Hant", KEY(modelHintChatgpt), Rule::SameAs, {}, KEY(modelHintChatgpt), "zh"},
        RuleRow{"zh-Hant", KEY(modelHintCompatible), Rule::SameAs, {}, KEY(modelHintCompatible), "zh"},
        // A refused sign-in is recognised by " 401"; an empty message still ends in the separator.
        RuleRow{"all", CALL(aiProviderError, QStringLiteral("V"), QStringLiteral("401"), QStringLiteral("m")),
                Rule::Contains, QStringLiteral(" 401")},
        RuleRow{"all", CALL(chatgptImageError, QStringLiteral("401"), QStringLiteral("m")), Rule::Contains,
                QStringLiteral(" 401")},
        RuleRow{"ar de en es hi ko pt", CALL(aiProviderError, QStringLiteral("V"), QStringLiteral("401"), QString()),
                Rule::EndsWith, QStringLiteral("401: ")},
        RuleRow{"ar de en es hi ko pt", CALL(chatgptImageError, QStringLiteral("401"), QString()), Rule::EndsWith,
                QStringLiteral("401: ")},
        RuleRow{"fr", CALL(chatgptImageError, QStringLiteral("401"), QString()), Rule::EndsWith, QStringLiteral("401\u202F: ")},
        RuleRow{"fr", CALL(aiProviderError, QStringLiteral("V"), QStringLiteral("401"), QString()), Rule::EndsWith,
                QStringLiteral("401\u202F: ")},
        RuleRow{"ja zh zh-Hant", CALL(aiProviderError, QStringLiteral("V"), QStringLiteral("401"), QString()),
                Rule::EndsWith, QStringLiteral(" 401：")},
        RuleRow{"ja zh zh-Hant", CALL(chatgptImageError, QStringLiteral("401"), QString()), Rule::EndsWith,
                QStringLiteral(" 401：")},
        RuleRow{"all", CALL(aiConnectionFailed, kError), Rule::FailureColon}));

// A title of one letter, which makes the expected results easy to read: "T (merged)" in English.
// The rows for all languages ask that the merged title still starts with it, so the addition goes
// behind the title in each of them; the empty title is tested separately with QString().
const QString kTitle = QStringLiteral("T");

// Texts of the course screens: course hub, merge, preview, materials, reader and knowledge map.
INSTANTIATE_TEST_SUITE_P(
    CoursesMaterialsAndKnowledge, MessageRules,
    ::testing::Values(
        // The file types in their order, in Latin capitals, with the language's list separator.
        RuleRow{"de en es fr hi ko pt", KEY(materialsPageDesc), Rule::Contains,
                QStringLiteral("(MD, TXT, PDF, PPTX, DOCX, XLSX, CSV)")},
        RuleRow{"de en es fr hi ko pt", KEY(chooseSupportedFile), Rule::Contains,
                QStringLiteral("(MD, TXT, PDF, PPTX, DOCX, XLSX, CSV)")},
        RuleRow{"ja zh zh-Hant", KEY(materialsPageDesc), Rule::Contains, QStringLiteral("（MD、TXT、PDF、PPTX、DOCX、XLSX、CSV）")},
        RuleRow{"ja zh zh-Hant", KEY(chooseSupportedFile), Rule::Contains, QStringLiteral("（MD、TXT、PDF、PPTX、DOCX、XLSX、CSV）")},
        RuleRow{"ar", KEY(materialsPageDesc), Rule::Contains, QStringLiteral("(MD، TXT، PDF، PPTX، DOCX، XLSX، CSV)")},
        RuleRow{"ar", KEY(chooseSupportedFile), Rule::Contains, QStringLiteral("(MD، TXT، PDF، PPTX، DOCX، XLSX، CSV)")},
        // The import passes its maximum of 50; every language shows it in parentheses.
        RuleRow{"en", CALL(materialsLimit, 50), Rule::Exact, QStringLiteral("Related materials limit reached (50)")},
        RuleRow{"zh", CALL(materialsLimit, 50), Rule::Exact, QStringLiteral("相关资料已达上限（50）")},
        RuleRow{"ar de es fr hi ko pt", CALL(materialsLimit, 50), Rule::Contains, QStringLiteral("(50)")},
        RuleRow{"ja zh-Hant", CALL(materialsLimit, 50), Rule::Contains, QStringLiteral("（50）")},
        // A merged title appends to whatever title it is given, an empty one included.
        RuleRow{"en", CALL(mergedTitle, QString()), Rule::Exact, QStringLiteral(" (merged)")},
        RuleRow{"en", CALL(mergedTitle, kTitle), Rule::Exact, QStringLiteral("T (merged)")},
        RuleRow{"zh", CALL(mergedTitle, QString()), Rule::Exact, QStringLiteral("（合并）")},
        RuleRow{"all", CALL(mergedTitle, kTitle), Rule::StartsWith, QStringLiteral("T")},
        RuleRow{"ar de es fr hi ko pt", CALL(mergedTitle, kTitle), Rule::EndsWith, QStringLiteral(")")},
        RuleRow{"ja zh-Hant", CALL(mergedTitle, kTitle), Rule::EndsWith, QStringLiteral("）")},
        RuleRow{"zh", CALL(mergeFailed, kError), Rule::Exact, QStringLiteral("合并失败：E")},
        // Counts take the form of their number; Japanese, Korean and Chinese drop the word for class beside
        // the title.
        RuleRow{"en", CALL(lectureCount, 1), Rule::Exact, QStringLiteral("1 class")},
        RuleRow{"en ar de es fr hi pt", CALL(lecturesShort, 7), Rule::SameAs, {}, CALL(lectureCount, 7)},
        RuleRow{"ja", CALL(lecturesShort, 7), Rule::Exact, QStringLiteral("7 回")},
        RuleRow{"ko", CALL(lecturesShort, 7), Rule::Exact, QStringLiteral("7회")},
        RuleRow{"zh zh-Hant", CALL(lecturesShort, 7), Rule::Exact, QStringLiteral("7 堂")},
        RuleRow{"ja", CALL(lectureCount, 7), Rule::Exact, QStringLiteral("授業 7 回")},
        RuleRow{"ko", CALL(lectureCount, 7), Rule::Exact, QStringLiteral("수업 7회")},
        RuleRow{"zh", CALL(lectureCount, 7), Rule::Exact, QStringLiteral("7 堂课")},
        RuleRow{"zh-Hant", CALL(lectureCount, 7), Rule::Exact, QStringLiteral("7 堂課")},
        // Japanese reads a failed load as a failed import; the professor label is the Chinese one.
        RuleRow{"ja", CALL(loadFailed, kError), Rule::SameAs, {}, CALL(importFailed, kError)},
        RuleRow{"ja", CALL(loadFailed, kError), Rule::Exact, QStringLiteral("読み込みに失敗しました：E")},
        RuleRow{"ja zh zh-Hant", CALL(professorLabel, QStringLiteral("N")), Rule::Exact, QStringLiteral("教授：N")},
        RuleRow{"en", CALL(professorLabel, QStringLiteral("N")), Rule::Exact, QStringLiteral("Professor: N")},
        // The empty knowledge map quotes its own button and has two lines.
        RuleRow{"all", KEY(noNodesHint), Rule::QuotesTextOf, {}, KEY(generateFromLecture), "", 1},
        RuleRow{"all", KEY(noNodesHint), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(localStatsOnly), Rule::Contains, QStringLiteral("API")},
        RuleRow{"all", CALL(loadFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(importFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(renameFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(mergeFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(fileNotReadable, kError), Rule::FailureColon},
        RuleRow{"all", CALL(generateFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(analyzeFailed, kError), Rule::FailureColon}));

// Differs from the letter for the model, so that a translation which swaps the two arguments of
// connectionOk gives "(M / V)" and fails. The same letter stands for the vendor in the title of
// the key field, where the rows compare the parentheses: "API key (V)" in English and "API Key（V）"
// in Chinese.
const QString kVendor = QStringLiteral("V");
// Appears together with the vendor in connectionOk, where "(V / M)" fixes the order, the blanks
// around the slash and the single pair of parentheses; Japanese and Chinese expect the same
// content in the full-width pair.
const QString kModel = QStringLiteral("M");

// Texts of the AI settings screen.
INSTANTIATE_TEST_SUITE_P(
    AiSettings, MessageRules,
    ::testing::Values(
        RuleRow{"en hi ko", KEY(apiUrlTitle), Rule::Exact, QStringLiteral("API URL (Chat Completions)")},
        RuleRow{"en hi", CALL(apiKeyFor, kVendor), Rule::Exact, QStringLiteral("API key (V)")},
        RuleRow{"zh zh-Hant", CALL(apiKeyFor, kVendor), Rule::Exact, QStringLiteral("API Key（V）")},
        RuleRow{"zh zh-Hant", KEY(clearApiKeyConfirm), Rule::Exact, QStringLiteral("清除 API Key？")},
        RuleRow{"zh zh-Hant", KEY(apiKeyCleared), Rule::Exact, QStringLiteral("API Key 已清除")},
        RuleRow{"zh zh-Hant", KEY(model), Rule::Exact, QStringLiteral("模型")},
        RuleRow{"zh zh-Hant", KEY(clear), Rule::Exact, QStringLiteral("清除")},
        // Names and address parts stay in Latin letters.
        RuleRow{"all", KEY(apiUrlTitle), Rule::Contains, QStringLiteral("Chat Completions")},
        RuleRow{"all", KEY(apiUrlHelper), Rule::Contains, QStringLiteral("/v1")},
        RuleRow{"all", KEY(apiUrlHelper), Rule::Contains, QStringLiteral("Ollama")},
        RuleRow{"all", KEY(apiUrlHelper), Rule::Contains, QStringLiteral("OpenRouter")},
        RuleRow{"all", KEY(apiUrlHelper), Rule::Contains, QStringLiteral("LiteLLM")},
        RuleRow{"all", KEY(enterValidUrl), Rule::Contains, QStringLiteral("http(s)")},
        RuleRow{"all", KEY(apiKeyOptionalHelper), Rule::Contains, QStringLiteral("OpenAI")},
        RuleRow{"all", KEY(apiKeyOptionalHelper), Rule::Contains, QStringLiteral("OpenRouter")},
        RuleRow{"all", KEY(chatgptLoginDesc), Rule::Contains, QStringLiteral("Codex")},
        RuleRow{"all", KEY(chatgptLoginDesc), Rule::Contains, QStringLiteral("OpenAI")},
        RuleRow{"all", KEY(chatgptLoginNote), Rule::Contains, QStringLiteral("OpenAI"), {}, "", 0},
        RuleRow{"all", KEY(chatgptLoginNote), Rule::Contains, QStringLiteral("Codex"), {}, "", 1},
        RuleRow{"all", KEY(apiKeyNote), Rule::Contains, QStringLiteral("OpenAI"), {}, "", 2},
        RuleRow{"all", KEY(apiKeyNote), Rule::Contains, QStringLiteral("Chat Completions"), {}, "", 2},
        RuleRow{"all", KEY(apiKeyNote), Rule::Contains, QStringLiteral("Ollama"), {}, "", 2},
        RuleRow{"all", KEY(apiKeyNote), Rule::Contains, QStringLiteral("vLLM"), {}, "", 2},
        RuleRow{"ar de en es fr hi ko pt", KEY(chatgptLoginNote), Rule::Contains, QStringLiteral("ChatGPT Plus / Pro / Team")},
        RuleRow{"ja zh zh-Hant", KEY(chatgptLoginNote), Rule::Contains, QStringLiteral("ChatGPT Plus／Pro／Team")},
        RuleRow{"all", KEY(chatgptLoginNote), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(apiKeyNote), Rule::Lines, {}, {}, "", -1, 3},
        // The vendor and the model share one pair of parentheses.
        RuleRow{"en", CALL(connectionOk, kVendor, kModel), Rule::Exact, QStringLiteral("Connection OK (V / M)")},
        RuleRow{"zh", CALL(connectionOk, kVendor, kModel), Rule::Exact, QStringLiteral("连接成功（V / M）")},
        RuleRow{"ar de es fr hi ko pt", CALL(connectionOk, kVendor, kModel), Rule::EndsWith, QStringLiteral("(V / M)")},
        RuleRow{"ja zh-Hant", CALL(connectionOk, kVendor, kModel), Rule::EndsWith, QStringLiteral("（V / M）")},
        RuleRow{"zh", CALL(connectionFailed, kError), Rule::Exact, QStringLiteral("连接失败：E")},
        RuleRow{"fr", CALL(connectionFailed, kError), Rule::Exact, QStringLiteral("Échec de la connexion\u202F: E")},
        RuleRow{"fr", CALL(signInFailed, kError), Rule::SameAs, {}, CALL(connectionFailed, kError)},
        // The snack quotes the clear button of its language.
        RuleRow{"all", KEY(enterNewApiKey), Rule::QuotesTextOf, {}, KEY(clear)},
        RuleRow{"de", KEY(clear), Rule::Exact, QStringLiteral("Löschen")},
        RuleRow{"es", KEY(clear), Rule::Exact, QStringLiteral("Borrar")},
        RuleRow{"fr", KEY(clear), Rule::Exact, QStringLiteral("Effacer")},
        RuleRow{"ja", KEY(clear), Rule::Exact, QStringLiteral("消去")},
        // An empty account label leaves the fixed piece alone.
        RuleRow{"en", CALL(signedInAs, QString()), Rule::Exact, QStringLiteral("Signed in: ")},
        RuleRow{"all", CALL(signedInAs, kError), Rule::FailureColon},
        RuleRow{"all", CALL(usingCustomModel, kError), Rule::FailureColon},
        RuleRow{"all", CALL(apiKeySaveFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(clearFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(connectionFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(signInFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(cannotOpenBrowser, kError), Rule::FailureColon},
        RuleRow{"all", CALL(deviceCodeRequestFailed, kError), Rule::FailureColon},
        RuleRow{"all", CALL(deviceCodeLoginFailed, kError), Rule::FailureColon}));

// A short address without blanks, so its place in the sentence can be tested from both ends.
// English ends with it and has no full stop after it, while the Japanese text has it in the middle
// with a blank on each side.
const QString kEmail = QStringLiteral("a@b.c");

// Texts of the account screens.
INSTANTIATE_TEST_SUITE_P(
    AccountScreens, MessageRules,
    ::testing::Values(
        // The status code stands right inside the parentheses.
        RuleRow{"en", CALL(serverBadResponseCode, QStringLiteral("502")), Rule::Exact,
                QStringLiteral("The server returned an unexpected response (502). Please try again later.")},
        RuleRow{"ar de es fr hi ko pt", CALL(serverBadResponseCode, QStringLiteral("502")), Rule::Contains,
                QStringLiteral("(502)")},
        RuleRow{"ja zh zh-Hant", CALL(serverBadResponseCode, QStringLiteral("502")), Rule::Contains,
                QStringLiteral("（502）")},
        // The unit of the countdown.
        RuleRow{"en", CALL(resendIn, 60), Rule::Exact, QStringLiteral("Resend (60s)")},
        RuleRow{"de", CALL(resendIn, 60), Rule::Exact, QStringLiteral("Erneut senden (60 s)")},
        RuleRow{"es fr pt", CALL(resendIn, 60), Rule::EndsWith, QStringLiteral("(60 s)")},
        RuleRow{"ja zh zh-Hant", CALL(resendIn, 60), Rule::EndsWith, QStringLiteral("（60 秒）")},
        RuleRow{"ko", CALL(resendIn, 60), Rule::EndsWith, QStringLiteral("(60초)")},
        RuleRow{"hi", CALL(resendIn, 60), Rule::EndsWith, QStringLiteral("(60 सेकंड)")},
        RuleRow{"ar", CALL(resendIn, 60), Rule::EndsWith, QStringLiteral("(60 ث)")},
        // The address ends the English snack; Japanese puts it inside the sentence.
        RuleRow{"en", CALL(codeSentTo, kEmail), Rule::Exact, QStringLiteral("A verification code was sent to a@b.c")},
        RuleRow{"ja", CALL(codeSentTo, kEmail), Rule::Exact, QStringLiteral("認証コードを a@b.c に送信しました")},
        RuleRow{"de hi ja ko", CALL(codeSentTo, kEmail), Rule::NotStartsWith, QStringLiteral("a@b.c")},
        RuleRow{"de hi ja ko", CALL(codeSentTo, kEmail), Rule::NotEndsWith, QStringLiteral("a@b.c")},
        RuleRow{"all", KEY(codeEnterHint), Rule::StartsWith, QStringLiteral("\n")},
        RuleRow{"all", KEY(codeEnterHint), Rule::Lines, {}, {}, "", -1, 2},
        RuleRow{"all", KEY(chatgptSubscription), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", KEY(chatgptCredentialNote), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", KEY(deleteAllDataBody), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"all", KEY(signOutChatgptBody2), Rule::Contains, QStringLiteral("ChatGPT")},
        RuleRow{"zh zh-Hant", KEY(changeEmail), Rule::Contains, QStringLiteral("Email")},
        RuleRow{"zh zh-Hant", KEY(enterEmailRegister), Rule::Contains, QStringLiteral("Email")},
        RuleRow{"zh zh-Hant", KEY(enterEmailReset), Rule::Contains, QStringLiteral("Email")},
        RuleRow{"zh zh-Hant", KEY(emailInvalid), Rule::Contains, QStringLiteral("Email")},
        RuleRow{"zh zh-Hant", KEY(enterEmail), Rule::Contains, QStringLiteral("Email")},
        // Only the Chinese tables shorten the ChatGPT tile's texts.
        RuleRow{"ar de en es fr hi ja ko pt", KEY(notSignedInShort), Rule::SameAs, {}, KEY(notSignedIn)},
        RuleRow{"zh", KEY(notSignedInShort), Rule::Exact, QStringLiteral("未登录")},
        RuleRow{"zh", KEY(notSignedIn), Rule::Exact, QStringLiteral("尚未登录")},
        RuleRow{"zh-Hant", KEY(notSignedInShort), Rule::Exact, QStringLiteral("未登入")},
        RuleRow{"zh-Hant", KEY(notSignedIn), Rule::Exact, QStringLiteral("尚未登入")},
        RuleRow{"ar de en es fr hi ja ko pt", KEY(chatgptSubscription), Rule::SameAs, {}, KEY(vendorChatgptSubscription)},
        RuleRow{"zh", KEY(chatgptSubscription), Rule::Exact, QStringLiteral("ChatGPT 订阅")},
        RuleRow{"zh-Hant", KEY(chatgptSubscription), Rule::Exact, QStringLiteral("ChatGPT 訂閱")},
        // Written alike in both Chinese scripts.
        RuleRow{"zh zh-Hant", KEY(consentNotAgreed), Rule::Exact, QStringLiteral("未同意")},
        RuleRow{"zh zh-Hant", KEY(consentAgreed), Rule::Exact, QStringLiteral("已同意")},
        RuleRow{"zh zh-Hant", KEY(revoke), Rule::Exact, QStringLiteral("撤回")},
        RuleRow{"zh zh-Hant", KEY(next), Rule::Exact, QStringLiteral("下一步")},
        RuleRow{"zh zh-Hant", KEY(changeEmail), Rule::Exact, QStringLiteral("更改 Email")},
        RuleRow{"zh zh-Hant", KEY(signedOut), Rule::Exact, QStringLiteral("已登出")},
        // A consent line carries the state text it is given, between its fixed pieces.
        RuleRow{"all", CALL(consentLlmLine, QStringLiteral("S")), Rule::Contains, QStringLiteral("S")},
        RuleRow{"all", CALL(consentCloudLine, QStringLiteral("S")), Rule::Contains, QStringLiteral("S")},
        RuleRow{"all", CALL(cannotOpenUrl, kError), Rule::FailureColon},
        RuleRow{"all", CALL(deleteFailed, kError), Rule::FailureColon}));

// A language name in its own script, passed as an argument and expected unchanged in all the
// tables, even in those written in Latin letters. The rows then differ in the parentheses around
// it: the ASCII pair for most languages, the full-width pair for Japanese and Chinese. For Arabic
// the comparison works because the marks between parenthesis and name are removed first.
const QString kTraditionalName = QStringLiteral("繁體中文");

// Texts of the Me tab.
INSTANTIATE_TEST_SUITE_P(
    MeTab, MessageRules,
    ::testing::Values(
        RuleRow{"en", CALL(followDevice, kTraditionalName), Rule::Exact, QStringLiteral("Device default (繁體中文)")},
        RuleRow{"ar de es fr hi ko pt", CALL(followDevice, kTraditionalName), Rule::EndsWith, QStringLiteral("(繁體中文)")},
        RuleRow{"ar de es fr hi ko pt", CALL(followAppLanguage, kTraditionalName), Rule::EndsWith,
                QStringLiteral("(繁體中文)")},
        RuleRow{"ja zh zh-Hant", CALL(followDevice, kTraditionalName), Rule::EndsWith, QStringLiteral("（繁體中文）")},
        RuleRow{"ja zh zh-Hant", CALL(followAppLanguage, kTraditionalName), Rule::EndsWith, QStringLiteral("（繁體中文）")},
        RuleRow{"ja", CALL(followAppLanguage, kTraditionalName), Rule::Exact, QStringLiteral("表示言語と同じ（繁體中文）")},
        RuleRow{"zh zh-Hant", KEY(tabMe), Rule::Exact, QStringLiteral("我的")},
        RuleRow{"zh zh-Hant", KEY(reset), Rule::Exact, QStringLiteral("重置")},
        RuleRow{"zh zh-Hant", KEY(resetAbilityModel), Rule::Exact, QStringLiteral("重置能力模型")},
        RuleRow{"zh zh-Hant", KEY(resetAbilityModelConfirm), Rule::Exact, QStringLiteral("重置能力模型？")},
        RuleRow{"zh zh-Hant", KEY(abilityModelReset), Rule::Exact, QStringLiteral("能力模型已重置")},
        RuleRow{"en", CALL(explainFailed, kError), Rule::Exact, QStringLiteral("Explanation failed: E")},
        RuleRow{"all", CALL(explainFailed, kError), Rule::FailureColon}));

// Rows that a translation review mended: right-to-left arguments, the guide's step, French spacing and
// texts that said something wrong.
INSTANTIATE_TEST_SUITE_P(
    ReviewedTexts, MessageRules,
    ::testing::Values(
        // An Arabic text argument stands between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, so a
        // Latin error keeps its parentheses and the colon stays where the Arabic puts it; numbers are bare.
        RuleRow{"ar", CALL(loadFailed, QStringLiteral("Timeout (HTTP 504)")), Rule::Exact,
                QStringLiteral("فشل التحميل: \u2068Timeout (HTTP 504)\u2069")},
        RuleRow{"ar", CALL(lectureCountLatest, 3, QStringLiteral("Week 1")), Rule::Exact,
                QStringLiteral("3 محاضرات  ·  \u2068Week 1\u2069")},
        RuleRow{"ar", CALL(questionCount, 5), Rule::Exact, QStringLiteral("5 أسئلة")},
        RuleRow{"en de fr ja zh-Hant", CALL(loadFailed, QStringLiteral("Timeout")), Rule::NotContains,
                QStringLiteral("\u2068")},
        // French: a narrow no-break space keeps the marks with their words.
        RuleRow{"fr", KEY(addFirstCourse), Rule::Exact,
                QStringLiteral("Allez dans l’onglet «\u202FCours\u202F» pour ajouter votre premier cours")},
        RuleRow{"fr", KEY(deleteLectureConfirm), Rule::EndsWith, QStringLiteral("\u202F?")},
        // The mirrored layout puts the app bar's buttons top left.
        RuleRow{"ar", KEY(noNodesHint), Rule::Contains, QStringLiteral("في أعلى اليسار")},
        RuleRow{"ar", KEY(professorSuggestionsHint), Rule::Contains, QStringLiteral("في أعلى اليسار")},
        RuleRow{"de", KEY(split), Rule::Exact, QStringLiteral("Trennen")},
        RuleRow{"zh-Hant", KEY(deactivateAccount), Rule::Exact, QStringLiteral("停用帳戶")},
        RuleRow{"ja", KEY(deactivateAccount), Rule::Exact, QStringLiteral("退会する")},
        RuleRow{"pt es", CALL(portBusy, QStringLiteral("1455"), kError), Rule::Contains, QStringLiteral("programa")}));

}  // namespace
