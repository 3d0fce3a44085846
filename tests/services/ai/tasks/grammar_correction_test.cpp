// Grammar correction: the reply formats the parser reads (block markers, JSON, plain text), the block
// scanner against the pattern it stands for, and the correction task's prompt and failures.

#include "ai_task_fixture.h"
#include "core/ecma_regex.h"
#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/grammar_parser.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using nlohmann::ordered_json;
using test_support::awaitTask;

namespace {

using Block = GrammarParser::Block;

// What matters here is whether the parsed object has "corrected" at all, because a reply can be
// read without giving one. Blocks numbered 1 and 2 only, or a JSON object with other keys, parse
// without an exception and just lack the key.
TEST(GrammarParser, ReadsTheCorrectionFromEachReplyForm) {
  struct Case {
    const char* name;
    QString reply;
    std::optional<QString> corrected;  // none: the parsed reply has no "corrected"
  };
  const Case cases[] = {
      {"markers", QStringLiteral("<<<CORRECTED>>>\nThe cell divides.\n<<<END>>>"), QStringLiteral("The cell divides.")},
      {"markers in any case", QStringLiteral("<<<corrected>>> The cell divides. <<<End>>>"), QStringLiteral("The cell divides.")},
      {"no end marker", QStringLiteral("<<<CORRECTED>>>\n  The cell divides.  \n"), QStringLiteral("The cell divides.")},
      {"text before the first marker", QStringLiteral("Sure! Here it is:\n<<<CORRECTED>>>\nFixed.\n<<<END>>>\ntrailing"),
       QStringLiteral("Fixed.")},
      {"block 0", QStringLiteral("<<<0>>>\nFixed.\n<<<END>>>"), QStringLiteral("Fixed.")},
      {"only blocks 1 and 2", QStringLiteral("<<<1>>>\nOne.\n<<<2>>>\nTwo.\n<<<END>>>"), std::nullopt},
      {"plain", QStringLiteral("  The cell divides.\n"), QStringLiteral("The cell divides.")},
      {"fenced", QStringLiteral("```\nThe cell divides.\n```"), QStringLiteral("The cell divides.")},
      {"json", QStringLiteral(R"({"corrected": "The cell divides."})"), QStringLiteral("The cell divides.")},
      {"json without corrected", QStringLiteral(R"({"text": "x"})"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ordered_json parsed = GrammarParser::parse(c.reply);
    if (c.corrected) {
      // at() throws when the key is missing, so its presence is asserted first. A failed assertion
      // leaves the whole test, and the later cases then do not run.
      ASSERT_TRUE(parsed.contains("corrected"));
      EXPECT_EQ(QString::fromStdString(parsed.at("corrected").get<std::string>()), *c.corrected);
    } else {
      EXPECT_FALSE(parsed.contains("corrected"));
    }
  }
}

// Trace of the reply: 2 takes "b" in first place, 1 takes "a" in second, and the second 2 replaces
// "b" by "B" without moving. Block 3 is blank and is dropped. CORRECTED counts as number 0 and
// comes last, and its text also becomes the top-level "corrected".
TEST(GrammarParser, KeepsBlocksInFirstPlaceWithTheLastText) {
  const ordered_json parsed =
      GrammarParser::parse(QStringLiteral("<<<2>>> b <<<1>>> a <<<2>>> B <<<3>>>   <<<CORRECTED>>> c"));
  // ordered_json keeps keys in the order they were inserted, so comparing the dumped text also
  // pins the order of keys and items, not just their values.
  EXPECT_EQ(parsed.dump(),
            R"({"corrected":"c","items":[{"i":2,"corrected":"B"},{"i":1,"corrected":"a"},{"i":0,"corrected":"c"}]})");
}

// Blank replies fail, and so does prose that holds a quoted "corrected" or "items", with or
// without a fence. Taking such text as a plain correction would hand the user a damaged JSON reply
// as if it were the corrected sentence.
TEST(GrammarParser, RefusesRepliesThatLookLikeBrokenJson) {
  for (const char* reply : {"", "   ", "The \"corrected\" text is here", "```\nSay \"items\" please\n```"}) {
    SCOPED_TRACE(reply);
    // A try block is used instead of EXPECT_THROW because the message has to be checked as well as
    // the type.
    try {
      GrammarParser::parse(QString::fromUtf8(reply));
      ADD_FAILURE() << "parsed";
    } catch (const AiChatException& error) {
      EXPECT_EQ(error.message(), l10n::tr().aiJsonParseFailed());
    }
  }
}

TEST(GrammarParser, FindsItsBlocksInALongReply) {
  // PCRE2 gives up on the lazy pattern at such lengths; the scanner must not.
  const QString body = QString(50'000, u'x');
  const QList<Block> blocks = GrammarParser::parseBlocks(QStringLiteral("<<<CORRECTED>>>\n") + body + QStringLiteral("\n<<<END>>>"));
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].text, body);
  // Long runs of whitespace on both sides of one letter, and no end marker: the block has to run
  // to the end of the reply and still come out as just "a".
  const QString spaced = QStringLiteral("<<<1>>>") + QString(25'000, u' ') + QStringLiteral("a") + QString(25'000, u'\n');
  // The extra parentheses keep the comma inside the braces from being read as a separator between
  // macro arguments.
  EXPECT_EQ(GrammarParser::parseBlocks(spaced), (QList<Block>{Block{1, QStringLiteral("a")}}));
}

// The blocks the pattern "<<<(?:CORRECTED|(\d+))>>>\s*([\s\S]*?)(?=\s*<<<(?:CORRECTED|\d+|END)>>>)" finds
// (letter case ignored) in the reply with "\n<<<END>>>" appended, by the regular-expression engine.
QList<Block> blocksByPattern(const QString& reply) {
  // Static, so the pattern is compiled once and not again in each of the 4000 rounds that call
  // this function.
  static const QRegularExpression pattern = EcmaRegex::compile(
      // "[^]" is ECMAScript's any-character class, the same as "[\s\S]".
      QStringLiteral(R"(<<<(?:CORRECTED|(\d+))>>>\s*([^]*?)(?=\s*<<<(?:CORRECTED|\d+|END)>>>))"),
      EcmaRegex::Case::Insensitive);
  QList<Block> blocks;
  // The look-ahead needs a marker after the text. Without the appended end marker, a last block
  // that the reply leaves open would not match at all.
  auto it = pattern.globalMatch(reply + QStringLiteral("\n<<<END>>>"));
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QString text = trimText(match.captured(2));
    // Blank text is skipped before the number is looked up, so an empty repeat does not wipe out
    // an earlier text: "<<<1>>> a <<<1>>> " still gives block 1 with "a".
    if (text.isEmpty()) continue;
    // CORRECTED leaves the first group unset and becomes number 0, which makes it the same block
    // as "<<<0>>>". Digits too large for an int also end up as 0, since toInt returns 0 when it
    // fails.
    const int number = match.hasCaptured(1) ? match.captured(1).toInt() : 0;
    // A repeated number keeps its first place and takes the newest text, so the list stays in
    // order of first appearance.
    auto same = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.number == number; });
    if (same != blocks.end()) {
      same->text = text;
    } else {
      blocks.append({number, text});
    }
  }
  return blocks;
}

