/*
 * Holds a lecture summary to its JSON form in both directions. fromJson takes stored JSON as well
 * as looser model replies, tidies and cuts the values, and toJson writes them in the stored key
 * order, so that reading the output again gives an equal result. A value of the wrong type in
 * fields such as the overview or the text lists ends in JsonFormatError, while a malformed task
 * list or a diagram without titled nodes reads as empty or absent. The task and diagram parsers
 * are also called on their own.
 */
#include "services/ai/json_format_error.h"
#include "services/ai/lecture_summary_result.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::ordered_json;

namespace {

// The text must be well-formed JSON: a syntax error would throw the library's own exception here,
// before fromJson is reached, and not a JsonFormatError.
LectureSummaryResult read(const char* json) {
  return LectureSummaryResult::fromJson(ordered_json::parse(json));
}

// ordered_json iterates in insertion order, so comparing this list checks the order of the keys as
// well as their presence.
std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(LectureSummaryResult, EmptyObjectReadsAsEmptySummaryWithOnlyTheAlwaysWrittenKeys) {
  const LectureSummaryResult result = read("{}");
  EXPECT_TRUE(result.overview().isEmpty());
  // The key is missing altogether, which differs from a key holding null: that one makes the task
  // list known but empty.
  EXPECT_FALSE(result.hasTaskAssignments());
  EXPECT_FALSE(result.hasDiagram());
  EXPECT_EQ(keysOf(result.toJson()),
            (std::vector<std::string>{"overview", "key_points", "keywords", "exam_points", "manual_exam_points",
                                      "counter_arguments", "further_reading", "source_segment_ids"}));
}

TEST(LectureSummaryResult, StoredJsonRoundTripsWithItsKeyOrder) {
  // Written in the stored order, with every optional key present and non-ASCII text.
  const std::string stored =
      R"({"overview":"Über Photosynthese.","key_points":["光合作用"," spaced "],"keywords":["ATP"],)"
      R"("exam_points":["[teacher stated] Calvin cycle"],"manual_exam_points":["mine"],)"
      R"("counter_arguments":[],"further_reading":["C4 plants | contrast"],)"
      R"("task_assignments":[{"assignee":"","task":"Read chapter 3","due":"Friday"},)"
      R"({"assignee":"Steven","task":"Buy supplies"}],"source_segment_ids":[4,0,17],)"
      R"("diagram":{"title":"Light","nodes":[{"title":"Chlorophyll","points":["absorbs","red"]},)"
      R"({"title":"ATP","points":[]}]},"diagram_image_b64":"iVBORw0K","output_lang":"zh-Hant"})";
  const LectureSummaryResult result = LectureSummaryResult::fromJson(ordered_json::parse(stored));
  // Comparing the dumped text, not the parsed values, makes key order count. It also shows that an
  // empty assignee is written out, while the second task, which has no due text, gets no "due"
  // key.
  EXPECT_EQ(result.toJson().dump(), stored);
  EXPECT_EQ(LectureSummaryResult::fromJson(result.toJson()), result);
  EXPECT_EQ(result.keyPoints().at(1), QStringLiteral(" spaced "));  // list texts are not trimmed
  EXPECT_TRUE(result.hasDiagram());
}

TEST(LectureSummaryResult, ModelReplyRoundTripsToAnEqualResult) {
  const LectureSummaryResult result = read(
      R"({"source_segment_ids":[0,2.7,-1.5],"overview":"o","task_assignments":[{"task":7,"due":" ","assignee":null}],)"
      R"("diagram":{"nodes":[{"title":" A ","points":[null," ","x"]}]}})");
  // Fractions are cut towards zero: 2.7 becomes 2 and -1.5 becomes -1, where rounding down would
  // give -2.
  EXPECT_EQ(result.sourceSegmentIds(), (QList<qint64>{0, 2, -1}));
  ASSERT_EQ(result.taskAssignments().size(), 1);
  // A number is taken as its text, a null assignee as empty, and a blank due text is trimmed to
  // nothing.
  EXPECT_EQ(result.taskAssignments()[0], TaskAssignment(QString(), QStringLiteral("7"), QString()));
  EXPECT_EQ(result.taskAssignments()[0].toJson().dump(), R"({"assignee":"","task":"7"})");
  ASSERT_TRUE(result.diagram().has_value());
  // Null is treated differently here than for an assignee: among the points it becomes the text
  // "null" and stays, while the blank point is dropped.
  EXPECT_EQ(result.diagram()->nodes()[0], LectureDiagramNode(QStringLiteral("A"), {QStringLiteral("null"), QStringLiteral("x")}));
  EXPECT_EQ(LectureSummaryResult::fromJson(result.toJson()), result);
}

TEST(LectureSummaryResult, TaskListKnownWheneverTheKeyIsPresent) {
  const LectureSummaryResult fromNull = read(R"({"task_assignments":null})");
  EXPECT_TRUE(fromNull.hasTaskAssignments());
  EXPECT_TRUE(fromNull.taskAssignments().isEmpty());
  // Null comes back as an empty list, so the fact that tasks were asked about survives writing and
  // reading again.
  EXPECT_EQ(fromNull.toJson().at("task_assignments").dump(), "[]");

  // An object in place of the list raises no JsonFormatError; it counts as a known list without
  // tasks.
  const LectureSummaryResult fromObject = read(R"({"task_assignments":{"task":"x"}})");
  EXPECT_TRUE(fromObject.hasTaskAssignments());
  EXPECT_TRUE(fromObject.taskAssignments().isEmpty());
}

TEST(TaskAssignment, ParseListSkipsNonObjectsAndBlankTasks) {
  // Of the five entries only Ana's is left: a number and a text are no objects, and the tasks of
  // the other two are blank or null. All three of her texts are trimmed.
  const auto list = TaskAssignment::parseList(ordered_json::parse(
      R"([1, "text", {"task":"   "}, {"assignee":" Ana ","task":" Slides ","due":" May 3 "}, {"task":null}])"));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0], TaskAssignment(QStringLiteral("Ana"), QStringLiteral("Slides"), QStringLiteral("May 3")));
  EXPECT_TRUE(TaskAssignment::parseList(ordered_json::parse(R"({"task":"x"})")).isEmpty());
}

