/*
 * Checks how LlmJson::parseObject turns a model's free-form reply into a JSON object, and how it
 * fails when there is none to read. A table of replies drives one parameterized test, which
 * compares either the compact dump of the result or the message of the thrown AiChatException. Two
 * separate tests cover the localized text carried by the exception and a very deeply nested array.
 */
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/llm_json.h"

#include <gtest/gtest.h>

namespace {

struct ReplyCase {
  const char* name;
  const char16_t* reply;
  const char* expected;  // compact JSON of the result; nullptr when the reply must fail
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase. It makes a failing case show its name.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class LlmJsonReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LlmJsonReplies, ReadsOrFails) {
  const ReplyCase& c = GetParam();
  // Without a length, fromUtf16 reads up to the terminating zero, so a reply in the table cannot
  // contain U+0000.
  const QString reply = QString::fromUtf16(c.reply);
  if (c.expected == nullptr) {
    try {
      LlmJson::parseObject(reply);
      // Reached only when parseObject returns normally. An exception of another type passes the
      // handler below, and GoogleTest reports it as a failure.
      ADD_FAILURE() << "expected a failure";
    } catch (const AiChatException& e) {
      EXPECT_EQ(e.message(), LlmJson::parseFailedMessage());
    }
    // Keeps a failing case away from the comparison below, where expected would be a null pointer.
    return;
  }
  // dump() without an indent writes no optional white space, so expected must have none either,
  // and its keys must follow the reply's order.
  EXPECT_EQ(LlmJson::parseObject(reply).dump(), c.expected);
}

// No name generator is given, so GoogleTest numbers the cases by position and the names may hold
// spaces. An array result is expected under "items". In {"a": "say "hi", "b": 1}, the quote before
// the letter h stays as text, while the one before the comma closes the string, leaving say "hi.
INSTANTIATE_TEST_SUITE_P(
    Cases, LlmJsonReplies,
    ::testing::Values(
        ReplyCase{"prose around an object",
                  u"Sure! Here is the summary:\n{\"b\": 1, \"a\": [1, 2]}\nLet me know if you need more.",
                  R"({"b":1,"a":[1,2]})"},
        ReplyCase{"array before any object", u"Items: [{\"x\": 1}, {\"x\": 2}] done", R"({"items":[{"x":1},{"x":2}]})"},
        ReplyCase{"object holding an array first", u"{\"list\": [1, 2]} and then [3]", R"({"list":[1,2]})"},
        ReplyCase{"top-level scalar array", u"[1, 2]", R"({"items":[1,2]})"},
        ReplyCase{"fenced block inside prose",
                  u"Here you go {not json}:\n```json\n{\"a\": \"fenced\"}\n```\nAnd a later ```{\"a\": 2}```",
                  R"({"a":"fenced"})"},
        ReplyCase{"fence without a language", u"```\n[\"x\"]\n```", R"({"items":["x"]})"},
        ReplyCase{"reasoning block inside the fence",
                  u"```json\n<think>maybe {\"wrong\": 1}</think>\n{\"a\": 2}\n```", R"({"a":2})"},
        ReplyCase{"reasoning blocks in any letter case",
                  u"<THINK>plan [1]\n{\"no\": 0}</Think>\n<think>again</think>{\"a\": 3}", R"({"a":3})"},
        ReplyCase{"byte-order mark and spaces", u"\u3000\uFEFF  {\"a\": 4}\n", R"({"a":4})"},
        ReplyCase{"raw line break in a string", u"{\"a\": \"line one\nline two\r\"}", R"({"a":"line one\nline two\r"})"},
        ReplyCase{"raw tab and escape character", u"{\"a\": \"x\ty\u001b\"}", R"({"a":"x\ty\u001b"})"},
        ReplyCase{"inner quote before a letter kept",
                  u"{\"a\": \"the term \"entropy\" matters\", \"b\": 1}", R"({"a":"the term \"entropy\" matters","b":1})"},
        ReplyCase{"inner quote before a comma ends the string", u"{\"a\": \"say \"hi\", \"b\": 1}",
                  R"({"a":"say \"hi","b":1})"},
        ReplyCase{"trailing commas", u"{\"a\": [1, 2, ], \"b\": {\"c\": 3,\n}, }", R"({"a":[1,2],"b":{"c":3}})"},
        ReplyCase{"comma and brace inside a string stay",
                  u"{\"a\": \"keep , } and ,] here\", \"b\": [1,], }", R"({"a":"keep , } and ,] here","b":[1]})"},
        ReplyCase{"trailing comma and raw line break together", u"{\"a\": \"x\ny\", \"b\": [1,],}",
                  R"({"a":"x\ny","b":[1]})"},
        ReplyCase{"inner quote and trailing comma together", u"{\"a\": \"a \"b\" c\", \"d\": [1,]}",
                  R"({"a":"a \"b\" c","d":[1]})"},
        ReplyCase{"string holding an object", u"\"{\\\"a\\\": 5}\"", R"({"a":5})"},
        ReplyCase{"string holding an array", u"\"[1]\"", R"({"items":[1]})"},
        ReplyCase{"key order and non-ASCII kept", u"{\"z\": \"重點\", \"a\": \"ü\"}", R"({"z":"重點","a":"ü"})"},
        ReplyCase{"object cut off", u"Here: {\"a\": 1, \"b\": [1, 2", nullptr},
        ReplyCase{"a number", u"42", nullptr}, ReplyCase{"true", u"true", nullptr},
        ReplyCase{"null", u"null", nullptr}, ReplyCase{"empty", u"", nullptr},
        ReplyCase{"white space only", u" \n\t\u3000", nullptr},
        ReplyCase{"string holding plain text", u"\"just text\"", nullptr},
        ReplyCase{"prose without JSON", u"I cannot help with that.", nullptr},
        ReplyCase{"only a reasoning block", u"<think>{\"a\": 1}</think>", nullptr},
        ReplyCase{"unclosed fence falls back to the text", u"```json\n{\"a\": 6}", R"({"a":6})"}));

TEST(LlmJson, ExceptionCarriesTheLocalizedMessageAsText) {
  EXPECT_EQ(LlmJson::parseFailedMessage(), l10n::tr().aiJsonParseFailed());
  try {
    LlmJson::parseObject(QStringLiteral("no json"));
    FAIL();
  } catch (const std::exception& e) {
    // Caught as std::exception, so this covers code that knows only the base class: what() must
    // hold the message as UTF-8.
    EXPECT_EQ(QString::fromUtf8(e.what()), l10n::tr().aiJsonParseFailed());
  }
}

TEST(LlmJson, ReadsLargeRepliesWithDeepNesting) {
  // A reply of nested arrays thousands deep decodes without exhausting the stack.
  const QString deep = QStringLiteral("[").repeated(20000) + QStringLiteral("]").repeated(20000);
  // The value is destroyed when the test ends, so releasing 20000 nested levels is exercised as
  // well as reading them.
  const nlohmann::ordered_json value = LlmJson::parseObject(deep);
  // at() throws if the key is missing, which also fails the test. Only the outermost level is
  // inspected.
  EXPECT_TRUE(value.at("items").is_array());
}

}  // namespace
