// The lecture page's rules as tables of cases: the app bar's title and menu, what counts as an AI
// summary, when the workflow guide shows, the audio signature and the guide's running step.

#include "features/lecture/presentation/lecture_detail_rules.h"
#include "l10n/l10n.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <stdexcept>

using namespace test_support;
using lecture_detail::MenuItem;

namespace {

// The leading 7 is repeated in every audio part that lectureWith adds, so change the two together.
// Only the title and the audio path vary between cases.
Recording recordingRow(const QString& title, const QString& audioPath) {
  return Recording(7, 1, 1, title, QStringLiteral("audio"), 60, audioPath, QStringLiteral("en"), false, QString(),
                   QStringLiteral("completed"), QDateTime::fromSecsSinceEpoch(1'700'000'000), std::nullopt);
}

// Takes the fields by value, so a caller can pass the same named Fields to several cases and still
// change or reuse its own copy.
LectureSummaryResult summaryWith(LectureSummaryResult::Fields fields) { return LectureSummaryResult(std::move(fields)); }

// The path, the summary and the parts are set independently of each other, which lets a case
// combine an empty path with existing parts.
LectureDetail lectureWith(const QString& audioPath, std::optional<LectureSummaryResult> summary = std::nullopt,
                          int parts = 0) {
  LectureDetail detail;
  detail.recording = recordingRow(QStringLiteral("Thermodynamics"), audioPath);
  detail.summary = std::move(summary);
  // The first argument counts from 1, while the part's index and its file name count from 0: two
  // parts give uploads/p0.wav and uploads/p1.wav.
  for (int i = 0; i < parts; ++i) {
    detail.audioParts.emplace_back(i + 1, 7, i, QStringLiteral("uploads/p%1.wav").arg(i), 30'000);
  }
  return detail;
}

// Comparing the values as one list checks in a single step which entries exist and in what order;
// labels and enabled states are compared separately.
QStringList valuesOf(const QList<MenuItem>& items) {
  QStringList values;
  for (const MenuItem& item : items) values << item.value;
  return values;
}

class LectureDetailRules : public ::testing::Test {
 protected:
  // A member of the fixture, so it is in place before each test body runs. The expected texts and
  // the rules under test then read the same English strings.
  AppLocaleGuard english{QStringLiteral("en")};
};

// The recording's own title is expected only while the state holds data with a recording in it, a
// reload included. Every other state falls back to the tab's name.
TEST_F(LectureDetailRules, TitleIsTheRecordingsOnlyWhileItsDataAreShown) {
  const LectureDetail found = lectureWith(QStringLiteral("recordings/a.wav"));
  // A default LectureDetail has no recording: the load has finished but found no row, which is a
  // different state from still loading.
  const LectureDetail missing;
  const auto failure = std::make_exception_ptr(std::runtime_error("disk gone"));
  const QString classes = l10n::tr().tabLectures();
  // The two states that carry earlier data differ: a reload keeps the lecture's title, while an
  // error after data drops it although the old value is still passed along.
  const struct {
    const char* name;
    rx::AsyncValue<LectureDetail> state;
    QString title;
  } cases[] = {
      {"loading", rx::AsyncValue<LectureDetail>::loading(), classes},
      {"loaded", rx::AsyncValue<LectureDetail>::data(found), QStringLiteral("Thermodynamics")},
      {"loading again keeps it", rx::AsyncValue<LectureDetail>::data(found).reloading(), QStringLiteral("Thermodynamics")},
      {"no such recording", rx::AsyncValue<LectureDetail>::data(missing), classes},
      {"failed", rx::AsyncValue<LectureDetail>::error(failure), classes},
      {"failed after data", rx::AsyncValue<LectureDetail>::errorAfter(failure, rx::AsyncValue<LectureDetail>::data(found)),
       classes},
  };
  for (const auto& c : cases) EXPECT_EQ(lecture_detail::lectureTitle(c.state), c.title) << c.name;
}

// Checks in three passes: which entries appear and in what order, then the diagram entry's label
// and state, then the labels of the other entries.
TEST_F(LectureDetailRules, MenuEntriesFollowTheLoadedData) {
  LectureSummaryResult::Fields plain;
  plain.overview = QStringLiteral("Heat flows");
  // Both variants start as copies of plain and differ from it in one field, so a changed label can
  // only come from that field.
  LectureSummaryResult::Fields drawn = plain;
  drawn.diagram = LectureDiagram(QString(), {LectureDiagramNode(QStringLiteral("Heat"), {})});
  LectureSummaryResult::Fields pictured = plain;
  pictured.diagramImageBase64 = QStringLiteral("iVBORw0KGgo=");
  const LectureDetail notFound;

  // The optional entries have fixed places: the diagram comes second, right after rename, and the
  // two audio entries stand just before delete.
  const QStringList always{"rename", "txt", "srt", "delete"};
  const QStringList withAudio{"rename", "txt", "srt", "share_audio", "delete_audio", "delete"};
  const QStringList withDiagram{"rename", "diagram", "txt", "srt", "delete"};
  const struct {
    const char* name;
    // An empty optional stands for a null pointer in the call below, so the case without loaded
    // data fits in the same table.
    std::optional<LectureDetail> detail;
    bool generating;
    QStringList values;
  } cases[] = {
      {"nothing loaded", std::nullopt, false, always},
      {"no such recording", notFound, false, always},
      {"no summary, no audio", lectureWith(QString()), false, always},
      {"no summary, generating", lectureWith(QString()), true, always},
      {"audio path", lectureWith(QStringLiteral("recordings/a.wav")), false, withAudio},
      {"empty path with parts", lectureWith(QString(), std::nullopt, 2), false, always},
      {"summary", lectureWith(QString(), summaryWith(plain)), false, withDiagram},
      {"summary and audio", lectureWith(QStringLiteral("recordings/a.wav"), summaryWith(drawn)), false,
       {"rename", "diagram", "txt", "srt", "share_audio", "delete_audio", "delete"}},
  };
  for (const auto& c : cases) {
    // The pointer refers to the detail inside the table row, which outlives the call.
    const QList<MenuItem> items = lecture_detail::menuItems(c.detail ? &*c.detail : nullptr, c.generating);
    EXPECT_EQ(valuesOf(items), c.values) << c.name;
  }

  // The diagram entry's label and state.
  const AppLocalizations& t = l10n::tr();
  // Whole entries are compared, so value, label and enabled state must all match. The last case
  // already has a diagram, yet expects the generating label and a disabled entry: a running
  // generation outranks the wording for a new diagram.
  const struct {
    const char* name;
    LectureSummaryResult::Fields summary;
    bool generating;
    MenuItem entry;
  } diagramCases[] = {
      {"without a diagram", plain, false, {"diagram", t.generateDiagram(), true}},
      {"with a structure", drawn, false, {"diagram", t.regenerateDiagram(), true}},
      {"with a picture", pictured, false, {"diagram", t.regenerateDiagram(), true}},
      {"while generating", drawn, true, {"diagram", t.diagramGenerating(), false}},
  };
  for (const auto& c : diagramCases) {
    const LectureDetail detail = lectureWith(QString(), summaryWith(c.summary));
    // Index 1 is the diagram entry because each of these lectures has a summary; without one that
    // place would belong to txt.
    EXPECT_EQ(lecture_detail::menuItems(&detail, c.generating).at(1), c.entry) << c.name;
  }

  // The labels of the fixed entries.
  const LectureDetail audio = lectureWith(QStringLiteral("recordings/a.wav"));
  const QList<MenuItem> items = lecture_detail::menuItems(&audio, false);
  // Must stay in the order of withAudio above, because the loop pairs labels and entries by
  // position. This lecture has no summary, so no diagram entry shifts them.
  const QStringList labels{t.rename(), t.exportTxt(), t.exportSrt(), t.shareAudioFile(), t.deleteAudioKeepTranscript(),
                           t.deleteLecture()};
  for (qsizetype i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].label, labels[i]) << items[i].value.toStdString();
    EXPECT_TRUE(items[i].enabled) << items[i].value.toStdString();
  }
}

// Goes from choice to text and back, so a value that two choices shared would fail for one of
// them. The literal list then pins the exact texts.
TEST_F(LectureDetailRules, EveryMenuValueNamesItsOwnChoiceAndNoOtherTextNamesOne) {
  using lecture_detail::MenuChoice;
  const MenuChoice choices[] = {MenuChoice::rename,       MenuChoice::diagram,    MenuChoice::exportTxt,
                                MenuChoice::exportSrt,    MenuChoice::shareAudio, MenuChoice::deleteAudio,
                                MenuChoice::deleteLecture};
  QStringList values;
  for (const MenuChoice choice : choices) {
    const QString value = lecture_detail::menuValue(choice);
    values << value;
    EXPECT_EQ(lecture_detail::menuChoice(value), choice) << value.toStdString();
  }
  EXPECT_EQ(values, (QStringList{"rename", "diagram", "txt", "srt", "share_audio", "delete_audio", "delete"}));
  // The match is exact: a different case, a leading space, a label-like text and the empty string
  // all give no choice instead of a nearest one.
  for (const char* value : {"", "export", "TXT", " srt", "delete lecture"}) {
    EXPECT_EQ(lecture_detail::menuChoice(QString::fromLatin1(value)), std::nullopt) << value;
  }
}

TEST_F(LectureDetailRules, AnAiSummaryHasAnOverviewOrKeyPoints) {
  // Returns an optional so that built summaries and the missing one share a column type. Each case
  // fills only the parts it is about.
  const auto with = [](const char* overview, QStringList keyPoints, QStringList manual) {
    LectureSummaryResult::Fields fields;
    fields.overview = QString::fromUtf8(overview);
    fields.keyPoints = std::move(keyPoints);
    fields.manualExamPoints = std::move(manual);
    return std::optional<LectureSummaryResult>(summaryWith(fields));
  };
  const struct {
    const char* name;
    std::optional<LectureSummaryResult> summary;
    bool ai;
  } cases[] = {
      {"none", std::nullopt, false},
      {"empty", with("", {}, {}), false},
      {"only exam points added by hand", with("", {}, {QStringLiteral("Entropy")}), false},
      {"overview", with("Heat flows", {}, {}), true},
      {"key points", with("", {QStringLiteral("Entropy rises")}, {}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(lecture_detail::hasAiSummary(c.summary), c.ai) << c.name;
}

// The guide needs the flags and a finished audio check, then segments or audio to work on, and
// finally either no AI summary or a generation that is running.
TEST_F(LectureDetailRules, WorkflowGuideRule) {
  const std::optional<LectureWorkflowFlags> flags = LectureWorkflowFlags{};
  const std::optional<LectureWorkflowFlags> notYet;
  const struct {
    const char* name;
    std::optional<LectureWorkflowFlags> flags;
    // Three states: unknown hides the guide even when segments exist, whereas a checked false
    // still allows it for a lecture with segments.
    std::optional<bool> audio;
    bool segments;
    bool aiSummary;
    bool generating;
    bool shown;
  } cases[] = {
      {"flags not arrived", notYet, true, true, false, false, false},
      {"audio not checked", flags, std::nullopt, true, false, false, false},
      {"no segments, no audio", flags, false, false, false, false, false},
      {"no segments, no audio, generating", flags, false, false, false, true, false},
      {"segments without audio", flags, false, true, false, false, true},
      {"audio without segments", flags, true, false, false, false, true},
      {"AI summary present", flags, true, true, true, false, false},
      {"AI summary present, generating again", flags, true, true, true, true, true},
      {"only manual exam points", flags, true, true, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lecture_detail::showWorkflow(c.flags, c.audio, c.segments, c.aiSummary, c.generating), c.shown) << c.name;
  }
}

TEST_F(LectureDetailRules, AudioSignatureAndGuideBusy) {
  // The signature is the path, a # and the parts joined with |. The # stays even when one side is
  // empty, so a file as the path and the same file as a part give different signatures.
  const struct {
    const char* path;
    QStringList parts;
    const char* signature;
  } signatures[] = {
      {"recordings/a.wav", {}, "recordings/a.wav#"},
      {"", {"uploads/p0.wav", "uploads/p1.wav"}, "#uploads/p0.wav|uploads/p1.wav"},
      {"recordings/merged_1.wav", {"uploads/p0.wav"}, "recordings/merged_1.wav#uploads/p0.wav"},
      {"", {}, "#"},
  };
  for (const auto& c : signatures) {
    EXPECT_EQ(lecture_detail::audioSignature(QString::fromUtf8(c.path), c.parts), QString::fromUtf8(c.signature));
  }

  const AppLocalizations& t = l10n::tr();
  // With both jobs running the transcription wins, so the guide marks the whisper step. With
  // neither, the result equals a default GuideBusy.
  const struct {
    bool cloud;
    bool generating;
    lecture_detail::GuideBusy busy;
  } busyCases[] = {
      {false, false, {}},
      {true, false, {LectureWorkflowStep::whisper, t.chatgptTranscribing()}},
      {false, true, {LectureWorkflowStep::generate, t.analyzingRecording()}},
      {true, true, {LectureWorkflowStep::whisper, t.chatgptTranscribing()}},
  };
  for (const auto& c : busyCases) {
    EXPECT_EQ(lecture_detail::guideBusy(c.cloud, c.generating), c.busy) << c.cloud << c.generating;
  }
}

}  // namespace