TEST(LectureDiagram, KeepsSixTitledNodesAndThreePointsEach) {
  ordered_json nodes = ordered_json::array();
  nodes.push_back({{"title", "  "}, {"points", {"skipped"}}});  // blank title: skipped, not counted
  for (int i = 1; i <= 8; ++i) nodes.push_back({{"title", "N" + std::to_string(i)}});
  // Index 1 is N1, because the blank node sits at 0. Blank points are skipped before the limit of
  // three is applied, so p1, p2 and p3 remain although they stand at positions 1, 3 and 4.
  nodes[1]["points"] = {"", "p1", " ", "p2", "p3", "p4", "p5"};
  const auto diagram = LectureDiagram::tryParse({{"title", " T "}, {"nodes", nodes}});
  ASSERT_TRUE(diagram.has_value());
  EXPECT_EQ(diagram->title(), QStringLiteral("T"));
  ASSERT_EQ(diagram->nodes().size(), 6);
  EXPECT_EQ(diagram->nodes().first().title(), QStringLiteral("N1"));
  EXPECT_EQ(diagram->nodes().last().title(), QStringLiteral("N6"));
  EXPECT_EQ(diagram->nodes().first().points(),
            (QStringList{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}));
}

TEST(LectureDiagram, NoTitledNodeMeansNoDiagram) {
  // A diagram needs at least one titled node; its own title is not enough. Input that is not an
  // object, or has no nodes key, gives an empty optional and no exception.
  EXPECT_FALSE(LectureDiagram::tryParse(ordered_json::parse(R"({"title":"T","nodes":[{"title":""},{}]})")));
  EXPECT_FALSE(LectureDiagram::tryParse(ordered_json::parse(R"(["not an object"])")));
  EXPECT_FALSE(LectureDiagram::tryParse(ordered_json::parse(R"({"title":"T"})")));

  // hasDiagram also answers for the stored picture, so it can be true while diagram() is empty.
  // Callers must check diagram() before they use its nodes.
  const LectureSummaryResult withPicture = read(R"({"diagram":{"nodes":[{"title":" "}]},"diagram_image_b64":"AA=="})");
  EXPECT_FALSE(withPicture.diagram().has_value());
  EXPECT_TRUE(withPicture.hasDiagram());
  EXPECT_FALSE(read(R"({"diagram":{"nodes":[{"title":" "}]}})").hasDiagram());
}