// Random replies are read both by the scanner and by the pattern, and the two lists must be equal
// in order, number and text. A change to the rules in one has to be made in the other too.
TEST(GrammarParser, ScannerFindsWhatThePatternFinds) {
  // Loose marker parts are mixed with whole markers, so joining them gives broken, nested and
  // overlapping markers as well as good ones. U+3000 counts as whitespace in ECMAScript, while the
  // Arabic digit is not matched by its \d; a scanner using Unicode digit rules would differ there.
  const QStringList pieces = {QStringLiteral("<<<"),  QStringLiteral(">>>"), QStringLiteral("CORRECTED"),
                              QStringLiteral("Corrected"), QStringLiteral("END"), QStringLiteral("end"),
                              QStringLiteral("0"),    QStringLiteral("12"),  QStringLiteral(" "),
                              QStringLiteral("\n"),   QStringLiteral("a"),   QStringLiteral("<"),
                              QStringLiteral(">"),    QStringLiteral("\u3000"), QStringLiteral("<<<1>>>"),
                              QStringLiteral("<<<END>>>"), QStringLiteral("<<<CORRECTED>>>"), QStringLiteral("٣")};
  // The fixed seed gives the same replies on each run, so a mismatch can be repeated.
  QRandomGenerator random(20261214);
  for (int round = 0; round < 4000; ++round) {
    QString reply;
    // The upper bound is exclusive: a reply is built from 1 to 13 pieces.
    const int length = random.bounded(1, 14);
    for (int i = 0; i < length; ++i) reply += pieces[random.bounded(static_cast<int>(pieces.size()))];
    ASSERT_EQ(GrammarParser::parseBlocks(reply), blocksByPattern(reply)) << reply.toStdString();
  }
}

class GrammarCorrectionTest : public test_support::AiTaskTest {};

// A missing label and an empty one must give the same fallback line, so an empty string never
// reaches the prompt as a language name.
TEST_F(GrammarCorrectionTest, PromptCarriesTheLanguageAndTheText) {
  struct Case {
    const char* name;
    std::optional<QString> label;
    QString line;
  };
  const Case cases[] = {
      {"label", QStringLiteral("zh-TW"), QStringLiteral("- Language preference: zh-TW\n")},
      {"no label", std::nullopt, QStringLiteral("- Language preference: same as the original text\n")},
      {"empty label", QString(), QStringLiteral("- Language preference: same as the original text\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server's list of requests grows from case to case. Its size before the call is the index
    // of the request this case is about to send.
    const qsizetype index = server_.requests().size();
    reply(QStringLiteral("<<<CORRECTED>>>\nThe cell divides.\n<<<END>>>"));
    EXPECT_EQ(awaitTask(tasks_->correctGrammar(c.label, QStringLiteral("the cel devides"))),
              QStringLiteral("The cell divides."));
    EXPECT_TRUE(promptSent(index).contains(c.line));
    // Ending with the text shows that nothing is added after it and that it is sent as the caller
    // gave it, misspelling included.
    EXPECT_TRUE(promptSent(index).endsWith(QStringLiteral("\n\nOriginal text:\nthe cel devides")));
    // The prompt asks for block markers, not an object, so JSON mode has to stay off.
    EXPECT_FALSE(jsonModeSent(index));
  }
}

// A number under "corrected" is accepted as its text, 42 becoming "42", while null and blank text
// count as no correction.
TEST_F(GrammarCorrectionTest, ReadsNumbersAndRefusesEmptyCorrections) {
  reply(QStringLiteral(R"({"corrected": 42})"));
  EXPECT_EQ(awaitTask(tasks_->correctGrammar(std::nullopt, QStringLiteral("forty two"))), QStringLiteral("42"));

  // These replies can all be read, but none holds a usable correction. They must end in the "no
  // correction" message and not in the one for unreadable JSON.
  for (const char* answer : {"<<<1>>> one <<<2>>> two", R"({"corrected": "   "})", R"({"corrected": null})",
                             R"({"other": 1})"}) {
    SCOPED_TRACE(answer);
    reply(QString::fromUtf8(answer));
    const auto error = failureOf<AiChatException>(tasks_->correctGrammar(std::nullopt, QStringLiteral("x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), l10n::tr().aiNoCorrection());
  }
}

}  // namespace
