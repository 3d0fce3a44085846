// The lecture summary task: the prompt it sends (golden files), how it reads the reply, which segments
// it names as sources, and how failures reach the caller.

#include "ai_task_fixture.h"
#include "core/language/app_languages.h"
#include "l10n/l10n.h"
#include "services/ai/json_format_error.h"

using nlohmann::ordered_json;
using test_support::awaitTask;
using test_support::ScriptedResponse;

namespace {

// Position i gets row id 1000 + 7 * i, so position 5 has id 1035. The checks on source segments
// use the same formula and must change with it.
QList<AiTasks::Segment> segmentsOf(const QStringList& texts) {
  QList<AiTasks::Segment> segments;
  // Row ids far from the positions, so that a position taken for an id shows.
  for (qsizetype i = 0; i < texts.size(); ++i) segments.append({1000 + 7 * i, texts[i]});
  return segments;
}

// Neither sentence holds a teacher's cue, so prompts built from this lecture take the rule for
// lectures without one.
const QStringList kPlainLecture = {QStringLiteral("Today we look at cell respiration."),
                                   QStringLiteral("Glucose is broken down in several steps.")};

// Position 1 stresses something as important and position 2 sets homework. Only the first is
// expected among the source segments later on.
const QStringList kCueLecture = {
    QStringLiteral("Today we look at cell respiration."),
    QStringLiteral("This is very important: the Krebs cycle runs in the mitochondria."),
    QStringLiteral("For homework, read chapter four by Friday."),
};

// Just an overview and one key point: the other keys may be missing without making the reply a
// failure.
const ordered_json kMinimalReply = {{"overview", "Cells make ATP."}, {"key_points", {"Glycolysis"}}};

class SummarizeLectureTest : public test_support::AiTaskTest {
 protected:
  // Waits for the task and returns its result. Tests that expect a failure call the task directly,
  // since they need the exception and not a summary.
  LectureSummaryResult summarize(const QString& materials, const QStringList& texts,
                                 const AppLanguage& language = AppLanguages::english()) {
    return awaitTask(tasks_->summarizeLecture(materials, language, segmentsOf(texts)));
  }
};

struct GoldenCase {
  const char* name;
  QString materials;
  // The texts only; summarize() gives them their row ids.
  QStringList segments;
  // Name of the golden file that holds the complete expected prompt.
  QString golden;
};

// The whole prompt is compared, so any change to its wording, spacing or line breaks means
// updating the golden files. Blank materials have a file of their own.
TEST_F(SummarizeLectureTest, SendsTheGoldenPromptInJsonMode) {
  const GoldenCase cases[] = {
      {"materials", QStringLiteral("Chapter 4: Cellular respiration\nATP yield per glucose"), kPlainLecture,
       QStringLiteral("summary_with_materials.txt")},
      {"blank materials", QStringLiteral(" \n\t "), kPlainLecture, QStringLiteral("summary_blank_materials.txt")},
      {"exam and task cues", QString(), kCueLecture, QStringLiteral("summary_with_cues.txt")},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Remembered before the call, because requests of earlier cases stay in the server's list.
    const qsizetype before = server_.requests().size();
    reply(kMinimalReply);
    // The summary is not used here; the call is made for the request it sends.
    summarize(c.materials, c.segments);
    // Exactly one request per summary: a second one would show up here before the prompt is
    // compared.
    ASSERT_EQ(server_.requests().size(), before + 1);
    EXPECT_EQ(promptSent(before), golden(c.golden));
    EXPECT_TRUE(jsonModeSent(before));
  }
}

// Two calls are made, one with materials and one with blank ones, and then their prompts are
// compared at indexes 0 and 1.
TEST_F(SummarizeLectureTest, FramesMaterialsAndLeavesTheirLineEmptyWithoutThem) {
  reply(kMinimalReply);
  summarize(QStringLiteral("  Chapter 4  "), kPlainLecture);
  reply(kMinimalReply);
  summarize(QStringLiteral("   "), kPlainLecture);

  const QString withMaterials = promptSent(0);
  // The default language of summarize() is English, so the expected pieces come from the English
  // table.
  const AiPrompts en = AiPrompts::forTag(QStringLiteral("en"));
  // The block, with the materials as given (untrimmed), has an empty line before and after it.
  const QString block = en.call(QStringLiteral("materialsBlock"), {{QStringLiteral("materials"), QStringLiteral("  Chapter 4  ")}});
  EXPECT_TRUE(withMaterials.contains(QStringLiteral("\n\n") + block + QStringLiteral("\n\nTranscript:\n"))) << withMaterials.toStdString();
  // Without: the cue line and the materials line are both empty, right before the transcript.
  EXPECT_TRUE(promptSent(1).contains(QStringLiteral("\n\n\nTranscript:\n[0] Today")));
  // The heading of the materials must go together with its content; blank materials may not leave
  // a heading with nothing under it.
  EXPECT_FALSE(promptSent(1).contains(QStringLiteral("Related materials")));
}

// The rules and the template's opening must both come from the German table, and the language is
// named in its own tongue, "Deutsch".
TEST_F(SummarizeLectureTest, UsesTheTablesOfTheChosenLanguage) {
  reply(kMinimalReply);
  summarize(QString(), kPlainLecture, *AppLanguages::byTag(QStringLiteral("de")));
  const AiPrompts de = AiPrompts::forTag(QStringLiteral("de"));
  const QString prompt = promptSent();
  EXPECT_TRUE(prompt.contains(de.call(QStringLiteral("langForced"), {{QStringLiteral("language"), QStringLiteral("Deutsch")}})));
  EXPECT_TRUE(prompt.contains(de.call(QStringLiteral("examRuleNoCue"))));
  // The template is filled here without its values, so only its first 40 characters are compared;
  // further on, the sent prompt holds the real values.
  EXPECT_TRUE(prompt.startsWith(de.call(QStringLiteral("summarize")).left(40)));
}

// The model names positions 3, 3, 99 and -1. The repeat goes, and 99 and -1 fall outside the ten
// segments. Position 5 was not named by the model but carries a teacher's cue, so it comes first:
// the result is 1035, then 1021.
TEST_F(SummarizeLectureTest, SourceSegmentsPutTeacherSignalsFirstAndDropRepeatsAndStrayPositions) {
  QStringList texts;
  for (int i = 0; i < 10; ++i) texts.append(QStringLiteral("Segment number %1 on enzymes and proteins.").arg(i));
  // Only this segment has a cue; the others differ from one another just by their number.
  texts[5] = QStringLiteral("This is very important: enzymes lower the activation energy.");
  reply(ordered_json{{"overview", "x"}, {"source_segment_ids", {3, 3, 99, -1}}});

  const LectureSummaryResult result = summarize(QString(), texts);
  EXPECT_EQ(result.sourceSegmentIds(), (QList<qint64>{1000 + 7 * 5, 1000 + 7 * 3}));
  // The transcript is numbered by position, never by row id.
  EXPECT_TRUE(promptSent().contains(QStringLiteral("\n[5] This is very important")));
  EXPECT_FALSE(promptSent().contains(QStringLiteral("[1000]")));
}

TEST_F(SummarizeLectureTest, ReadsTheReplyIntoAFreshSummary) {
  // The last two keys belong to the stored summary and not to the model's answer. They are sent
  // anyway to show that they do not get through.
  const ordered_json full = {{"overview", "Cells make ATP."},
                             {"key_points", {"Glycolysis", "Krebs cycle"}},
                             {"keywords", {"ATP"}},
                             {"exam_points", {"Name the steps"}},
                             {"counter_arguments", {"Not all cells"}},
                             {"further_reading", {"Oxidative phosphorylation"}},
                             {"manual_exam_points", {"sent by the model"}},
                             {"output_lang", "xx"}};
  struct Case {
    const char* name;
    QString reply;
  };
  const QString bare = QString::fromStdString(full.dump());
  // The same object in three wrappings must give the same summary. The reasoning block contains
  // braces of its own, so a reader that took the first brace as the start of the object would fail
  // on it.
  const Case cases[] = {
      {"bare", bare},
      {"fenced", QStringLiteral("Here you go:\n```json\n") + bare + QStringLiteral("\n```\nDone.")},
      {"after a reasoning block", QStringLiteral("<think>the steps {are}</think>\n") + bare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply(c.reply);
    const LectureSummaryResult result = summarize(QString(), kPlainLecture);
    EXPECT_EQ(result.overview(), QStringLiteral("Cells make ATP."));
    EXPECT_EQ(result.keyPoints(), (QStringList{QStringLiteral("Glycolysis"), QStringLiteral("Krebs cycle")}));
    EXPECT_EQ(result.keywords(), QStringList{QStringLiteral("ATP")});
    EXPECT_EQ(result.examPoints(), QStringList{QStringLiteral("Name the steps")});
    EXPECT_EQ(result.counterArguments(), QStringList{QStringLiteral("Not all cells")});
    EXPECT_EQ(result.furtherReading(), QStringList{QStringLiteral("Oxidative phosphorylation")});
    // Stored-only keys the model sends are ignored.
    EXPECT_TRUE(result.manualExamPoints().isEmpty());
    EXPECT_TRUE(result.outputLang().isEmpty());
    // The diagram comes from a request of its own, so a fresh summary has none.
    EXPECT_FALSE(result.diagram().has_value());
    // No "task_assignments" in the reply: the list is still known, and stored as an empty array.
    EXPECT_TRUE(result.hasTaskAssignments());
    EXPECT_TRUE(result.taskAssignments().isEmpty());
    EXPECT_EQ(result.toJson().at("task_assignments"), ordered_json::array());
  }
}

// The model's exam point must survive the merge, and at least one more must come from the lecture
// itself. The exact wording of the added points is left open.
TEST_F(SummarizeLectureTest, MergesTheTeacherSignalsIntoTheExamPoints) {
  reply(ordered_json{{"exam_points", {"Describe glycolysis"}}});
  const LectureSummaryResult result = summarize(QString(), kCueLecture);
  EXPECT_TRUE(promptSent().contains(AiPrompts::forTag(QStringLiteral("en")).call(QStringLiteral("examRuleWithCue"))));
  EXPECT_TRUE(result.examPoints().contains(QStringLiteral("Describe glycolysis")));
  EXPECT_GT(result.examPoints().size(), 1);
  // The reply names no source segments, so this id comes from the cue alone: position 1 gives
  // 1007. The homework line at position 2 is not a source.
  EXPECT_EQ(result.sourceSegmentIds(), QList<qint64>{1000 + 7});
}

TEST_F(SummarizeLectureTest, FailuresReachTheCaller) {
  // Both the status and the vendor's own words have to reach the message.
  server_.enqueue(ScriptedResponse{.status = 500, .body = R"({"error":{"message":"overloaded"}})"});
  const auto vendor = failureOf<AiChatException>(tasks_->summarizeLecture(QString(), AppLanguages::english(),
                                                                          segmentsOf(kPlainLecture)));
  ASSERT_TRUE(vendor);
  EXPECT_TRUE(vendor->message().contains(QStringLiteral("500")));
  EXPECT_TRUE(vendor->message().contains(QStringLiteral("overloaded")));

  // Prose without any JSON is reported with the general message for replies that could not be
  // read.
  reply(QStringLiteral("I cannot summarise this."));
  const auto noJson = failureOf<AiChatException>(tasks_->summarizeLecture(QString(), AppLanguages::english(),
                                                                          segmentsOf(kPlainLecture)));
  ASSERT_TRUE(noJson);
  EXPECT_EQ(noJson->message(), l10n::tr().aiJsonParseFailed());

  // The object can be read but a field has the wrong type, which is a JsonFormatError. The string
  // is not quietly turned into a list of one.
  reply(ordered_json{{"key_points", "not a list"}});
  EXPECT_TRUE(failureOf<JsonFormatError>(tasks_->summarizeLecture(QString(), AppLanguages::english(),
                                                                  segmentsOf(kPlainLecture))));
}

}  // namespace