TEST(LectureSummaryResult, CopyWithReplacesOnlyWhatIsGiven) {
  const LectureSummaryResult original = read(
      R"({"overview":"o","exam_points":["e"],"manual_exam_points":["m"],"task_assignments":[{"task":"t"}],)"
      R"("diagram":{"nodes":[{"title":"n"}]},"diagram_image_b64":"AA=="})");
  const LectureSummaryResult changed = original.copyWith({.outputLang = QStringLiteral("ja")});
  EXPECT_EQ(changed.outputLang(), QStringLiteral("ja"));
  // A field that is given but empty clears the value, while a field left out keeps it. Clearing
  // the language therefore leads back to the original, which had none.
  EXPECT_EQ(changed.copyWith({.outputLang = QString()}), original);

  // The empty list for manualExamPoints counts as given and wipes "m"; it is not taken as unset.
  const LectureSummaryResult points =
      original.copyWith({.examPoints = QStringList{QStringLiteral("x")}, .manualExamPoints = QStringList{}});
  EXPECT_EQ(points.examPoints(), QStringList{QStringLiteral("x")});
  EXPECT_TRUE(points.manualExamPoints().isEmpty());
  EXPECT_EQ(points.diagram(), original.diagram());
  EXPECT_EQ(points.taskAssignments(), original.taskAssignments());
}

TEST(LectureSummaryResult, ValueOfTheWrongTypeIsAFormatError) {
  // One bad entry fails the whole reading, as in ["a",1]; it is not skipped the way a non-object
  // in the task list is. Inside a diagram, nodes or points of the wrong type throw as well,
  // although a missing nodes key only means no diagram.
  for (const char* json : {
           R"({"overview":3})",
           R"({"key_points":"one"})",
           R"({"keywords":["a",1]})",
           R"({"further_reading":[null]})",
           R"({"source_segment_ids":[1,"2"]})",
           R"({"source_segment_ids":{"a":1}})",
           R"({"diagram":{"nodes":{"title":"x"}}})",
           R"({"diagram":{"nodes":[{"title":"x","points":"p"}]}})",
           R"({"output_lang":["en"]})",
           R"({"diagram_image_b64":true})",
       }) {
    EXPECT_THROW(read(json), JsonFormatError) << json;
  }
  EXPECT_THROW(LectureSummaryResult::fromJson(ordered_json::array()), JsonFormatError);
}

TEST(LectureSummaryResult, OutOfRangeSegmentIdsAreHeldToSixtyFourBits) {
  // The third number is 2^64 - 1, which fits an unsigned 64-bit integer but not qint64; a plain
  // conversion would turn it into -1. The doubles lie far outside the range, where a bare cast is
  // undefined behaviour.
  const LectureSummaryResult result = read(R"({"source_segment_ids":[1e300,-1e300,18446744073709551615]})");
  EXPECT_EQ(result.sourceSegmentIds(),
            (QList<qint64>{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                           std::numeric_limits<qint64>::max()}));
}

// A list of `count` texts, the first `firstLength` characters long and the others 5: "a...", "b...", ...
ordered_json texts(qsizetype count, qsizetype firstLength) {
  ordered_json list = ordered_json::array();
  // texts(3, 8) gives "aaaaaaaa", "bbbbb", "ccccc". The letters start over after 26 entries, and
  // the cast to size_t selects the string constructor that repeats a character.
  for (qsizetype i = 0; i < count; ++i) list.push_back(std::string(std::size_t(i == 0 ? firstLength : 5), char('a' + i % 26)));
  return list;
}

