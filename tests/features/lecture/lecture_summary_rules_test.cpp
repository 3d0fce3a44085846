// The lecture page's summary rules and the materials sheet's texts as tables of cases: how a fresh
// summary and a drawn diagram land on the stored summary, the points sent for practice questions, the
// note of the success message, a material's subtitle and the confirm button's label.

#include "features/lecture/presentation/lecture_summary_rules.h"
#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "l10n/l10n.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

#include <QDateTime>

using test_support::AppLocaleGuard;

namespace {

// Runs the summary merging, quiz and materials text functions over small tables of cases and
// compares each result with an expected value. Two builders supply the summaries: the stored one
// and the fresh one differ in every text, so a merged field shows which side it came from. The
// fixture sets the app locale to English for each test, because the note, subtitle and button
// label are compared as English text. The two diagrams have no nodes and differ by their title
// alone.
const LectureDiagram kOldDiagram(QStringLiteral("old"), {});
const LectureDiagram kNewDiagram(QStringLiteral("new"), {});

// A summary as the model returns it: AI fields only.
LectureSummaryResult freshSummary() {
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("new overview");
  fields.keyPoints = {QStringLiteral("new key")};
  fields.examPoints = {QStringLiteral("new exam")};
  fields.taskAssignments = {};
  // Set although the list is empty, so the merge check on this flag does not depend on there being
  // an assignment.
  fields.hasTaskAssignments = true;
  fields.sourceSegmentIds = {3, 4};
  return LectureSummaryResult(std::move(fields));
}

// The diagram and the picture are separate parameters because a stored summary may hold either,
// both or neither, and the merge has to carry each one over independently.
LectureSummaryResult storedSummary(std::optional<LectureDiagram> diagram, const QString& picture) {
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("old overview");
  fields.keyPoints = {QStringLiteral("old key")};
  fields.examPoints = {QStringLiteral("old exam")};
  fields.manualExamPoints = {QStringLiteral("mine 1"), QStringLiteral("mine 2")};
  fields.sourceSegmentIds = {1};
  fields.diagram = std::move(diagram);
  fields.diagramImageBase64 = picture;
  // Neither "en" nor the "de" passed to the merge, so a language left over from the stored summary
  // would show up in the comparison.
  fields.outputLang = QStringLiteral("fr");
  return LectureSummaryResult(std::move(fields));
}

class LectureSummaryRules : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for every test, so the guard is in place before each test
  // body runs.
  AppLocaleGuard english{QStringLiteral("en")};
};

