// Lecture diagrams: the brief both requests start from, the structure request and its limits, and the
// picture request through the image tool.

#include "ai_task_fixture.h"
#include "l10n/l10n.h"
#include "services/ai/json_format_error.h"
#include "services/ai/lecture_diagram_generation.h"

using nlohmann::ordered_json;
using test_support::awaitTask;
using test_support::ScriptedResponse;

namespace {

// The three lists are taken by value and moved on, so callers can pass temporaries without a copy.
// The overview is the same for all summaries built here.
LectureSummaryResult summaryOf(QStringList keyPoints, QStringList examPoints, QStringList manualExamPoints) {
  LectureSummaryResult::Fields fields;
  // The spaces at both ends are there on purpose: the expected briefs keep them, which shows that
  // the overview is not trimmed.
  fields.overview = QStringLiteral(" Cells make ATP. ");
  fields.keyPoints = std::move(keyPoints);
  fields.examPoints = std::move(examPoints);
  fields.manualExamPoints = std::move(manualExamPoints);
  return LectureSummaryResult(std::move(fields));
}

// Items become "- " lines joined by line breaks, with none after the last. An empty list keeps its
// heading with nothing under it, and manual exam points follow the model's under the same heading.
TEST(LectureSummaryBrief, ListsKeyPointsThenModelAndManualExamPoints) {
  struct Case {
    const char* name;
    LectureSummaryResult summary;
    QString brief;
  };
  const Case cases[] = {
      {"empty lists", summaryOf({}, {}, {}),
       QStringLiteral("Class overview:\n Cells make ATP. \n\nKey points:\n\n\nExam points:\n")},
      {"manual after the model's",
       summaryOf({QStringLiteral("Glycolysis"), QStringLiteral("Krebs")}, {QStringLiteral("Steps")}, {QStringLiteral("Yield")}),
       QStringLiteral("Class overview:\n Cells make ATP. \n\nKey points:\n- Glycolysis\n- Krebs\n\nExam points:\n- Steps\n- Yield")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lectureSummaryBrief(c.summary), c.brief);
  }
}

class LectureDiagramGenerationTest : public test_support::AiTaskTest {};

// The reply holds ten nodes. The untitled one is dropped first, then the nine others are cut to
// six, N1 to N6, and the four points of a node are cut to three. Cutting before dropping would
// leave only five nodes, N1 to N5.
TEST_F(LectureDiagramGenerationTest, AsksForSixNodesOfThreePointsAndKeepsNoMore) {
  ordered_json nodes = ordered_json::array();
  nodes.push_back({{"title", ""}, {"points", {"dropped"}}});
  for (int i = 1; i <= 9; ++i) nodes.push_back({{"title", "N" + std::to_string(i)}, {"points", {"a", "b", "c", "d"}}});
  reply(ordered_json{{"title", "Respiration"}, {"nodes", nodes}});

  const LectureSummaryResult summary = summaryOf({QStringLiteral("Glycolysis")}, {}, {QStringLiteral("Yield")});
  const LectureDiagram diagram = awaitTask(generateLectureDiagram(*completion_, summary));
  ASSERT_EQ(diagram.nodes().size(), 6);
  EXPECT_EQ(diagram.nodes().first().title(), QStringLiteral("N1"));
  EXPECT_EQ(diagram.nodes().last().title(), QStringLiteral("N6"));
  EXPECT_EQ(diagram.nodes().first().points().size(), 3);

  const QString prompt = promptSent();
  // The limits named in the prompt are the same ones applied to the reply, so a change to either
  // number has to reach both.
  EXPECT_TRUE(prompt.contains(QStringLiteral("- 3-6 nodes, ordered")));
  EXPECT_TRUE(prompt.contains(QStringLiteral("- 1-3 points per node")));
  // The summary's brief closes the prompt, after an empty line that parts it from the
  // instructions.
  EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n\n") + lectureSummaryBrief(summary)));
  EXPECT_TRUE(jsonModeSent());
}

TEST_F(LectureDiagramGenerationTest, Failures) {
  // One node has a blank title and the other has none. Both are dropped, and a diagram left
  // without nodes is reported as a failure instead of being returned empty.
  reply(ordered_json{{"nodes", {{{"title", " "}}, {{"points", {"x"}}}}}});
  const auto untitled = failureOf<AiChatException>(generateLectureDiagram(*completion_, summaryOf({}, {}, {})));
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->message(), l10n::tr().aiNoDiagram());

  // Here the JSON is readable but "nodes" is a string where a list belongs, so the failure is a
  // JsonFormatError and not a chat message.
  reply(ordered_json{{"nodes", "N1"}});
  EXPECT_TRUE(failureOf<JsonFormatError>(generateLectureDiagram(*completion_, summaryOf({}, {}, {}))));

  reply(QStringLiteral("no diagram today"));
  const auto noJson = failureOf<AiChatException>(generateLectureDiagram(*completion_, summaryOf({}, {}, {})));
  ASSERT_TRUE(noJson);
  EXPECT_EQ(noJson->message(), l10n::tr().aiJsonParseFailed());
}

TEST_F(LectureDiagramGenerationTest, PictureComesFromTheImageToolAsItIs) {
  // The picture arrives as a server-sent event: the finished image_generation_call item carries it
  // in "result". That base64 text is returned unchanged and not decoded.
  server_.enqueue(ScriptedResponse::ok(
      "data: {\"type\":\"response.output_item.done\",\"item\":{\"type\":\"image_generation_call\",\"result\":\"iVBORw0=\"}}"
      "\n\ndata: [DONE]\n\n"));
  const LectureSummaryResult summary = summaryOf({QStringLiteral("Glycolysis")}, {QStringLiteral("Steps")}, {});
  EXPECT_EQ(awaitTask(generateLectureDiagramImage(*completion_, summary)), QStringLiteral("iVBORw0="));

  ASSERT_EQ(server_.requests().size(), 1);
  const QByteArray body = server_.requests()[0].body;
  // The expected prompt is built from the same template and brief as the request, so rewording the
  // template does not break this test.
  const QString expected = AiPrompts::current().call(QStringLiteral("diagramImage"),
                                                      {{QStringLiteral("brief"), lectureSummaryBrief(summary)}});
  // The body is JSON, so the prompt is looked for in its escaped form. The dumped string includes
  // its quotes, which means the prompt must be a complete JSON string in the body, not a part of a
  // longer one.
  EXPECT_TRUE(QString::fromUtf8(body).contains(QString::fromStdString(ordered_json(expected.toStdString()).dump())));

  // A refused request has to come out as a failure, not as an empty picture.
  server_.enqueue(ScriptedResponse::withStatus(401));
  EXPECT_TRUE(failureOf<AiChatException>(generateLectureDiagramImage(*completion_, summary)));
}

}  // namespace