TEST(LectureSummaryResult, ListsAndTextsAreCutToTheLimitsOnReading) {
  using R = LectureSummaryResult;
  constexpr qsizetype kEntries = R::kMaxListEntries;
  constexpr qsizetype kLength = R::kMaxTextLength;
  // The getters are stored as member function pointers, so the same checks run for each of the six
  // text lists under its JSON key.
  const std::vector<std::pair<const char*, const QStringList& (R::*)() const>> lists{
      {"key_points", &R::keyPoints},           {"keywords", &R::keywords},
      {"exam_points", &R::examPoints},         {"manual_exam_points", &R::manualExamPoints},
      {"counter_arguments", &R::counterArguments}, {"further_reading", &R::furtherReading}};
  for (const auto& [key, get] : lists) {
    for (const bool above : {false, true}) {
      SCOPED_TRACE(std::string(key) + (above ? " above the limits" : " at the limits"));
      // Created before the reading and anew in each pass, so that warnings of an earlier key are
      // not counted for this one.
      test_support::LogCapture log;
      // Above the limits both are exceeded at once: one entry too many, and a first text one
      // character too long.
      const R result = R::fromJson({{key, texts(kEntries + (above ? 1 : 0), kLength + (above ? 1 : 0))}});
      const QStringList& list = (result.*get)();
      ASSERT_EQ(list.size(), kEntries);
      EXPECT_EQ(list.front(), QString(kLength, QLatin1Char('a')));
      // The letter belongs to index kEntries - 1, which shows that the surplus entry was taken off
      // the end.
      EXPECT_EQ(list.back(), QString(5, QLatin1Char(char('a' + (kEntries - 1) % 26))));
      // Two cuts in one list still make a single warning, and a list exactly at the limits makes
      // none.
      EXPECT_EQ(log.warnings().filter(QStringLiteral("[ai-summary]")).size(), above ? 1 : 0);
      if (above) {
        EXPECT_TRUE(log.warnings().join(QString()).contains(QLatin1String(key)));
      }
    }
  }

  struct Case {
    const char* name;
    ordered_json reply;
    std::function<void(const R&)> check;
  };
  ordered_json tasks = ordered_json::array();
  // The loop includes kEntries and so builds one task more than the limit; the ids below are built
  // the same way.
  for (qsizetype i = 0; i <= kEntries; ++i) {
    tasks.push_back({{"assignee", std::string(std::size_t(kLength + 1), 'p')},
                     {"task", "task " + std::to_string(i) + std::string(std::size_t(kLength), 't')},
                     {"due", std::string(std::size_t(kLength + 1), 'd')}});
  }
  ordered_json ids = ordered_json::array();
  for (qsizetype i = 0; i <= kEntries; ++i) ids.push_back(i);
  // One character given as four UTF-8 bytes, which becomes two UTF-16 units in a QString. After
  // kMaxOverviewLength - 1 letters its first half would just fit and its second would not; keeping
  // the half would leave a lone surrogate, so the overview ends one unit short of the limit.
  const std::string emoji = "\xf0\x9f\x98\x80";
  const std::vector<Case> cases{
      {"an overview at the limit", {{"overview", std::string(std::size_t(R::kMaxOverviewLength), 'o')}},
       [](const R& r) { EXPECT_EQ(r.overview().size(), R::kMaxOverviewLength); }},
      {"an overview above it", {{"overview", std::string(1'000'000, 'o')}},
       [](const R& r) { EXPECT_EQ(r.overview(), QString(R::kMaxOverviewLength, QLatin1Char('o'))); }},
      {"a surrogate pair across the limit is left out whole",
       {{"overview", std::string(std::size_t(R::kMaxOverviewLength - 1), 'o') + emoji}},
       [](const R& r) { EXPECT_EQ(r.overview(), QString(R::kMaxOverviewLength - 1, QLatin1Char('o'))); }},
      {"tasks and their texts", {{"task_assignments", tasks}},
       [](const R& r) {
         ASSERT_EQ(r.taskAssignments().size(), kEntries);
         const TaskAssignment& last = r.taskAssignments().back();
         EXPECT_EQ(last.assignee(), QString(kLength, QLatin1Char('p')));
         // The "t" after the number closes it, so that a longer number beginning with the same
         // digits does not match.
         EXPECT_TRUE(last.task().startsWith(QStringLiteral("task %1t").arg(kEntries - 1)));
         EXPECT_EQ(last.task().size(), kLength);
         EXPECT_EQ(last.due().size(), kLength);
       }},
      {"source segments", {{"source_segment_ids", ids}},
       [](const R& r) {
         ASSERT_EQ(r.sourceSegmentIds().size(), kEntries);
         EXPECT_EQ(r.sourceSegmentIds().back(), kEntries - 1);
       }},
      {"the diagram's texts",
       {{"diagram",
         {{"title", std::string(std::size_t(kLength + 1), 'T')},
          {"nodes", {{{"title", std::string(std::size_t(kLength + 1), 'N')}, {"points", {std::string(std::size_t(kLength + 1), 'P')}}}}}}}},
       [](const R& r) {
         ASSERT_TRUE(r.diagram().has_value());
         EXPECT_EQ(r.diagram()->title().size(), kLength);
         EXPECT_EQ(r.diagram()->nodes().front().title().size(), kLength);
         EXPECT_EQ(r.diagram()->nodes().front().points().front().size(), kLength);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const R result = R::fromJson(c.reply);
    // A failing ASSERT inside a check returns from that lambda only, so the round trip below still
    // runs for the case.
    c.check(result);
    // What was read keeps its form: written and read again, it is the same.
    EXPECT_EQ(R::fromJson(result.toJson()), result);
  }
}

}  // namespace
