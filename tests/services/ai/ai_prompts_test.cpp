/*
 * Checks the prompt templates behind AiPrompts: first the tables of all eleven languages against
 * the English one, then the filling of placeholders, then the choice of a table. The table tests
 * read raw templates through promptText and compare what the small helpers extract from them:
 * placeholder names, numbers, JSON keys and the shape of JSON examples. Filling is tested through
 * call(), with English results spelled out word for word. The tests that set the current locales
 * use a fixture that puts them back, because those locales are shared by the whole process.
 */
#include "services/ai/ai_prompts.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "support/env_guard.h"

#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests loop over this list, and the first one also compares it with the keys of the English
// table. A key added to or removed from the tables therefore has to be changed here too.
const QStringList kAllKeys = {
    "listSep",        "jsonOnly",          "summarize",         "langForced",         "examRuleNoCue",
    "examRuleWithCue", "materialsBlock",   "cueHeader",         "cueTag",             "cueScore",
    "cueCandidate",   "taskCueHeader",     "knowledge",         "weakness",           "weakLine",
    "professor",      "preview",           "previewSyllabusHeader", "previewNoSyllabus", "previewProfessor",
    "grammarSingle",  "grammarBodySingle", "grammarLangSame",   "examQuiz",           "diagram",
    "diagramImage",   "brief",             "assistantIntro",    "assistantReply",     "assistantSummary",
    "assistantKeyPoints", "assistantKeywords", "sttCourse",     "sttTerms"};

// The keys whose translations came with the cue blocks and the speech prompt; the rest must all differ
// from English in every other table.
const QSet<QString> kKeysThatMayReadLikeEnglish = {"listSep",  "sttCourse",    "sttTerms",    "cueHeader",
                                                   "cueTag",   "cueScore",     "cueCandidate", "taskCueHeader"};

// Tables that count length limits in characters and write dates their own way.
const QSet<QString> kCharacterCountingTags = {"ja", "ko", "zh-Hans", "zh-Hant"};

// Words that the model must read as they stand in every language.
const QStringList kUntranslatedTokens = {"\"single\"",      "\"multi\"",         "\"tf\"",
                                         "image_generation", "<<<CORRECTED>>>", "<<<END>>>"};

// Failure messages are streamed as std::string; toStdString() encodes as UTF-8, so non-Latin
// prompts stay readable in the output.
std::string str(const QString& text) {
  return text.toStdString();
}

// Repeated names are kept: a template that uses a placeholder twice gives its name twice, so a
// translation must use it twice as well.
QStringList placeholdersOf(const QString& text) {
  QStringList names;
  // Each match consumes both percent signs, so in "%percent%%" the name is "percent" and the last
  // sign counts as plain text.
  auto matches = QRegularExpression(QStringLiteral("%(\\w+)%")).globalMatch(text);
  while (matches.hasNext()) names.append(matches.next().captured(1));
  // Word order differs between languages, so the names are sorted and only which ones occur, and
  // how often, matters.
  names.sort();
  return names;
}

// Collects runs of ASCII digits as text. "May 3" and "5 月 3 日" give different lists, "3" against
// "3", "5", which is why a table with its own date style can't be compared on such a template.
QStringList numbersOf(const QString& text) {
  QStringList numbers;
  auto matches = QRegularExpression(QStringLiteral("[0-9]+")).globalMatch(text);
  while (matches.hasNext()) numbers.append(matches.next().captured(0));
  // This is text order, "12" before "5"; that is enough, since both sides of a comparison are
  // sorted the same way.
  numbers.sort();
  return numbers;
}

// The key names of the JSON example in a template ("name": ...).
QStringList jsonKeysOf(const QString& text) {
  // The pattern wants the colon right after the closing quote, so a quoted word in running text
  // isn't taken for a key.
  QStringList keys;
  auto matches = QRegularExpression(QStringLiteral("\"(\\w+)\":")).globalMatch(text);
  while (matches.hasNext()) keys.append(matches.next().captured(1));
  // Keys repeat when an example shows several objects; one mention of each is enough for the check
  // that uses this list.
  keys.removeDuplicates();
  return keys;
}

