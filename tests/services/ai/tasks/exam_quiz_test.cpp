// Exam quiz generation: the prompt, and which of the model's questions survive the checks.

#include "ai_task_fixture.h"
#include "l10n/l10n.h"
#include "services/ai/exam_quiz.h"
#include "services/ai/json_format_error.h"

using nlohmann::ordered_json;
using test_support::awaitTask;

namespace {

// Tests the reading of a generated quiz on two levels: parseExamQuiz is given reply texts
// directly, and generateExamQuiz runs over the loopback server so that the prompt can be checked
// too. Replies are put together from single questions, valid but for the part a case changes. A
// question that cannot be answered is dropped silently, but a wrongly typed question text, options
// or type fails the whole reply, and so does having no question left.
ordered_json item(ordered_json pointIndex, ordered_json correct, ordered_json options = {"A", "B", "C", "D"},
                  ordered_json type = nullptr) {
  ordered_json value = {{"point_index", std::move(pointIndex)},
                        {"question", "Which organelle?"},
                        {"options", std::move(options)},
                        {"correct", std::move(correct)},
                        {"explanation", "Because."}};
  // A null type leaves the key out altogether, which is how the cases reach the default of
  // "single".
  if (!type.is_null()) value["type"] = std::move(type);
  return value;
}

QString replyOf(std::initializer_list<ordered_json> items) {
  return QString::fromStdString(ordered_json{{"items", ordered_json::array_t(items)}}.dump());
}

TEST(ParseExamQuiz, KeepsOnlyAnswerableQuestions) {
  struct Case {
    const char* name;
    ordered_json item;
    std::optional<ExamQuizDraft> kept;
  };
  const QStringList abcd = {"A", "B", "C", "D"};
  const ordered_json abcdJson = {"A", "B", "C", "D"};
  // Parsed for three points, so the valid point indexes are 0 to 2: 2.9 is cut to 2, while 3, -1
  // and the text "2" drop the question. Entries of correct are checked one by one, so -1, "2", 2.7
  // leaves just 2. The repeated 1, 1 is kept as it is and passes as single, because it names one
  // option, not two.
  const Case cases[] = {
      {"valid, type absent gives single", item(1, {2}), ExamQuizDraft{1, {"single", "Which organelle?", abcd, {2}, "Because."}}},
      {"correct outside the options", item(0, {5}), std::nullopt},
      {"correct repeated", item(0, {1, 1}), ExamQuizDraft{0, {"single", "Which organelle?", abcd, {1, 1}, "Because."}}},
      {"correct truncated, negatives and text skipped", item(0, {-1, "2", 2.7}, abcdJson),
       ExamQuizDraft{0, {"single", "Which organelle?", abcd, {2}, "Because."}}},
      {"point index equal to the count", item(3, {0}), std::nullopt},
      {"point index -1", item(-1, {0}), std::nullopt},
      {"point index as text", item("2", {0}), std::nullopt},
      {"point index truncated", item(2.9, {0}), ExamQuizDraft{2, {"single", "Which organelle?", abcd, {0}, "Because."}}},
      {"options in text form", item(0, {0}, {1, "B", nullptr}),
       ExamQuizDraft{0, {"single", "Which organelle?", {"1", "B", "null"}, {0}, "Because."}}},
      {"no options", item(0, {0}, ordered_json::array()), std::nullopt},
      {"tf keeps its options", item(0, {1}, {"Richtig", "Falsch"}, "tf"),
       ExamQuizDraft{0, {"tf", "Which organelle?", {"Richtig", "Falsch"}, {1}, "Because."}}},
      // One option can be chosen for these types, so two correct options could never be answered right.
      {"single with two correct options", item(0, {0, 2}, abcdJson, "single"), std::nullopt},
      {"type absent with two correct options", item(0, {0, 2}), std::nullopt},
      {"tf with both correct", item(0, {0, 1}, {"True", "False"}, "tf"), std::nullopt},
      {"multi with two correct options", item(0, {0, 2}, abcdJson, "multi"),
       ExamQuizDraft{0, {"multi", "Which organelle?", abcd, {0, 2}, "Because."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A second, valid item keeps the reply from failing as a whole.
    const ordered_json anchor = item(0, {0}, {"X"}, "multi");
    const QList<ExamQuizDraft> drafts = parseExamQuiz(replyOf({c.item, anchor}), 3);
    ASSERT_FALSE(drafts.isEmpty());
    // One draft means that only the anchor was left, two that the case's question was kept as
    // well.
    EXPECT_EQ(drafts.size(), c.kept ? 2 : 1);
    if (c.kept) {
      EXPECT_EQ(drafts.first(), *c.kept);
    }
  }
}

TEST(ParseExamQuiz, ReadsBareArraysAndKeepsSeveralQuestionsPerPoint) {
  const QString bareArray =
      QString::fromStdString(ordered_json::array({item(0, {0}), "stray", item(0, {1})}).dump());
  // With one point only index 0 is valid; both questions may refer to it, and the string between
  // them is skipped.
  const QList<ExamQuizDraft> drafts = parseExamQuiz(bareArray, 1);
  ASSERT_EQ(drafts.size(), 2);
  EXPECT_EQ(drafts[0].pointIndex, 0);
  EXPECT_EQ(drafts[1].quizItem.correct, QList<int>{1});
}

TEST(ParseExamQuiz, Failures) {
  struct Case {
    const char* name;
    QString reply;
    bool formatError;  // else aiNoExamQuiz
  };
  ordered_json numericQuestion = item(0, {0});
  numericQuestion["question"] = 3;
  ordered_json objectOptions = item(0, {0});
  objectOptions["options"] = {{"a", 1}};
  ordered_json numericType = item(0, {0});
  numericType["type"] = 1;
  // Index 9 drops this question before its type is looked at. The same numeric type in a question
  // with a valid index is a format error, so the order of the checks decides which failure is
  // reported.
  ordered_json skippedWithNumericType = item(9, {0});
  skippedWithNumericType["type"] = 1;
  ordered_json emptyQuestion = item(0, {0});
  emptyQuestion["question"] = "";
  const Case cases[] = {
      {"all invalid", replyOf({item(5, {0}), item(0, {9}), emptyQuestion}), false},
      {"no items", QStringLiteral("{}"), false},
      {"a skipped item's type is not read", replyOf({skippedWithNumericType}), false},
      {"numeric question", replyOf({numericQuestion}), true},
      {"options as an object", replyOf({objectOptions}), true},
      {"numeric type", replyOf({numericType}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.formatError) {
      EXPECT_THROW(parseExamQuiz(c.reply, 3), JsonFormatError);
      continue;
    }
    // EXPECT_THROW would not hand over the exception, and its message has to be compared here.
    try {
      parseExamQuiz(c.reply, 3);
      ADD_FAILURE() << "parsed";
    } catch (const AiChatException& error) {
      EXPECT_EQ(error.message(), l10n::tr().aiNoExamQuiz());
    }
  }
}

class GenerateExamQuizTest : public test_support::AiTaskTest {};

TEST_F(GenerateExamQuizTest, SendsNumberedPointsAndReturnsTheValidQuestions) {
  // Two points are sent, so index 2 is one past the end and its question is dropped; index 1 is
  // the last valid one.
  reply(replyOf({item(1, {0}), item(2, {0})}));
  const QList<ExamQuizDraft> drafts = awaitTask(
      generateExamQuiz(*completion_, QStringLiteral("Biology"), {QStringLiteral("Mitochondria"), QStringLiteral("ATP")}));
  ASSERT_EQ(drafts.size(), 1);
  EXPECT_EQ(drafts[0].pointIndex, 1);
  EXPECT_TRUE(promptSent().startsWith(QStringLiteral("You are a teacher writing a quiz. Course: Biology.\n")));
  // The numbers start at 0 like pointIndex, so the kept draft's 1 stands for ATP.
  EXPECT_TRUE(promptSent().endsWith(QStringLiteral("Exam points:\n0. Mitochondria\n1. ATP")));
  EXPECT_TRUE(jsonModeSent());
}

}  // namespace