TEST_F(LectureSummaryRules, ARegeneratedSummaryKeepsTheStudentsPointsAndTheDiagram) {
  // The last three fields are what the merge must carry over from the stored summary. With nothing
  // stored they are empty, since the fresh summary brings no manual points, diagram or picture of
  // its own.
  const struct {
    const char* name;
    std::optional<LectureSummaryResult> stored;
    QStringList manual;
    std::optional<LectureDiagram> diagram;
    QString picture;
  } cases[] = {
      {"no stored summary", std::nullopt, {}, std::nullopt, QString()},
      {"stored with structure and picture", storedSummary(kOldDiagram, QStringLiteral("cGlj")),
       {QStringLiteral("mine 1"), QStringLiteral("mine 2")}, kOldDiagram, QStringLiteral("cGlj")},
      {"stored with a picture only", storedSummary(std::nullopt, QStringLiteral("cGlj")),
       {QStringLiteral("mine 1"), QStringLiteral("mine 2")}, std::nullopt, QStringLiteral("cGlj")},
      {"stored without diagram", storedSummary(std::nullopt, QString()),
       {QStringLiteral("mine 1"), QStringLiteral("mine 2")}, std::nullopt, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output language comes from the third argument: the stored summary says "fr" and the
    // fresh one sets none, yet "de" is expected.
    const LectureSummaryResult merged = lecture_summary::mergeSummary(c.stored, freshSummary(), QStringLiteral("de"));
    EXPECT_EQ(merged.manualExamPoints(), c.manual);
    EXPECT_EQ(merged.diagram(), c.diagram);
    EXPECT_EQ(merged.diagramImageBase64(), c.picture);
    EXPECT_EQ(merged.outputLang(), QStringLiteral("de"));
    // Every AI field is the fresh one's.
    EXPECT_EQ(merged.overview(), QStringLiteral("new overview"));
    EXPECT_EQ(merged.keyPoints(), QStringList{QStringLiteral("new key")});
    EXPECT_EQ(merged.examPoints(), QStringList{QStringLiteral("new exam")});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(merged.sourceSegmentIds(), (QList<qint64>{3, 4}));
    EXPECT_TRUE(merged.hasTaskAssignments());
  }
}

TEST_F(LectureSummaryRules, ADrawnDiagramLandsOnTheSummaryAsItIsNow) {
  // Holds both a structure and a picture, so each case shows whether the drawn value replaces
  // them. In the third case the drawn picture is empty and the result is empty too, not "b2xk":
  // both fields are taken from the drawn summary as they are.
  const LectureSummaryResult now = storedSummary(kOldDiagram, QStringLiteral("b2xk"));
  const struct {
    const char* name;
    std::optional<LectureDiagram> drawnDiagram;
    QString drawnPicture;
    std::optional<LectureDiagram> diagram;
    QString picture;
  } cases[] = {
      // A fallback structure carries the earlier picture as it was.
      {"picture", kOldDiagram, QStringLiteral("bmV3"), kOldDiagram, QStringLiteral("bmV3")},
      {"structure", kNewDiagram, QStringLiteral("b2xk"), kNewDiagram, QStringLiteral("b2xk")},
      {"structure of a summary without picture", kNewDiagram, QString(), kNewDiagram, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LectureSummaryResult::Fields drawnFields;
    // Differs from the overview in the current summary. Returning the drawn summary itself,
    // instead of putting its diagram on the current one, would fail the overview and manual points
    // checks below.
    drawnFields.overview = QStringLiteral("what it was drawn from");
    drawnFields.diagram = c.drawnDiagram;
    drawnFields.diagramImageBase64 = c.drawnPicture;
    const LectureSummaryResult merged = lecture_summary::mergeDiagram(now, LectureSummaryResult(drawnFields));
    EXPECT_EQ(merged.diagram(), c.diagram);
    EXPECT_EQ(merged.diagramImageBase64(), c.picture);
    EXPECT_EQ(merged.overview(), QStringLiteral("old overview"));
    EXPECT_EQ(merged.manualExamPoints(), now.manualExamPoints());
  }
}

TEST_F(LectureSummaryRules, QuestionsAreWrittenForTheModelsPointsThenTheStudents) {
  // The model's points come first and the manual ones follow in their stored order; a default
  // summary gives an empty list.
  EXPECT_EQ(lecture_summary::examPointsForQuiz(storedSummary(std::nullopt, QString())),
            (QStringList{"old exam", "mine 1", "mine 2"}));
  EXPECT_EQ(lecture_summary::examPointsForQuiz(LectureSummaryResult()), QStringList());
}

TEST_F(LectureSummaryRules, TheNoteTellsHowManyQuestionsWereAddedOrWhyNone) {
  const struct {
    // A failure decides the text before the count does: 3 written with the failure "quota" gives
    // the same note as 0 written. Without a failure, zero or a negative count gives no note, 1
    // takes the singular and 7 the plural. Each note starts with its own punctuation because it
    // continues a sentence.
    int written;
    std::optional<QString> failure;
    QString note;
  } cases[] = {
      {0, std::nullopt, QString()},
      {-1, std::nullopt, QString()},
      {1, std::nullopt, QStringLiteral(", and 1 practice exam question was added")},
      {7, std::nullopt, QStringLiteral(", and 7 practice exam questions were added")},
      {0, QStringLiteral("quota"), QStringLiteral("; practice question generation failed: quota")},
      {3, QStringLiteral("quota"), QStringLiteral("; practice question generation failed: quota")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(lecture_summary::quizNote(c.written, c.failure), c.note);
  }
}

// Only the format, the path and the source vary between cases; the remaining values are fixed or
// empty.
CourseBook book(const QString& format, const QString& localPath, const QString& source) {
  return CourseBook(1, 2, QStringLiteral("Notes"), QString(), QString(), source, QString(), QString(), QString(),
                    QString(), format, QString(), localPath, QDateTime::fromSecsSinceEpoch(1'700'000'000));
}

TEST_F(LectureSummaryRules, AMaterialsSubtitleShowsItsFormatThenItsSource) {
  // A given format wins over the file's extension: "epub" with x.pdf gives EPUB. Without a format
  // the extension is used, and a path without one, such as /data/notes, leaves the source alone.
  // The source "local" is shown as a label while "library" stays as it is, and the separator
  // appears only between two parts.
  const struct {
    QString format;
    QString path;
    QString source;
    QString subtitle;
  } cases[] = {
      {QString(), QStringLiteral("/data/course_books/2/ab.pdf"), QStringLiteral("local"), QStringLiteral("PDF · Local")},
      {QStringLiteral("epub"), QStringLiteral("/data/x.pdf"), QStringLiteral("local"), QStringLiteral("EPUB · Local")},
      {QString(), QStringLiteral("/data/notes"), QStringLiteral("local"), QStringLiteral("Local")},
      {QString(), QString(), QStringLiteral("library"), QStringLiteral("library")},
      {QStringLiteral("txt"), QString(), QString(), QStringLiteral("TXT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtitle.toStdString());
    EXPECT_EQ(lecture_materials::materialSubtitle(book(c.format, c.path, c.source)), c.subtitle);
  }
}

TEST_F(LectureSummaryRules, TheConfirmButtonCountsTheTickedMaterials) {
  // Zero has a wording of its own instead of a count of 0.
  EXPECT_EQ(lecture_materials::confirmLabel(0), QStringLiteral("Continue without materials"));
  EXPECT_EQ(lecture_materials::confirmLabel(2), QStringLiteral("Generate with 2 materials"));
}

}  // namespace
