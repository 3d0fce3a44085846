// Reading transcription answers: plain text, the JSON object with its timed segments, JSON lists, and
// the answers that must fail.

#include "services/speech/cloud/http_whisper_result.h"
#include "services/ai/json_format_error.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Segments = QList<HttpWhisperSegment>;

// One answer body with the result it must parse to. The label becomes part of the test's name
// through the suffix function below, so it must be unique in the table and hold only letters,
// digits and underscores.
struct ParseCase {
  const char* label;
  const char* body;
  // Filled in the order text, then segments, each segment as text, start and end in milliseconds.
  // An empty pair of braces means no text and no segments.
  HttpWhisperResult expected;
};

class HttpWhisperResultParseTest : public ::testing::TestWithParam<ParseCase> {};

// Compares field by field, so a mismatch names the field and, for segments, the index.
TEST_P(HttpWhisperResultParseTest, ReadsTheAnswer) {
  const ParseCase& c = GetParam();
  const HttpWhisperResult result = HttpWhisperResult::parse(QString::fromUtf8(c.body));
  EXPECT_EQ(result.text, c.expected.text);
  // Must stop the test on a mismatch: the loop below indexes both lists by the parsed size and
  // would run past a shorter expected list.
  ASSERT_EQ(result.segments.size(), c.expected.segments.size());
  for (qsizetype i = 0; i < result.segments.size(); ++i) {
    EXPECT_EQ(result.segments[i].text, c.expected.segments[i].text) << i;
    EXPECT_EQ(result.segments[i].startMs, c.expected.segments[i].startMs) << i;
    EXPECT_EQ(result.segments[i].endMs, c.expected.segments[i].endMs) << i;
  }
}

// Times arrive in seconds, as numbers or numeric strings, and come out as rounded milliseconds:
// 1.2345 gives 1235. A missing or unreadable start counts as 0, and a missing or unreadable end
// takes the start, so a start of 2 with the end [1] gives 2000 to 2000. A segment with a blank or
// absent text is dropped without failing the answer.
INSTANTIATE_TEST_SUITE_P(
    WhisperAnswers, HttpWhisperResultParseTest,
    ::testing::Values(
        ParseCase{"BlanksOnly", " \n\t ", {}},
        ParseCase{"PlainTextTrimmed", "  hello world \n", {"hello world", {}}},
        ParseCase{"BraceLaterIsPlainText", " text {\"a\": 1} ", {"text {\"a\": 1}", {}}},
        ParseCase{"TextTrimmedWithRoundedSegment",
                  R"({"text": "  hi there ", "segments": [{"text": " hi ", "start": 1.2345, "end": 2}]})",
                  {"hi there", Segments{{"hi", 1235, 2000}}}},
        ParseCase{"TranscriptionWhenNoText", R"({"transcription": " from backend "})", {"from backend", {}}},
        ParseCase{"NullTextFallsToTranscription", R"({"text": null, "transcription": "x"})", {"x", {}}},
        ParseCase{"TextWinsOverTranscription", R"({"text": "a", "transcription": "b"})", {"a", {}}},
        ParseCase{"NeitherKeyGivesEmptyText", R"({"segments": [{"text": "s", "start": 0, "end": 1}]})",
                  {"", Segments{{"s", 0, 1000}}}},
        ParseCase{"NumericTextTimes", R"({"text": "t", "segments": [{"text": "s", "start": "0.5", "end": " 1.25 "}]})",
                  {"t", Segments{{"s", 500, 1250}}}},
        ParseCase{"EmptyAndMissingTextsSkipped",
                  R"({"text": "t", "segments": [{"text": "  ", "start": 1}, {"start": 2}, {"text": "kept", "start": 3, "end": 4}]})",
                  {"t", Segments{{"kept", 3000, 4000}}}},
        ParseCase{"NoEndEndsAtStart", R"({"text": "t", "segments": [{"text": "s", "start": 7.5}]})",
                  {"t", Segments{{"s", 7500, 7500}}}},
        ParseCase{"UnreadableTimes",
                  R"({"text": "t", "segments": [{"text": "a", "start": "soon", "end": "later"},)"
                  R"( {"text": "b", "start": "NaN", "end": "1e400"}, {"text": "c", "start": 2, "end": [1]}]})",
                  {"t", Segments{{"a", 0, 0}, {"b", 0, 0}, {"c", 2000, 2000}}}},
        ParseCase{"ElementsThatAreNotObjectsSkipped", R"({"text": "t", "segments": ["x", 3, {"text": "s", "end": 1}]})",
                  {"t", Segments{{"s", 0, 1000}}}},
        ParseCase{"SegmentsNotAList", R"({"text": "t", "segments": {"text": "s"}})", {"t", {}}},
        ParseCase{"JsonListIsTheText", R"(  ["a", {"b": 1}] )", {R"(["a", {"b": 1}])", {}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

TEST(HttpWhisperResultParseFailureTest, WrongTypesAndBrokenJsonFail) {
  // A key that must hold a text but holds something else.
  for (const char* body : {R"({"text": 12})", R"({"transcription": true})",
                           R"({"text": "t", "segments": [{"text": 5, "start": 1}]})"}) {
    // A segment text of the wrong type fails the whole answer, unlike a missing one, which only
    // drops that segment.
    EXPECT_THROW(HttpWhisperResult::parse(QString::fromUtf8(body)), JsonFormatError) << body;
  }
  // Begins like JSON but is not; a number beyond the range of a double is no JSON value either. The
  // failure is this reader's own, with its own text.
  for (const char* body : {"{\"text\": \"unterminated", "[1, 2", "{} trailing",
                           R"({"text": "t", "segments": [{"text": "s", "start": 1e400}]})", "[-1e400]"}) {
    // The unquoted 1e400 fails here, while the quoted one in the table above is only an unreadable
    // time.
    try {
      HttpWhisperResult::parse(QString::fromUtf8(body));
      // Reached only when parse returns normally; the failure is recorded and the loop goes on to
      // the next body.
      ADD_FAILURE() << "no failure for " << body;
    } catch (const JsonFormatError& error) {
      EXPECT_STREQ(error.what(), "the answer begins like JSON but is not valid JSON") << body;
    } catch (const std::exception& error) {
      // Without this handler another exception would leave the loop, and the remaining bodies
      // would go unchecked.
      ADD_FAILURE() << "another failure for " << body << ": " << error.what();
    }
  }
}

}  // namespace