// The structure of a JSON value: object keys in order, array lengths and value types, not the texts.
std::string shapeOf(const nlohmann::ordered_json& value) {
  // ordered_json keeps the keys as written, so swapped keys give another shape. For example
  // {"a":[1,"x"]} becomes "{a:[number,string,],}", whatever the number and the string are.
  if (value.is_object()) {
    std::string out = "{";
    for (const auto& [key, member] : value.items()) out += key + ":" + shapeOf(member) + ",";
    return out + "}";
  }
  if (value.is_array()) {
    std::string out = "[";
    for (const auto& element : value) out += shapeOf(element) + ",";
    return out + "]";
  }
  // Scalars end the recursion with their type name, such as "string", "number" or "boolean".
  return value.type_name();
}

// The JSON example of a template line: from its first "{" to its last "}".
std::string exampleShape(const QString& line) {
  const qsizetype from = line.indexOf(u'{');
  const qsizetype to = line.lastIndexOf(u'}');
  // No shape of an object equals this text or "malformed", as such a shape starts with a brace. A
  // translation that loses or breaks its example therefore differs from an English line that
  // parses.
  if (from < 0 || to < from) return "no example";
  // With exceptions off, a syntax error gives a discarded value, so one bad line is reported as a
  // mismatch and doesn't end the test with a throw.
  const nlohmann::ordered_json parsed =
      nlohmann::ordered_json::parse(line.mid(from, to - from + 1).toStdString(), nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? "malformed" : shapeOf(parsed);
}

// Returns the stored template with its placeholders unfilled. A key the table lacks gives an empty
// string, which then fails comparisons with real text.
QString promptText(const QString& tag, const QString& key) { return AiPrompts::forTag(tag).table().value(key); }

// Every table has the keys, placeholders, lines and JSON examples of the English one, so any caller can
// fill any table and every reply parses the same way.
TEST(AiPromptTables, EveryTableHasTheShapeOfTheEnglishOne) {
  // List comparison includes the order, so the position of a tag is checked along with its
  // presence.
  EXPECT_EQ(AiPrompts::tags(),
            (QStringList{"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ja", "ko", "zh-Hans", "zh-Hant"}));
  const AiPrompts::Table& english = AiPrompts::forTag("en").table();
  // Sets are compared because the order of keys in the table has no meaning here.
  EXPECT_EQ(QSet<QString>(english.keyBegin(), english.keyEnd()), QSet<QString>(kAllKeys.begin(), kAllKeys.end()));

  for (const QString& tag : AiPrompts::tags()) {
    const AiPrompts::Table& table = AiPrompts::forTag(tag).table();
    EXPECT_EQ(QSet<QString>(table.keyBegin(), table.keyEnd()), QSet<QString>(english.keyBegin(), english.keyEnd()))
        << str(tag);
    for (const QString& key : kAllKeys) {
      SCOPED_TRACE(str(tag + " " + key));
      const QString theirs = table.value(key);
      const QString ours = english.value(key);
      EXPECT_FALSE(theirs.trimmed().isEmpty());
      EXPECT_EQ(placeholdersOf(theirs), placeholdersOf(ours));
      // Split at line breaks, a closing "\n" would count as one more, empty line and add a blank
      // line to the filled prompt.
      EXPECT_FALSE(theirs.endsWith(u'\n'));

      const QStringList theirLines = theirs.split(u'\n');
      const QStringList ourLines = ours.split(u'\n');
      // An assertion rather than an expectation: the loop below indexes both lists with the same
      // i, and a shorter translation would be read past its end.
      ASSERT_EQ(theirLines.size(), ourLines.size());
      for (qsizetype i = 0; i < ourLines.size(); ++i) {
        // Empty lines and lines that a caller fills whole stay exactly where they are.
        if (ourLines[i].isEmpty() || QRegularExpression(QStringLiteral("^%\\w+%$")).match(ourLines[i]).hasMatch()) {
          EXPECT_EQ(theirLines[i], ourLines[i]) << "line " << i + 1;
        } else {
          // A translated line may say anything but may not be blank, otherwise the text could have
          // slid to a neighbouring line while the line count still matched.
          EXPECT_FALSE(theirLines[i].trimmed().isEmpty()) << "line " << i + 1;
        }
        // Examples are compared line by line, so a translation has to keep each one on a single
        // line and at the same position as in English.
        if (ourLines[i].contains(u'{')) {
          EXPECT_EQ(exampleShape(theirLines[i]), exampleShape(ourLines[i])) << "line " << i + 1;
        }
      }

      // This looks at the whole template, so it also covers keys that are named on lines without a
      // brace.
      for (const QString& jsonKey : jsonKeysOf(ours)) {
        EXPECT_TRUE(theirs.contains(QStringLiteral("\"") + jsonKey + QStringLiteral("\":"))) << str(jsonKey);
      }
      for (const QString& token : kUntranslatedTokens) {
        // A token is demanded only where the English template has it; most templates have none.
        if (ours.contains(token)) {
          EXPECT_TRUE(theirs.contains(token)) << str(token);
        }
      }
    }
  }
}

// Every rule keeps its numbers; the character-counting tables differ only where their fixed rows say so.
TEST(AiPromptTables, EveryTemplateKeepsTheNumbersOfItsRules) {
  // These templates hold length limits or dates that the character-counting tables write
  // differently. Only the pair is skipped: "ja" with "summarize" is left out, while "de" with
  // "summarize" and "ja" with "examQuiz" are still compared.
  const QSet<QString> ownNumbers = {"summarize", "diagram", "diagramImage"};
  for (const QString& tag : AiPrompts::tags()) {
    for (const QString& key : kAllKeys) {
      if (kCharacterCountingTags.contains(tag) && ownNumbers.contains(key)) continue;
      EXPECT_EQ(numbersOf(promptText(tag, key)), numbersOf(promptText("en", key))) << str(tag + " " + key);
    }
  }
}

// Catches entries copied from English and not yet translated. The exempt keys can legitimately
// coincide, as the separator ", " does in German and Spanish.
TEST(AiPromptTables, NoTranslatedEntryIsLeftInEnglish) {
  for (const QString& tag : AiPrompts::tags()) {
    if (tag == "en") continue;
    for (const QString& key : kAllKeys) {
      if (kKeysThatMayReadLikeEnglish.contains(key)) continue;
      EXPECT_NE(promptText(tag, key), promptText("en", key)) << str(tag + " " + key);
    }
  }
}

// How the text of a FixedRow is held against the template. Equals pins the full wording; the other
// three leave translators free to rephrase the rest.
enum class Match { Equals, EndsWith, Contains, Lacks };

// One expectation about one template. The pointers refer to UTF-8 string literals, which live as
// long as the program, so the rows can be copied freely. Several rows may name the same tag and
// key.
struct FixedRow {
  const char* tag;
  const char* key;
  Match match;
  const char* text;
};

// Pins wording that the structural tests can't judge. Changing one of these translations means
// changing its row as well.
TEST(AiPromptTables, FixedRows) {
  const FixedRow rows[] = {
      // Inline list separator.
      {"en", "listSep", Match::Equals, ", "},
      {"ar", "listSep", Match::Equals, "، "},
      {"de", "listSep", Match::Equals, ", "},
      {"es", "listSep", Match::Equals, ", "},
      {"fr", "listSep", Match::Equals, ", "},
      {"hi", "listSep", Match::Equals, ", "},
      {"pt-BR", "listSep", Match::Equals, ", "},
      {"ja", "listSep", Match::Equals, "、"},
      {"ko", "listSep", Match::Equals, ", "},
      {"zh-Hans", "listSep", Match::Equals, "、"},
      {"zh-Hant", "listSep", Match::Equals, "、"},
      // The candidate label runs straight into the content.
      {"en", "cueCandidate", Match::Equals, "candidate content: "},
      {"fr", "cueCandidate", Match::Equals, "contenu candidat : "},
      {"zh-Hant", "cueCandidate", Match::Equals, "候選內容："},
      {"ar", "cueCandidate", Match::EndsWith, ": "},
      {"de", "cueCandidate", Match::EndsWith, ": "},
      {"es", "cueCandidate", Match::EndsWith, ": "},
      {"hi", "cueCandidate", Match::EndsWith, ": "},
      {"pt-BR", "cueCandidate", Match::EndsWith, ": "},
      {"ko", "cueCandidate", Match::EndsWith, ": "},
      {"ja", "cueCandidate", Match::EndsWith, "内容："},
      {"zh-Hans", "cueCandidate", Match::EndsWith, "内容："},
      // The assistant replies in the table's own language.
      {"en", "assistantReply", Match::Equals, "Reply in English; first briefly confirm the key points you understood."},
      {"de", "assistantReply", Match::Equals,
       "Antworte auf Deutsch; bestätige zunächst kurz die Kernpunkte, die du verstanden hast."},
      {"zh-Hant", "assistantReply", Match::Equals, "請用繁體中文（zh-TW）回覆；先簡短確認你理解的重點即可。"},
      {"ar", "assistantReply", Match::Contains, "العربية"},
      {"es", "assistantReply", Match::Contains, "español"},
      {"fr", "assistantReply", Match::Contains, "français"},
      {"hi", "assistantReply", Match::Contains, "हिंदी"},
      {"pt-BR", "assistantReply", Match::Contains, "português do Brasil"},
      {"ja", "assistantReply", Match::Contains, "日本語"},
      {"ko", "assistantReply", Match::Contains, "한국어"},
      {"zh-Hans", "assistantReply", Match::Contains, "简体中文"},
      // The homework example names its topic and dates are written the local way.
      {"ja", "summarize", Match::Contains, "5月3日"},
      {"ja", "summarize", Match::Contains, "task には課題のテーマ"},
      {"ko", "summarize", Match::Contains, "5월 3일"},
      {"ko", "summarize", Match::Contains, "task에는 과제의 주제"},
      {"zh-Hans", "summarize", Match::Contains, "5 月 3 日"},
      {"zh-Hans", "summarize", Match::Contains, "task 要写明作业的主题"},
      {"zh-Hant", "summarize", Match::Contains, "5 月 3 日"},
      {"zh-Hant", "summarize", Match::Contains, "task 要寫出作業的主題"},
      {"zh-Hant", "summarize", Match::Lacks, "May"},
      // Chinese text in the picture is Traditional in the Traditional table.
      {"zh-Hant", "diagramImage", Match::Contains, "繁體中文"},
      {"zh-Hans", "diagramImage", Match::Lacks, "繁"},
  };
  for (const FixedRow& row : rows) {
    const QString actual = promptText(QString::fromUtf8(row.tag), QString::fromUtf8(row.key));
    const QString expected = QString::fromUtf8(row.text);
    // All rows run through the same few statements, so the trace is what tells a reader which row
    // failed.
    SCOPED_TRACE(std::string(row.tag) + " " + row.key + " \"" + row.text + "\"");
    switch (row.match) {
      case Match::Equals: EXPECT_EQ(actual, expected); break;
      // EXPECT_TRUE would print only "false", so the actual template is streamed along; Equals
      // needs no such help, as it prints both sides.
      case Match::EndsWith: EXPECT_TRUE(actual.endsWith(expected)) << str(actual); break;
      case Match::Contains: EXPECT_TRUE(actual.contains(expected)) << str(actual); break;
      // Lacks also holds for an empty text; the first test covers that case by requiring non-blank
      // text under each key.
      case Match::Lacks: EXPECT_FALSE(actual.contains(expected)) << str(actual); break;
    }
  }
  // These labels end in a full-width colon, which brings its own spacing. The other tables end in
  // a colon and a space, because the content follows directly.
  for (const char* tag : {"ja", "zh-Hans", "zh-Hant"}) {
    EXPECT_FALSE(promptText(tag, "cueCandidate").endsWith(u' ')) << tag;
  }
}

// Length limits: words in most tables, characters in the ones that count characters.
TEST(AiPromptTables, DiagramLimitsAndTrueFalseWords) {
  // Numbers are held as text and compared in reading order, so each position stands for one
  // particular limit.
  struct Row {
    const char* tag;
    QStringList formatNumbers;  // topic, concept, point in the diagram's JSON example
    QStringList imageNumbers;   // core concepts range and label limit in the picture rules
    // The word for true comes first, then the one for false, in the order of the options array.
    QStringList trueFalse;
  };
  const Row rows[] = {
      {"en", {"6", "5", "8"}, {"4", "6", "4"}, {"True", "False"}},
      {"ar", {"6", "5", "8"}, {"4", "6", "4"}, {"صح", "خطأ"}},
      {"de", {"6", "5", "8"}, {"4", "6", "4"}, {"Wahr", "Falsch"}},
      {"es", {"6", "5", "8"}, {"4", "6", "4"}, {"Verdadero", "Falso"}},
      {"fr", {"6", "5", "8"}, {"4", "6", "4"}, {"Vrai", "Faux"}},
      {"hi", {"6", "5", "8"}, {"4", "6", "4"}, {"सही", "ग़लत"}},
      {"pt-BR", {"6", "5", "8"}, {"4", "6", "4"}, {"Verdadeiro", "Falso"}},
      {"ja", {"12", "10", "16"}, {"4", "6", "8"}, {"正しい", "誤り"}},
      {"ko", {"12", "10", "16"}, {"4", "6", "8"}, {"참", "거짓"}},
      {"zh-Hans", {"12", "10", "16"}, {"4", "6", "8"}, {"正确", "错误"}},
      {"zh-Hant", {"12", "10", "16"}, {"4", "6", "8"}, {"正確", "錯誤"}},
  };
  const QRegularExpression number(QStringLiteral("[0-9]+"));
  // Unlike numbersOf, this keeps the order of appearance. Sorted, the English "6", "5", "8" would
  // become "5", "6", "8" and two swapped limits would go unnoticed.
  const auto numbersInOrder = [&](const QString& line) {
    QStringList found;
    auto matches = number.globalMatch(line);
    while (matches.hasNext()) found.append(matches.next().captured(0));
    return found;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    const QString tag = QString::fromUtf8(row.tag);
    // The example is expected on the third line. value() gives an empty string for an index out of
    // range, so a shortened template fails the comparison instead of crashing.
    EXPECT_EQ(numbersInOrder(promptText(tag, "diagram").split(u'\n').value(2)), row.formatNumbers);
    const QStringList imageLines = promptText(tag, "diagramImage").split(u'\n');
    // The rules span two lines; the space between them keeps a digit at the end of one from
    // joining a digit at the start of the next.
    EXPECT_EQ(numbersInOrder(imageLines.value(5) + u' ' + imageLines.value(6)), row.imageNumbers);

    const QString tfLine = promptText(tag, "examQuiz").split(u'\n').value(5);
    // The options are cut out from the first "[" to the next "]". In English that is
    // ["True","False"], which parses to the two words of the row.
    const qsizetype from = tfLine.indexOf(u'[');
    const nlohmann::json options = nlohmann::json::parse(
        tfLine.mid(from, tfLine.indexOf(u']', from) - from + 1).toStdString(), nullptr, false);
    // Stops before the loop, which reads each element as a string and needs a real array.
    ASSERT_TRUE(options.is_array()) << str(tfLine);
    QStringList words;
    for (const auto& option : options) words.append(QString::fromStdString(option.get<std::string>()));
    EXPECT_EQ(words, row.trueFalse);
  }
}

// The summary rule names the teacher's tag exactly as the cue lines write it.
TEST(AiPromptTables, TheExamRuleQuotesTheTableOwnTeacherTag) {
  // The model has to find the tag in the cue lines by the wording the rule gives it, so both
  // entries must be changed together in a translation.
  for (const QString& tag : AiPrompts::tags()) {
    EXPECT_TRUE(promptText(tag, "examRuleWithCue").contains(promptText(tag, "cueTag"))) << str(tag);
  }
}

// Filling a table: whole lines stay whole lines in every language.
TEST(AiPromptTables, SummaryFillsTheSameLinesInEveryTable) {
  // Each value is a marker without a percent sign, so that a sign left in the result can only come
  // from the template. The transcript has two lines to show that a value may bring its own line
  // breaks.
  const QVariantHash values = {{"examRule", "<exam>"},        {"langRule", "<lang>"},
                               {"cueBlock", "<cues>"},        {"materialsBlock", "<materials>"},
                               {"transcript", "[0] a\n[1] b"}};
  const QStringList english = AiPrompts::forTag("en").call("summarize", values).split(u'\n');
  for (const QString& tag : AiPrompts::tags()) {
    const QStringList lines = AiPrompts::forTag(tag).call("summarize", values).split(u'\n');
    // Must stop on failure, since the next check reads fixed indexes up to 12.
    ASSERT_EQ(lines.size(), 13) << str(tag);  // twelve template lines, the transcript brings one more
    for (const qsizetype i : {5, 7, 8, 9, 11, 12}) EXPECT_EQ(lines[i], english[i]) << str(tag) << " line " << i + 1;
    EXPECT_FALSE(lines.join(u'\n').contains(u'%')) << str(tag);
  }
}

TEST(AiPrompts, CallFillsOnlyTheGivenPlaceholders) {
  const AiPrompts en = AiPrompts::forTag("en");
  EXPECT_EQ(en.call("cueScore", {{"score", 40}}), "worth 40 points");
  // The percent sign after 40 belongs to the template; callers pass the bare number.
  EXPECT_EQ(en.call("weakLine", {{"title", "Elasticity"}, {"percent", 40}}), "- Elasticity (mastery 40%)");
  // Translations must keep the sign directly after the number: "40 %" with a space would fail.
  for (const QString& tag : AiPrompts::tags()) {
    EXPECT_TRUE(AiPrompts::forTag(tag).call("weakLine", {{"title", "x"}, {"percent", 40}}).contains("40%"))
        << str(tag);
  }
  // Without values the template comes back as stored.
  EXPECT_TRUE(en.call("cueHeader").contains("%count%"));
  EXPECT_EQ(en.call("examRuleWithCue"), en.table().value("examRuleWithCue"));
  EXPECT_EQ(AiPrompts::forTag("ja").call("examRuleWithCue"), AiPrompts::forTag("ja").table().value("examRuleWithCue"));
  // A value holding a placeholder is inserted literally; an unknown name leaves the placeholder.
  EXPECT_EQ(en.call("cueScore", {{"score", "%count%"}}), "worth %count% points");
  // The value is its own placeholder. Exactly one is left, so inserted text isn't filled a second
  // time.
  EXPECT_EQ(en.call("cueHeader", {{"count", "%count%"}}).count("%count%"), 1);
  // cueScore has no "count", so the value is ignored and "%score%" stays visible in the result.
  EXPECT_EQ(en.call("cueScore", {{"count", 3}}), "worth %score% points");
  EXPECT_EQ(en.call("materialsBlock", {{"language", "German"}}), en.table().value("materialsBlock"));
  // The placeholder keeps a line of its own, so the material can be filled in as a block.
  EXPECT_TRUE(en.call("materialsBlock", {{"language", "German"}}).contains("\n%materials%\n"));
  // The surplus "materials" value changes nothing, so a caller may pass one set of values to
  // several templates.
  EXPECT_EQ(en.call("langForced", {{"language", "German"}, {"materials", "notes"}}),
            "Write every JSON string value in German (translate when the transcript is in another language); keep "
            "the JSON keys unchanged.");
  // Whole numbers may arrive as 64-bit values; they are written as plain digits, like an int.
  EXPECT_EQ(AiPrompts::forTag("zh-Hant").call("cueScore", {{"score", qint64{12}}}), "佔 12 分");
  // Unknown keys give the empty text; unknown tags the English table.
  EXPECT_EQ(en.call("noSuchKey", {{"x", 1}}), QString());
  // The result reports the tag of the table in use, "en", and not the "it" that was asked for.
  EXPECT_EQ(AiPrompts::forTag("it").tag(), "en");
  EXPECT_EQ(AiPrompts::forTag("it").call("cueTag"), "teacher stated");
}

TEST(AiPrompts, EnglishTemplatesAsWritten) {
  const AiPrompts en = AiPrompts::forTag("en");
  EXPECT_EQ(en.call("jsonOnly"), "Output JSON only.");
  EXPECT_EQ(en.call("grammarBodySingle", {{"text", "helo"}}), "Original text:\nhelo");
  // The blank lines between the sections are part of the template, not of the values.
  EXPECT_EQ(en.call("brief", {{"overview", "O"}, {"keyPoints", "K"}, {"examPoints", "E"}}),
            "Class overview:\nO\n\nKey points:\nK\n\nExam points:\nE");
  EXPECT_TRUE(en.call("summarize").contains(
      "(for example \"Steven, you handle the purchasing, done by May 3\")"));
  // These are the same two words that the English row of the true/false test expects.
  EXPECT_TRUE(en.call("examQuiz").contains("options are always [\"True\",\"False\"];"));
}

TEST(AiPrompts, SpeechRecognitionLines) {
  EXPECT_EQ(AiPrompts::forTag("en").call("sttCourse", {{"name", "Signals"}}), "This course is Signals.");
  // The caller joins the terms beforehand; the template only puts its label in front.
  EXPECT_EQ(AiPrompts::forTag("en").call("sttTerms", {{"terms", "a, b"}}), "Common terms: a, b");
  EXPECT_EQ(AiPrompts::forTag("zh-Hant").call("sttCourse", {{"name", "訊號與系統"}}), "本課程是訊號與系統。");
}

// Restores the two current locales after a test that sets them.
class AiPromptsCurrentTest : public ::testing::Test {
 protected:
  // Runs after each test of the fixture, also when an assertion has ended the body early, so later
  // tests find the locales as they were.
  void TearDown() override {
    setCurrentAppLocale(appLocale_);
    setCurrentAiOutputLocale(aiOutputLocale_);
  }

 private:
  // Both fields are read while the fixture object is built, which googletest does anew for each
  // test and before its body. An unset locale is kept as nullopt and restored as such.
  std::optional<AppLocale> appLocale_ = currentAppLocale();
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

TEST_F(AiPromptsCurrentTest, CurrentFollowsTheAiOutputThenTheInterfaceThenThePlatformLanguage) {
  // With a platform language that has no table and both locales cleared below, the last fallback,
  // English, becomes visible.
  test_support::PlatformLocaleGuard platform("sv_SE.UTF-8");  // a language outside the eleven
  setCurrentAiOutputLocale(std::nullopt);
  setCurrentAppLocale(std::nullopt);
  EXPECT_EQ(AiPrompts::current().tag(), "en");
  {
    // The inner guard lives only in this block, so Japanese is not the platform language when the
    // next steps run.
    test_support::PlatformLocaleGuard japanese("ja_JP.UTF-8");
    EXPECT_EQ(AiPrompts::current().tag(), "ja");
  }
  // From here the precedence is built up step by step: the interface language now wins over the
  // platform.
  setCurrentAppLocale(AppLocale("de"));
  EXPECT_EQ(AiPrompts::current().tag(), "de");
  // German stays set as the interface language, so getting "zh-Hant" shows that the output
  // language ranks above it.
  setCurrentAiOutputLocale(AppLocale("zh", "Hant"));
  EXPECT_EQ(AiPrompts::current().tag(), "zh-Hant");
  EXPECT_EQ(AiPrompts::current().call("jsonOnly"), "只輸出 JSON。");
}

TEST(AiPrompts, OfTakesTheTableOfTheLanguage) {
  for (const AppLanguage& language : AppLanguages::all()) {
    // A language added to AppLanguages needs a table with the same tag, or this fails.
    EXPECT_EQ(AiPrompts::of(language).tag(), language.tag);
  }
  const AppLanguage brazilian = *AppLanguages::byTag(QStringLiteral("pt-BR"));
  EXPECT_EQ(AiPrompts::of(brazilian).call("assistantReply"), AiPrompts::forTag("pt-BR").table().value("assistantReply"));
  // Needed beside the equality above, which would also hold if both sides had fallen back to
  // English.
  EXPECT_NE(AiPrompts::of(brazilian).call("assistantReply"), AiPrompts::forTag("en").call("assistantReply"));
}

TEST_F(AiPromptsCurrentTest, ForSttCodeTakesTheLanguageOfTheCode) {
  // Korean is neither the English default nor the language of the codes tested after the loop, so
  // a "ko" there can only come from the current table.
  setCurrentAiOutputLocale(AppLocale("ko"));
  // Requires each language to have a speech code of its own; with a shared code, one of the two
  // would get the wrong tag.
  for (const AppLanguage& language : AppLanguages::all()) {
    EXPECT_EQ(AiPrompts::forSttCode(language.sttCode).tag(), language.tag) << str(language.sttCode);
  }
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("zh-TW")).tag(), "zh-Hant");
  // A code of no language (exact match only), or none, gives the current table.
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("xx-YY")).tag(), "ko");
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("zh-tw")).tag(), "ko");
  EXPECT_EQ(AiPrompts::forSttCode(std::nullopt).tag(), "ko");
}

}  // namespace
