// Readers of the ChatGPT backend's replies: reply text, error message, picture and the error detail of a
// refused request, over event streams and plain JSON bodies.

#include "services/ai/chatgpt_sse.h"

#include <gtest/gtest.h>

namespace {

// The separator follows each part, the last one included: "a" and "b" give "a\nb\n". Bodies built
// here therefore always end with a complete line.
QString lines(std::initializer_list<const char*> parts, const char* separator = "\n") {
  QString body;
  for (const char* part : parts) body += QString::fromUtf8(part) + QString::fromLatin1(separator);
  return body;
}

// The text goes into the JSON as it stands, without escaping, so a caller has to write JSON
// escapes itself and a bare quote would break the event. The line gets no line break at its end;
// the caller adds one.
QString delta(const char* text) {
  return QStringLiteral(R"(data: {"type":"response.output_text.delta","delta":"%1"})").arg(QString::fromUtf8(text));
}
// As with delta, the text is not escaped and no line break is added.
QString itemDone(const char* text) {
  return QStringLiteral(
             R"(data: {"type":"response.output_item.done","item":{"type":"message","content":[{"type":"output_text","text":"%1"}]}})")
      .arg(QString::fromUtf8(text));
}

TEST(ChatGptSseText, PicksDeltasThenTheLastItemThenTheCompletedResponse) {
  // Both forms of the text are present with different values, so the result tells which one was
  // read.
  const QString completed =
      QStringLiteral(R"(data: {"type":"response.completed","response":{"output_text":"from completed",)"
                     R"("output":[{"content":[{"text":"from output"}]}]}})");
  struct Case {
    const char* name;
    QString body;
    std::optional<QString> text;
  };
  // Trimming applies to the joined text: "  Hel", "lo, ", "" and "wörld \n" join first and only
  // the outer white space goes. Trimming each delta would lose the space after the comma. A blank
  // item does not displace "second". In the "abc" case a null text gives way to output_text, and
  // entries of other types are skipped. Two bodies end in a completed event without a line break,
  // and that last line must still be read. Plain JSON, unlike a stream, keeps the white space
  // around its output_text.
  const std::vector<Case> cases = {
      {"deltas joined in order and trimmed",
       delta("  Hel") + "\n" + delta("lo, ") + "\n" + delta("") + "\n" + delta("wörld \\n") + "\n" + itemDone("ignored") + "\n",
       QStringLiteral("Hello, wörld")},
      {"the last item with a text", itemDone("first") + "\n" + itemDone("second") + "\n" + itemDone("  ") + "\n",
       QStringLiteral("second")},
      {"a completed response: output_text beats output", completed + "\n", QStringLiteral("from completed")},
      {"a completed response without output_text",
       QStringLiteral(R"(data: {"type":"response.completed","response":{"output":[{"content":[{"text":" a"},)"
                      R"({"output_text":"b"},{"text":null,"output_text":"c "},"x",{"text":5}]},"y",{"content":"z"}]}})"),
       QStringLiteral("abc")},
      {"the last completed event counts, even without text",
       completed + "\n" + QStringLiteral(R"(data: {"type":"response.completed","response":{}})"), std::nullopt},
      {"an item beats the completed response", completed + "\n" + itemDone("item") + "\n", QStringLiteral("item")},
      {"carriage returns, blank lines, [DONE], non-JSON and other lines passed over",
       lines({"event: response.output_text.delta", R"(data: {"type":"response.output_text.delta","delta":"a"})", "",
              "data: [DONE]", "data: {not json", "data: 17", "data:", R"(  data:{"type":"response.output_text.delta","delta":"b"}  )"},
             "\r\n"),
       QStringLiteral("ab")},
      {"plain JSON with output_text (kept untrimmed)", QStringLiteral(R"(  {"output_text":" plain ","output":[]}  )"),
       QStringLiteral(" plain ")},
      {"plain JSON with only output", QStringLiteral(R"({"output":[{"content":[{"text":"joined"}]}]})"), QStringLiteral("joined")},
      {"a blank output_text falls back to output",
       QStringLiteral(R"({"output_text":"  ","output":[{"content":[{"text":"x"}]}]})"), QStringLiteral("x")},
      {"neither", QStringLiteral("<html>nope</html>"), std::nullopt},
      {"an empty body", QStringLiteral(" \n "), std::nullopt},
      {"events without any text", lines({R"(data: {"type":"response.created"})", "data: [DONE]"}), std::nullopt},
  };
  for (const Case& c : cases) {
    // The optional keeps "no text found" apart from an empty text: nullopt does not equal an empty
    // QString.
    EXPECT_EQ(extractChatGptSseText(c.body), c.text) << c.name;
  }
}

TEST(ChatGptResponseText, ReadsJsonTextsAndLeavesOtherValuesOut) {
  // The text is a JSON string whose content is again JSON, so it has to be decoded twice before
  // output_text can be found.
  EXPECT_EQ(extractChatGptResponseText(QStringLiteral(R"("{\"output_text\":\"inner\"}")")), QStringLiteral("inner"));
  EXPECT_EQ(extractChatGptResponseText(QStringLiteral(R"({"output_text":"x"})")), QStringLiteral("x"));
  EXPECT_EQ(extractChatGptResponseText(QStringLiteral("not json")), std::nullopt);
  // Here "output_text" is an array element and not a key, so there is nothing to read.
  EXPECT_EQ(extractChatGptResponseText(nlohmann::ordered_json::array({"output_text"})), std::nullopt);
  // A number under output_text is not converted to text, and the empty output then offers nothing
  // to fall back on.
  EXPECT_EQ(extractChatGptResponseText(nlohmann::ordered_json::parse(R"({"output_text":5,"output":[]})")), std::nullopt);
}

// What ends the search matters more than what is found: a failed response, an error object or an
// error event that lacks a message stops it with nullopt, even if a later event has one. A message
// or an error of the wrong type does not stop it.
TEST(ChatGptSseError, FindsTheFirstErrorEvent) {
  struct Case {
    const char* name;
    QString body;
    std::optional<QString> message;
  };
  // An error object of {"code":1} hides the "later" message behind it, while {"message":7} is
  // passed over and "text" is found. For a failed response the error inside the response comes
  // before the event's own. A message directly on the event counts only when its type is "error".
  const std::vector<Case> cases = {
      {"the response's error of a failed response",
       lines({R"(data: {"type":"response.failed","response":{"error":{"message":"rate limited"}},"error":{"message":"outer"}})"}),
       QStringLiteral("rate limited")},
      {"the event's own error when the response has none",
       lines({R"(data: {"type":"response.failed","response":{"status":"failed"},"error":{"message":"outer"}})"}),
       QStringLiteral("outer")},
      {"a failed response without any message ends the search",
       lines({R"(data: {"type":"response.failed","response":{}})", R"(data: {"type":"error","error":{"message":"later"}})"}),
       std::nullopt},
      {"another event with an error object", lines({R"(data: {"type":"response.created"})", R"(data: {"type":"error","error":{"message":"boom"}})"}),
       QStringLiteral("boom")},
      {"an error object without message ends the search",
       lines({R"(data: {"type":"error","error":{"code":1}})", R"(data: {"type":"error","error":{"message":"later"}})"}),
       std::nullopt},
      {"a message that is no text is passed over",
       lines({R"(data: {"type":"error","error":{"message":7}})", R"(data: {"type":"error","error":{"message":"text"}})"}),
       QStringLiteral("text")},
      {"an error that is no object is passed over",
       lines({R"(data: {"type":"x","error":"flat"})", R"(data: {"type":"y","error":{"message":"deep"}})"}), QStringLiteral("deep")},
      {"an error event carrying its own message",
       lines({R"(data: {"type":"response.created"})", R"(data: {"type":"error","code":"server_error","message":"own","param":null})"}),
       QStringLiteral("own")},
      {"an error event without any message ends the search",
       lines({R"(data: {"type":"error","code":"server_error"})", R"(data: {"type":"error","message":"later"})"}), std::nullopt},
      {"another event's own message is no error",
       lines({R"(data: {"type":"response.output_text.done","message":"not an error"})"}), std::nullopt},
      {"no events", QStringLiteral(R"({"error":{"message":"plain JSON is no stream"}})"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractChatGptSseError(c.body), c.message) << c.name;
  }
}

TEST(ChatGptErrorDetail, ReadsJsonMessagesElseTheStreamElseTheCutBody) {
  const QString longPlain = QString(600, QLatin1Char('x'));
  // The body is 463 characters long, 450 plus 13 for the JSON around them, so it is over the 400
  // limit and shows that a JSON object is returned uncut.
  const QString onlyDetail = QStringLiteral(R"({"detail":"%1"})").arg(QString(450, QLatin1Char('d')));
  // The failed event comes first and ends the search, so the "later" message must not become the
  // detail. The padding pushes the body past the limit: the first line takes 55 characters with
  // its line break, so the cut at 400 falls after 345 of the 420 filler characters.
  const QString failedWithoutMessage =
      lines({R"(data: {"type":"response.failed","response":{"id":"r"}})"}) + QString(420, QLatin1Char('p')) + "\n" +
      lines({R"(data: {"type":"error","error":{"message":"later"}})"});
  struct Case {
    const char* name;
    QString body;
    QString detail;
  };
  // In a JSON body an error object without a message still falls through to the object's own
  // message, giving "m", whereas in a stream it would end the search. An error that is plain text
  // is not used as the message; the body is returned instead.
  const std::vector<Case> cases = {
      {"the error object's message", QStringLiteral(R"({"error":{"message":"Bad model","code":"x"}})"), QStringLiteral("Bad model")},
      {"the object's own message", QStringLiteral(R"({"message":"Gone"})"), QStringLiteral("Gone")},
      {"an error without message falls to the own message", QStringLiteral(R"({"error":{"code":1},"message":"m"})"),
       QStringLiteral("m")},
      {"a JSON body with only detail, kept whole", onlyDetail, onlyDetail},
      {"a plain 600-character body cut to 400", longPlain, longPlain.left(400)},
      {"an error that is a text gives the body", QStringLiteral(R"({"error":"flat"})"), QStringLiteral(R"({"error":"flat"})")},
      {"an error stream", lines({R"(data: {"type":"error","error":{"message":"streamed"}})"}), QStringLiteral("streamed")},
      {"a failed response without message gives the cut body", failedWithoutMessage, failedWithoutMessage.left(400)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chatGptErrorDetail(c.body), c.detail) << c.name;
  }
  // The second argument replaces the cut length, which is 400 when left out, as the cases above
  // show.
  EXPECT_EQ(chatGptErrorDetail(longPlain, 300), longPlain.left(300));
}

TEST(ChatGptSseImage, KeepsTheLastPictureOfAnImageCall) {
  // In this raw string the \n is a JSON escape, so the parsed result ends in a real line feed,
  // which is trimmed along with the leading spaces.
  const QString item = QStringLiteral(
      R"(data: {"type":"response.output_item.done","item":{"type":"image_generation_call","result":"  AAAA\n"}})");
  // Only the first entry may count: the second has a result but is a message, and the blank third
  // must not replace "BBBB" although it is read later.
  const QString completed = QStringLiteral(
      R"(data: {"type":"response.completed","response":{"output":[{"type":"image_generation_call","result":" BBBB "},)"
      R"({"type":"message","result":"CCCC"},{"type":"image_generation_call","result":"  "}]}})");
  struct Case {
    const char* name;
    QString body;
    std::optional<QString> picture;
  };
  // The order in the stream decides, not the kind of event: swapping the item and the completed
  // event swaps the result between "BBBB" and "AAAA". Text extraction differs, since there an item
  // wins even after a completed event. Plain JSON outside a stream gives no picture, although the
  // text reader accepts such bodies.
  const std::vector<Case> cases = {
      {"one item, trimmed", item + "\n", QStringLiteral("AAAA")},
      {"in both events: the one read last", item + "\n" + completed + "\n", QStringLiteral("BBBB")},
      {"the completed event first, then the item", completed + "\n" + item + "\n", QStringLiteral("AAAA")},
      {"a message item's result passed over",
       QStringLiteral(R"(data: {"type":"response.output_item.done","item":{"type":"message","result":"CCCC"}})"), std::nullopt},
      {"a blank result passed over",
       QStringLiteral(R"(data: {"type":"response.output_item.done","item":{"type":"image_generation_call","result":" "}})"),
       std::nullopt},
      {"no stream", QStringLiteral(R"({"type":"image_generation_call","result":"DDDD"})"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractChatGptSseImage(c.body), c.picture) << c.name;
  }
}

}  // namespace
