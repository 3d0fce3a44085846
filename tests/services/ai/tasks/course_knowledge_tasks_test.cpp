// The knowledge, weak-spot, teacher-suggestion and course-preview tasks: what they send and how they
// read the model's reply, including the replies they must refuse.

#include "ai_task_fixture.h"
#include "l10n/l10n.h"
#include "services/ai/json_format_error.h"

using nlohmann::ordered_json;
using test_support::awaitTask;

namespace {

// Runs the four course tasks end to end: a scripted reply is queued, the task sends its prompt to
// the loopback server and reads that reply, and the test compares the result or the error and, in
// some tests, the prompt received. The reply is queued before the task starts, because the server
// answers from that queue. The tasks differ in strictness, and the cases pin this down: some
// entries of the wrong type are skipped, others refuse the whole reply. Requests pile up on the
// server within a test, so loops that read prompts note the index of their own.
class CourseKnowledgeTasksTest : public test_support::AiTaskTest {};

// --- Knowledge nodes ---

TEST_F(CourseKnowledgeTasksTest, KnowledgeReplyBecomesSubtopicsAndLeaves) {
  struct Case {
    const char* name;
    ordered_json reply;
    KnowledgeExtractionResult expected;
  };
  const ordered_json oneSubtopic = {{"title", "Enzymes"}, {"children", ordered_json::array()}};
  // Only an absent or non-string center falls back to the course name; an empty string is a value
  // and stays. Segment indexes lose their fraction, so 30.9 gives 30, while null or a missing key
  // gives none. A child with an empty title is dropped even though its index is a number, and an
  // untitled subtopic takes its children with it.
  const Case cases[] = {
      {"center absent gives the course name", {{"subtopics", {oneSubtopic}}}, {"Biology", {{"Enzymes", {}}}}},
      {"empty center stays empty", {{"center", ""}, {"subtopics", {oneSubtopic}}}, {"", {{"Enzymes", {}}}}},
      {"center of another type gives the course name", {{"center", 3}, {"subtopics", {oneSubtopic}}},
       {"Biology", {{"Enzymes", {}}}}},
      {"segment indexes truncated, null and absent give none",
       {{"center", "Cells"},
        {"subtopics",
         {{{"title", "Energy"},
           {"children",
            {{{"title", "ATP"}, {"segment_index", 4.0}},
             {{"title", "NADH"}, {"segment_index", 30.9}},
             {{"title", "FADH2"}, {"segment_index", nullptr}},
             {{"title", "Heat"}},
             {{"title", ""}, {"segment_index", 1}}}}}}}},
       {"Cells", {{"Energy", {{"ATP", 4}, {"NADH", 30}, {"FADH2", std::nullopt}, {"Heat", std::nullopt}}}}}},
      {"untitled subtopics dropped, a title of spaces kept",
       {{"subtopics",
         {{{"title", ""}, {"children", {{{"title", "lost"}}}}}, {{"children", nullptr}}, {{"title", "  "}}}}},
       {"Biology", {{"  ", {}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    EXPECT_EQ(awaitTask(tasks_->extractKnowledgeNodes(QStringLiteral("Biology"), {QStringLiteral("a")})), c.expected);
  }
}

TEST_F(CourseKnowledgeTasksTest, KnowledgePromptNumbersTheSegmentsByPosition) {
  reply(ordered_json{{"subtopics", {{{"title", "T"}}}}});
  awaitTask(tasks_->extractKnowledgeNodes(QStringLiteral("Biology"), {QStringLiteral("first"), QStringLiteral("second")}));
  const QString prompt = promptSent();
  EXPECT_TRUE(prompt.contains(QStringLiteral("Course name: Biology.")));
  // Numbering starts at 0 and follows the list, so a number from the prompt is also a position in
  // the segments the caller passed.
  EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n[0] first\n[1] second\n")));
  EXPECT_TRUE(jsonModeSent());
}

TEST_F(CourseKnowledgeTasksTest, KnowledgeFailures) {
  struct Case {
    const char* name;
    ordered_json reply;
    bool formatError;  // else aiNoNodes
  };
  // There are two kinds of failure: a reply with nothing usable gives the aiNoNodes message, a
  // value of the wrong type gives JsonFormatError. A null title counts as no title and belongs to
  // the first kind; the title 5 belongs to the second. The text "2" is refused as an index even
  // though fractional numbers are accepted.
  const Case cases[] = {
      {"no subtopics", ordered_json::object(), false},
      {"only untitled subtopics", {{"subtopics", {{{"title", ""}}, {{"title", nullptr}}}}}, false},
      {"a subtopic that is a string", {{"subtopics", {"Enzymes"}}}, true},
      {"a numeric title", {{"subtopics", {{{"title", 5}}}}}, true},
      {"a child that is a string", {{"subtopics", {{{"title", "T"}, {"children", {"x"}}}}}}, true},
      {"a segment index that is text", {{"subtopics", {{{"title", "T"}, {"children", {{{"title", "x"}, {"segment_index", "2"}}}}}}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    auto task = tasks_->extractKnowledgeNodes(QStringLiteral("Biology"), {QStringLiteral("a")});
    if (c.formatError) {
      EXPECT_TRUE(failureOf<JsonFormatError>(std::move(task)));
    } else {
      const auto error = failureOf<AiChatException>(std::move(task));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message(), l10n::tr().aiNoNodes());
    }
  }
}

// --- Weak spots ---

TEST_F(CourseKnowledgeTasksTest, WeaknessSendsRoundedPercentagesAndReturnsTheExplanationAsItCame) {
  struct Case {
    double mastery;
    const char* line;
  };
  // Halves round up: 0.125 is 12.5 percent and is sent as 13, 0.005 is 0.5 and becomes 1. Rounding
  // to the even neighbour would give 12 and 0. 0.994 stays at 99, short of full mastery.
  const Case cases[] = {{0.125, "- Krebs (mastery 13%)"}, {0.005, "- Krebs (mastery 1%)"},
                        {0.0, "- Krebs (mastery 0%)"},    {0.994, "- Krebs (mastery 99%)"},
                        {1.0, "- Krebs (mastery 100%)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Taken before the task runs, this is the position its request will get; the default index 0
    // would read the first round's prompt every time.
    const qsizetype index = server_.requests().size();
    // Two blanks count as an explanation, whereas the empty text in WeaknessFailures is refused.
    reply(ordered_json{{"explanation", "  "}});
    EXPECT_EQ(awaitTask(tasks_->analyzeWeakness(QStringLiteral("Biology"), {{c.mastery, QStringLiteral("Krebs")}})),
              QStringLiteral("  "));
    EXPECT_TRUE(promptSent(index).endsWith(QStringLiteral("\n\nWeak spots:\n") + QString::fromUtf8(c.line)))
        << promptSent(index).toStdString();
  }
}

TEST_F(CourseKnowledgeTasksTest, WeaknessListsTheItemsInTheCallersOrder) {
  reply(ordered_json{{"explanation", "Review enzymes first."}});
  // Neither mastery nor name is in ascending order here, so sorting by either would swap the
  // lines.
  EXPECT_EQ(awaitTask(tasks_->analyzeWeakness(QStringLiteral("Bio"), {{0.2, QStringLiteral("B")}, {0.1, QStringLiteral("A")}})),
            QStringLiteral("Review enzymes first."));
  EXPECT_TRUE(promptSent().contains(QStringLiteral("- B (mastery 20%)\n- A (mastery 10%)")));
}

TEST_F(CourseKnowledgeTasksTest, WeaknessFailures) {
  reply(ordered_json{{"explanation", ""}});
  // The item list may be empty: the request still goes out, and the failure comes from the reply's
  // explanation.
  const auto empty = failureOf<AiChatException>(tasks_->analyzeWeakness(QStringLiteral("Bio"), {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->message(), l10n::tr().aiNoWeakness());
  reply(ordered_json{{"explanation", {"a"}}});
  EXPECT_TRUE(failureOf<JsonFormatError>(tasks_->analyzeWeakness(QStringLiteral("Bio"), {})));
}

// --- Teacher suggestions ---

TEST_F(CourseKnowledgeTasksTest, SuggestionsKeepNonBlankTextsUntrimmed) {
  // Unlike the course preview, which trims what it keeps, a surviving suggestion retains its outer
  // blanks.
  reply(ordered_json{{"suggestions", {"", "   ", " Possibly review enzymes. "}}});
  EXPECT_EQ(awaitTask(tasks_->analyzeProfessorSuggestions(QStringLiteral("Bio"), QStringLiteral(R"({"emphasis":3})"))),
            QStringList{QStringLiteral(" Possibly review enzymes. ")});
  EXPECT_TRUE(promptSent().contains(QStringLiteral(R"({"emphasis":3})")));
}

TEST_F(CourseKnowledgeTasksTest, SuggestionFailures) {
  for (const ordered_json& answer : {ordered_json::object(), ordered_json{{"suggestions", {" ", ""}}}}) {
    reply(answer);
    const auto error = failureOf<AiChatException>(tasks_->analyzeProfessorSuggestions(QStringLiteral("Bio"), "{}"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), l10n::tr().aiNoSuggestions());
  }
  // One number among the texts refuses the whole reply, although "ok" alone would do.
  reply(ordered_json{{"suggestions", {"ok", 3}}});
  EXPECT_TRUE(failureOf<JsonFormatError>(tasks_->analyzeProfessorSuggestions(QStringLiteral("Bio"), "{}")));
}

// --- Course preview ---

TEST_F(CourseKnowledgeTasksTest, PreviewSourceFollowsSyllabusAndProfessor) {
  struct Case {
    const char* name;
    QString professor;
    QString syllabus;
    QString source;  // what follows the template's last line
  };
  // A professor of blanks counts as not given. When given, both texts lose their outer white space
  // but keep the line break between the syllabus lines, and the syllabus comes first.
  const Case cases[] = {
      {"neither", QStringLiteral("  "), QString(),
       QStringLiteral("No syllabus; infer typical content from the course name.\n")},
      {"both, trimmed", QStringLiteral(" Dr. Li "), QStringLiteral("\n1. Cells\n2. Energy \n"),
       QStringLiteral("Syllabus (organize mainly from this):\n1. Cells\n2. Energy\n"
                      "Professor (hints about style and emphasis, not an official syllabus): Dr. Li\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype index = server_.requests().size();
    reply(ordered_json{{"overview", "Possibly cells."}});
    awaitTask(tasks_->generateCoursePreview(QStringLiteral(" Bio "), c.professor, c.syllabus));
    const QString prompt = promptSent(index);
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("course name.\n\n") + c.source)) << prompt.toStdString();
    // The course name is not trimmed: its own two blanks show in the sentence.
    EXPECT_TRUE(prompt.contains(QStringLiteral("Course name:  Bio .")));
  }
}

TEST_F(CourseKnowledgeTasksTest, PreviewReadsTrimsAndSkips) {
  // Unusable entries are skipped one by one without refusing the reply: the number 3 among the
  // keywords, the blank prep point, the blank or missing module title and the bare string among
  // the modules. A null overview reads as empty.
  reply(ordered_json{{"keywords", {" cells ", 3, ""}},
                     {"prep_points", {"  ", " Possibly ATP "}},
                     {"modules", {{{"title", " Cells "}, {"prep", " basics "}}, {{"title", "  "}}, "stray", {{"prep", "x"}}}},
                     {"overview", nullptr}});
  const CoursePreviewResult preview =
      awaitTask(tasks_->generateCoursePreview(QStringLiteral("Bio"), QString(), QString()));
  EXPECT_EQ(preview, (CoursePreviewResult{.overview = QString(),
                                          .modules = {{QStringLiteral("Cells"), QStringLiteral("basics")}},
                                          .prepPoints = {QStringLiteral("Possibly ATP")},
                                          .keywords = {QStringLiteral("cells")}}));
  // The stored form keeps the keys in their order and reads back as the same preview.
  const ordered_json stored = preview.toJson();
  EXPECT_EQ(stored.dump(),
            R"({"overview":"","modules":[{"title":"Cells","prep":"basics"}],"prep_points":["Possibly ATP"],"keywords":["cells"]})");
  EXPECT_EQ(CoursePreviewResult::fromJson(stored), preview);
}

TEST_F(CourseKnowledgeTasksTest, PreviewFailures) {
  struct Case {
    const char* name;
    ordered_json reply;
    QString message;
  };
  const auto& t = l10n::tr();
  // Keywords alone do not make a preview. The message depends on the part that is wrong: a list of
  // the wrong type, the overview, or a field within a module. A module that is a bare string is
  // skipped, but a module object with a title or prep of the wrong type refuses the whole reply.
  const Case cases[] = {
      {"keywords only", {{"keywords", {"cells"}}, {"modules", ordered_json::array()}}, t.aiNoPreview()},
      {"modules as an object", {{"modules", {{"title", "x"}}}, {"overview", "o"}}, t.aiPreviewFormat()},
      {"prep points as text", {{"prep_points", "x"}}, t.aiPreviewFormat()},
      {"overview as a list", {{"overview", {"o"}}}, t.aiPreviewOverviewFormat()},
      {"a numeric module title", {{"modules", {{{"title", 7}}}}}, t.aiPreviewUnitFormat()},
      {"a numeric prep", {{"modules", {{{"title", "T"}, {"prep", false}}}}}, t.aiPreviewUnitFormat()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    const auto error = failureOf<AiChatException>(tasks_->generateCoursePreview(QStringLiteral("Bio"), QString(), QString()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
  }
}

}  // namespace
