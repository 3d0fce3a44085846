// The knowledge map screen's rules (node roles, a point's label, where a tap on a point leads) and its
// flows: generation from a chosen lecture and the teacher analysis with the real AI tasks behind a
// loopback model server (and, for a missing key, the real gateway with nothing stored), the consent and
// the lecture chooser scripted, navigation and snacks recorded, on a real database in a temporary data
// root.

#include "features/knowledge/presentation/knowledge_graph_view_model.h"
#include "features/knowledge/presentation/knowledge_map_rules.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_settings_store.h"
#include "services/learning/professor_model_service.h"
#include "shared/ports/screen_ports.h"

#include "knowledge_fixture.h"

#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/qt_printers.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using test_support::awaitTask;
using test_support::ScriptedResponse;
using test_support::waitUntil;

namespace {

// Statuses as the rows hold them. A third one, "linked", is spelled out where a test needs it;
// like every status other than "suggested", it counts as accepted.
const QString kSuggested = QStringLiteral("suggested");
const QString kConfirmed = QStringLiteral("confirmed");

// Builds a node in memory for the rules, which work on plain lists and need no database. The
// caller picks the ids because root choice and ordering depend on them.
KnowledgeNode makeNode(qint64 id, std::optional<qint64> parent, const QString& status = kConfirmed,
                       std::optional<qint64> sourceMs = std::nullopt) {
  return KnowledgeNode(id, 1, parent, std::nullopt, QStringLiteral("n%1").arg(id), status, std::nullopt, sourceMs);
}

StudentNodeState stateOf(qint64 nodeId, double mastery) {
  return StudentNodeState(nodeId, nodeId, mastery, 0, 1, QDateTime(), QDateTime());
}

// Checks how a flat list of nodes becomes a root, its children as subtopics and their children as
// leaves. In the last case 2 and 3 have no parent, so 2 is the root. Node 5 hangs from 2 and is a
// subtopic with leaf 6. Node 4 hangs from the unused root 3, and 8 lies one level too deep, so
// neither appears.
TEST(KnowledgeMapRules, NodeRoles) {
  struct Case {
    const char* name;
    std::vector<KnowledgeNode> nodes;
    std::optional<qint64> root;
    // Each subtopic's id with its leaves' ids. Vectors rather than maps, so that the comparison
    // also fails on a wrong order. A subtopic without leaves still has its entry, as 9 does with
    // an empty list.
    std::vector<std::pair<qint64, std::vector<qint64>>> subtopics;
  };
  const std::vector<Case> cases{
      {"no nodes", {}, std::nullopt, {}},
      {"only nodes with parents", {makeNode(2, 1), makeNode(3, 2)}, std::nullopt, {}},
      {"root, subtopics and leaves in id order, whatever the list's order",
       {makeNode(9, 1), makeNode(1, std::nullopt), makeNode(5, 1), makeNode(7, 5), makeNode(6, 5)},
       1,
       {{5, {6, 7}}, {9, {}}}},
      {"the lowest parentless node is the root; other roots and deeper nodes are hidden",
       {makeNode(3, std::nullopt), makeNode(2, std::nullopt), makeNode(4, 3), makeNode(5, 2), makeNode(6, 5),
        makeNode(8, 6)},
       2,
       {{5, {6}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const knowledge_map::Layout layout = knowledge_map::arrange(c.nodes);
    // Compares ids as optionals, so a layout without a root matches a case that expects none and
    // no missing root is dereferenced.
    EXPECT_EQ(layout.root ? std::optional<qint64>(layout.root->id()) : std::nullopt, c.root);
    std::vector<std::pair<qint64, std::vector<qint64>>> shown;
    for (const knowledge_map::Subtopic& subtopic : layout.subtopics) {
      std::vector<qint64> leaves;
      for (const KnowledgeNode& leaf : subtopic.leaves) leaves.push_back(leaf.id());
      shown.emplace_back(subtopic.node.id(), leaves);
    }
    EXPECT_EQ(shown, c.subtopics);
  }
}

// Checks what stands beside a point. A mastery of 0.625 gives 62.5 and is shown as 63%, while
// 0.374 gives 37.4 and is shown as 37%. A stored mastery of 0 is still a label, "0%", unlike a
// point with no state at all, which waits for review. The status comes first: a suggestion has no
// label even with a mastery of 0.5.
TEST(KnowledgeMapRules, LabelOfAPoint) {
  using Kind = knowledge_map::LeafLabel::Kind;
  struct Case {
    const char* name;
    QString status;
    std::optional<double> mastery;
    knowledge_map::LeafLabel label;
  };
  const std::vector<Case> cases{
      {"half rounds away from zero", "confirmed", 0.625, {Kind::mastery, "63%"}},
      {"full mastery", "linked", 1.0, {Kind::mastery, "100%"}},
      {"none yet", "confirmed", 0.0, {Kind::mastery, "0%"}},
      {"just below a half", "confirmed", 0.374, {Kind::mastery, "37%"}},
      {"accepted without a state", "linked", std::nullopt, {Kind::pendingReview, {}}},
      {"any status but suggested is accepted", "archived", std::nullopt, {Kind::pendingReview, {}}},
      {"a suggestion has no label", "suggested", 0.5, {Kind::none, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMap<qint64, StudentNodeState> mastery;
    // A case without a mastery leaves node 4 out of the map altogether; inserting a zero instead
    // would test the "0%" label and not the missing state.
    if (c.mastery) mastery.insert(4, stateOf(4, *c.mastery));
    // The state of another node is present in each case, so a lookup that ignored the node's id
    // would show 90% and fail.
    mastery.insert(99, stateOf(99, 0.9));
    EXPECT_EQ(knowledge_map::leafLabel(makeNode(4, 2, c.status), mastery), c.label);
  }
}

// Checks the route built for a point. The recording decides whether there is a route at all: a
// time alone leads nowhere. A time of 0 is a real position and stays in the address, whereas a
// missing time leaves the parameter out.
TEST(KnowledgeMapRules, WhereATapOnAPointLeads) {
  struct Case {
    std::optional<qint64> recordingId;
    std::optional<qint64> sourceMs;
    std::optional<QString> location;
  };
  const std::vector<Case> cases{
      {12, 65000, QStringLiteral("/lectures/12?seekMs=65000")},
      {12, 0, QStringLiteral("/lectures/12?seekMs=0")},
      {12, std::nullopt, QStringLiteral("/lectures/12")},
      {std::nullopt, 65000, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(knowledge_map::leafLocation(c.recordingId, c.sourceMs), c.location);
}

// Runs the view model on a real container and database. Tests queue the dialog answers and model
// replies first, run a flow, then read the recorded calls, snacks and requests together with the
// stored rows.
class KnowledgeGraphViewModelTest : public test_support::KnowledgeDataTest {
 protected:
  // Creates no view model, so that a test can first seed rows, give consent or swap the container
  // with withoutKey(), and then call open().
  void SetUp() override {
    KnowledgeDataTest::SetUp();
    makeContainer(withModel(baseOverrides()));
    course = addCourse(QStringLiteral("Biology"));
  }
  void TearDown() override {
    // The view model was built on the container, so it has to go before the base class tears its
    // part down.
    viewModel.reset();
    KnowledgeDataTest::TearDown();
  }

  // The in-memory stores and the recording ports; the model is added by the caller.
  std::vector<rx::Override> baseOverrides() {
    // The ports and preferences are the fixture's own shared objects, so a test sees what the view
    // model did with them. The secure store is new and empty at each call, which is what leaves a
    // container without a key.
    return {
        preferenceStoreProvider.overrideWithValue(preferences),
        secureStoreProvider.overrideWithValue(std::make_shared<test_support::InMemorySecureStore>()),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
    };
  }
  // A container whose AI tasks go through the application's gateway, with no key stored.
  void withoutKey() {
    // Drops the view model before its container is replaced. Call this before open(), since a
    // reference returned earlier would dangle afterwards.
    viewModel.reset();
    makeContainer(baseOverrides());
  }

  // Builds the view model for the fixture's course and waits until the course is known and loading
  // has ended. It does not wait for the teacher insight, so tests that need it wait for
  // hasInsight() themselves. The returned reference is valid only until viewModel is reset.
  KnowledgeGraphViewModel& open() {
    viewModel = std::make_unique<KnowledgeGraphViewModel>(*container_);
    viewModel->setCourseId(course);
    // An EXPECT, because the ASSERT macros can only be used in functions that return void.
    EXPECT_TRUE(waitUntil([&] { return viewModel->hasCourse() && !viewModel->loading(); }));
    return *viewModel;
  }

  // A lecture of the course with two segments.
  qint64 addLecture(const QString& title, int minutes) {
    // The minutes set the recording's time, which decides its place in the chooser: a lecture at
    // 10 is newer than one at 0.
    const qint64 recording = addRecording(title, minutes);
    link(recording, course);
    addSegment(recording, 0, QStringLiteral("Membranes hold the cell together."));
    addSegment(recording, 65000, QStringLiteral("The nucleus holds the DNA."));
    return recording;
  }
  // Stores the consent beforehand, so a test using this queues no answer for the consent dialog.
  void giveConsent() { preferences->setBool(QLatin1String(preference_keys::kConsentLlmTranscript), true); }

  void waitForIdle() {
    ASSERT_TRUE(waitUntil([&] { return !viewModel->generating() && !viewModel->analysing(); }));
  }
  // Reads the insight row from the database rather than through the view model, so a test can
  // check what was stored, including the model name, apart from what is displayed. Empty if the
  // course has no insight yet.
  std::optional<ProfessorInsight> storedInsight() {
    const ProfessorInsightsTable& insights = database_->professorInsights();
    return awaitTask(insights.getSingleOrNull(SelectQuery(insights.courseId.equals(course))));
  }

  // Created with the fixture and handed to each container it builds, so consent and recorded calls
  // outlive a switch made by withoutKey().
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> dialogs = std::make_shared<test_support::ScriptedDialogPort>();
  std::unique_ptr<KnowledgeGraphViewModel> viewModel;
  qint64 course = 0;
};

TEST_F(KnowledgeGraphViewModelTest, TheMapOfTheCourse) {
  const qint64 root = addNode(course, QStringLiteral("Cells"), std::nullopt, kConfirmed);
  const qint64 accepted = addNode(course, QStringLiteral("Membranes"), root, kConfirmed);
  const qint64 mastered = addNode(course, QStringLiteral("Lipids"), accepted, QStringLiteral("linked"), std::nullopt, 65000);
  addNode(course, QStringLiteral("Pumps"), accepted, kConfirmed);
  // No status is given, and the node comes out as suggested, as the check on the second row below
  // shows.
  const qint64 proposed = addNode(course, QStringLiteral("Nucleus"), root);
  awaitTask(database_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(mastered, at(10), at(0), {.id = {}, .mastery = 0.625, .streak = {}, .intervalDays = {}})));
  // Nine terms are stored, so the check on insightTerms() below is about the limit kShownTerms and
  // not about the stored number.
  awaitTask(database_->professorInsights().insert(ProfessorInsightsCompanion::insert(
      course, QStringLiteral(R"({"stats":{"lectureCount":4,"crossLectureTerms":["a","b","c","d","e","f","g","h","i"]},"suggestions":[]})"),
      at(0))));

  KnowledgeGraphViewModel& map = open();
  ASSERT_TRUE(waitUntil([&] { return map.hasInsight(); }));
  EXPECT_EQ(map.courseName(), QStringLiteral("Biology"));
  EXPECT_TRUE(map.canGenerate());
  EXPECT_TRUE(map.canAnalyze());
  EXPECT_FALSE(map.empty());
  EXPECT_EQ(map.rootTitle(), QStringLiteral("Cells"));
  EXPECT_EQ(map.insightLectureCount(), 4);
  EXPECT_EQ(map.insightTerms().size(), KnowledgeGraphViewModel::kShownTerms);
  EXPECT_TRUE(map.insightSuggestions().isEmpty());

  // Waits for the percentage and not just for the two rows, because the label also needs the
  // stored mastery. The count is tested first so that row 0 is read only once it exists.
  ASSERT_TRUE(waitUntil([&] {
    return map.subtopics()->count() == 2 &&
           map.subtopics()->rows().at(0).value("leaves").toList().at(0).toMap().value("percent") == QStringLiteral("63%");
  }));
  const QList<QVariantMap>& rows = map.subtopics()->rows();
  EXPECT_EQ(rows.at(0).value("nodeId").toLongLong(), accepted);
  EXPECT_FALSE(rows.at(0).value("suggested").toBool());
  EXPECT_EQ(rows.at(1).value("nodeId").toLongLong(), proposed);
  EXPECT_TRUE(rows.at(1).value("suggested").toBool());
  const QVariantList leaves = rows.at(0).value("leaves").toList();
  ASSERT_EQ(leaves.size(), 2);
  // 65000 ms are 65 seconds, hence one minute and five seconds. The second point has no source
  // time and so an empty text.
  EXPECT_EQ(leaves.at(0).toMap().value("timeText"), QStringLiteral("01:05"));
  EXPECT_EQ(leaves.at(0).toMap().value("label"), QStringLiteral("mastery"));
  EXPECT_EQ(leaves.at(1).toMap().value("label"), QStringLiteral("pendingReview"));
  EXPECT_EQ(leaves.at(1).toMap().value("timeText"), QString());
}

// Does not use open(), which waits for a course to be found and would fail here. The flows are
// called directly, past the disabled buttons, and must end without a dialog or a snack; a known
// course without lectures does get a message.
TEST_F(KnowledgeGraphViewModelTest, ACourseIdThatMatchesNoCourse) {
  viewModel = std::make_unique<KnowledgeGraphViewModel>(*container_);
  viewModel->setCourseId(-1);
  ASSERT_TRUE(waitUntil([&] { return viewModel->empty(); }));
  EXPECT_FALSE(viewModel->hasCourse());
  EXPECT_FALSE(viewModel->canGenerate());
  EXPECT_FALSE(viewModel->canAnalyze());
  awaitTask(viewModel->generateFromLecture());
  awaitTask(viewModel->analyzeProfessor());
  EXPECT_TRUE(dialogs->viewsShown().isEmpty());
  EXPECT_TRUE(dialogs->shown().isEmpty());
  EXPECT_TRUE(snacks->shown().isEmpty());
}

TEST_F(KnowledgeGraphViewModelTest, GenerationStopsQuietlyWithoutALectureChoiceOrConsent) {
  KnowledgeGraphViewModel& map = open();
  // No lecture: the message, no sheet.
  awaitTask(map.generateFromLecture());
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().courseHasNoLectures()});
  EXPECT_TRUE(dialogs->viewsShown().isEmpty());

  // The sheet dismissed, then the consent refused: nothing asked, nothing shown.
  const qint64 older = addLecture(QStringLiteral("Week 1"), 0);
  const qint64 newer = addLecture(QStringLiteral("Week 2"), 10);
  // The course's lectures were already read, when there were none. Without this the flow could go
  // on using that empty list and open no sheet.
  container_->invalidate(courseLecturesProvider(course));
  // Answers are queued before the flow starts. An empty answer stands for a dismissed sheet. The
  // sheet and the consent question have separate queues, so the next run needs one answer in each.
  dialogs->answerNextView(std::nullopt);
  awaitTask(map.generateFromLecture());
  dialogs->answerNextView(QVariant(older));
  dialogs->answerNext(false);
  awaitTask(map.generateFromLecture());

  // Two sheets for three runs: the first run, without lectures, opened none. The newer lecture
  // comes first in the list although it was added last.
  ASSERT_EQ(dialogs->viewsShown().size(), 2);
  const NamedViewRequest& sheet = dialogs->viewsShown().at(0);
  EXPECT_EQ(sheet.name, QStringLiteral("features/knowledge/widgets/LectureChooserSheet.qml"));
  const QVariantList lectures = sheet.arguments.value("lectures").toList();
  ASSERT_EQ(lectures.size(), 2);
  EXPECT_EQ(lectures.at(0).toMap().value("id").toLongLong(), newer);
  EXPECT_EQ(lectures.at(0).toMap().value("title"), QStringLiteral("Week 2"));
  EXPECT_EQ(dialogs->shown().size(), 1);  // the consent, once
  // Still only the message about missing lectures from the first run; neither the dismissal nor
  // the refusal added one.
  EXPECT_EQ(snacks->shown().size(), 1);
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_TRUE(nodesOf(course).empty());
  EXPECT_FALSE(map.generating());
}

TEST_F(KnowledgeGraphViewModelTest, AGenerationReportsItsCountAndASecondPressMeanwhileDoesNothing) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0);
  giveConsent();
  KnowledgeGraphViewModel& map = open();
  ScriptedResponse reply = extraction("Cells", {{"Membranes", {{"Lipids", 0}, {"Pumps", 1}}}, {"Nucleus", {}}});
  // Keeps the model's answer back long enough for the second press to fall inside the running
  // generation.
  reply.delay = std::chrono::milliseconds(300);
  server_.enqueue(reply);
  dialogs->answerNextView(QVariant(lecture));

  // The task is kept rather than awaited, so that the test can act while the generation runs; it
  // is awaited further down, before the results are checked.
  QCoro::Task<void> first = map.generateFromLecture();
  ASSERT_TRUE(waitUntil([&] { return map.generating(); }));
  EXPECT_FALSE(map.canGenerate());
  awaitTask(map.generateFromLecture());  // a second press: no sheet, no request
  awaitTask(std::move(first));

  EXPECT_FALSE(map.generating());
  EXPECT_TRUE(map.canGenerate());
  EXPECT_EQ(dialogs->viewsShown().size(), 1);
  EXPECT_EQ(server_.requests().size(), 1);
  // Membranes, Lipids, Pumps and Nucleus make four. The root, Cells, is not counted in the
  // message, though it is stored, which gives the five rows checked next.
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().nodesGenerated(4)});
  EXPECT_EQ(nodesOf(course).size(), 5u);
  ASSERT_TRUE(waitUntil([&] { return map.subtopics()->count() == 2; }));
  EXPECT_EQ(map.rootTitle(), QStringLiteral("Cells"));
}

TEST_F(KnowledgeGraphViewModelTest, GenerationFailuresAreReported) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0);
  // This recording gets no segments, unlike those from addLecture(), so choosing it makes the
  // generation fail for want of a transcript.
  const qint64 silent = addRecording(QStringLiteral("Silent"), 5);
  link(silent, course);
  giveConsent();
  KnowledgeGraphViewModel& map = open();

  // No transcript.
  dialogs->answerNextView(QVariant(silent));
  awaitTask(map.generateFromLecture());
  // The model fails.
  server_.enqueue(ScriptedResponse::withStatus(400));
  dialogs->answerNextView(QVariant(lecture));
  awaitTask(map.generateFromLecture());

  ASSERT_EQ(snacks->shown().size(), 2);
  EXPECT_EQ(snacks->shown().at(0).text, l10n::tr().generateFailed(l10n::tr().noTranscriptForKnowledge()));
  // The reason for a model failure is not fixed here. The message with an empty reason serves as
  // the expected beginning, and the greater length shows that some reason follows it.
  EXPECT_TRUE(snacks->shown().at(1).text.startsWith(l10n::tr().generateFailed(QString())));
  EXPECT_GT(snacks->shown().at(1).text.size(), l10n::tr().generateFailed(QString()).size());
  for (const SnackRequest& snack : snacks->shown()) EXPECT_EQ(snack.duration, SnackDuration::standard);
  EXPECT_TRUE(nodesOf(course).empty());
  EXPECT_FALSE(map.generating());
}

TEST_F(KnowledgeGraphViewModelTest, AMissingKeyOffersTheAiSettings) {
  // Comes first because it replaces the container that open() builds on.
  withoutKey();
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0);
  giveConsent();
  KnowledgeGraphViewModel& map = open();
  dialogs->answerNextView(QVariant(lecture));

  awaitTask(map.generateFromLecture());

  ASSERT_EQ(snacks->shown().size(), 1);
  const SnackRequest& snack = snacks->shown().at(0);
  EXPECT_FALSE(snack.text.isEmpty());
  EXPECT_EQ(snack.duration, SnackDuration::standard);
  EXPECT_EQ(snack.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(snack.actionLabel, l10n::tr().goToSettings());
  ASSERT_TRUE(snack.onAction);
  // The snack is only recorded, never drawn, so the test presses its button by calling the action
  // itself.
  snack.onAction();
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("push /me/ai-settings")});
  EXPECT_TRUE(nodesOf(course).empty());
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(KnowledgeGraphViewModelTest, APageClosedDuringGenerationStillWritesButShowsNothing) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0);
  giveConsent();
  open();
  ScriptedResponse reply = extraction("Cells", {{"Membranes", {{"Lipids", 0}}}});
  reply.delay = std::chrono::milliseconds(300);
  server_.enqueue(reply);
  dialogs->answerNextView(QVariant(lecture));

  // Starts the flow without a task for the test to hold, so the view model can be destroyed while
  // the request is still under way.
  viewModel->generate();
  ASSERT_TRUE(waitUntil([&] { return viewModel->generating(); }));
  viewModel.reset();

  // Cells, Membranes and Lipids: the rows are written even though the view model is gone.
  ASSERT_TRUE(waitUntil([&] { return nodesOf(course).size() == 3u; }));
  // The absence of a snack cannot be waited for, so the event loop gets a few turns in which a
  // late one could still appear.
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(snacks->shown().isEmpty());
}

// Runs the analysis three times on one course: consent refused, consent given, then a failing
// model. Each run replaces the stored insight, and an empty model name marks one made of
// statistics alone.
TEST_F(KnowledgeGraphViewModelTest, AnalysisWithAndWithoutTheModel) {
  addLecture(QStringLiteral("Week 1"), 0);
  awaitTask(container_->read(aiSettingsStoreProvider)->saveVendorModel(AiVendor::openai, QStringLiteral("gpt-x")));
  KnowledgeGraphViewModel& map = open();

  // Consent refused: the statistics alone, no request.
  dialogs->answerNext(false);
  awaitTask(map.analyzeProfessor());
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().crossStatsUpdated()});
  EXPECT_TRUE(server_.requests().isEmpty());
  ASSERT_TRUE(storedInsight());
  EXPECT_EQ(storedInsight()->model(), QString());
  ASSERT_TRUE(waitUntil([&] { return map.hasInsight(); }));
  EXPECT_TRUE(map.insightSuggestions().isEmpty());

  // Consent given: the model's suggestions, stored under the chosen model.
  dialogs->answerNext(true);
  server_.enqueue(modelReply({{"suggestions", {"Review membranes", "Draw the nucleus"}}}));
  awaitTask(map.analyzeProfessor());
  EXPECT_EQ(snacks->texts().last(), l10n::tr().professorUpdatedLlm());
  EXPECT_EQ(storedInsight()->model(), QStringLiteral("gpt-x"));
  ASSERT_TRUE(waitUntil([&] { return map.insightSuggestions().size() == 2; }));

  // The model fails: the statistics alone replace the suggestions, and the failure is told.
  server_.enqueue(ScriptedResponse::withStatus(400));
  // The old suggestions must not survive a failed run. The insight is rewritten with an empty
  // model name, and the wait below sees the suggestions vanish from the view model.
  awaitTask(map.analyzeProfessor());
  EXPECT_TRUE(snacks->texts().last().startsWith(l10n::tr().analyzeFailed(QString())));
  ASSERT_TRUE(waitUntil([&] { return map.insightSuggestions().isEmpty(); }));
  EXPECT_EQ(storedInsight()->model(), QString());
  EXPECT_FALSE(map.analysing());
  EXPECT_TRUE(map.canAnalyze());
}

// Unlike generation, which writes nothing without a key, the analysis still stores its statistics,
// here for one lecture, and then offers the settings.
TEST_F(KnowledgeGraphViewModelTest, AnalysisWithoutAKeyRefreshesTheStatisticsAndOffersTheSettings) {
  withoutKey();
  addLecture(QStringLiteral("Week 1"), 0);
  giveConsent();
  KnowledgeGraphViewModel& map = open();

  awaitTask(map.analyzeProfessor());

  ASSERT_TRUE(storedInsight());
  const std::optional<ProfessorInsightData> stored = ProfessorModelService::readInsight(storedInsight()->insightJson());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->stats().lectureCount(), 1);
  EXPECT_TRUE(stored->suggestions().isEmpty());
  ASSERT_EQ(snacks->shown().size(), 1);
  EXPECT_EQ(snacks->shown().at(0).duration, SnackDuration::standard);
  EXPECT_EQ(snacks->shown().at(0).pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(snacks->shown().at(0).actionLabel, l10n::tr().goToSettings());
  ASSERT_TRUE(waitUntil([&] { return map.hasInsight(); }));
  EXPECT_FALSE(map.analysing());
}

// Covers opening, deleting and confirming on one subtopic with five points. They differ in what
// they know of their source: segment and time, segment only, time only, a segment id that matches
// no row, and a suggestion.
TEST_F(KnowledgeGraphViewModelTest, NodeActions) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0);
  const qint64 segment = addSegment(lecture, 90000, QStringLiteral("x"));
  const qint64 root = addNode(course, QStringLiteral("Cells"), std::nullopt, kConfirmed);
  const qint64 subtopic = addNode(course, QStringLiteral("Membranes"), root);
  const qint64 linked = addNode(course, QStringLiteral("Lipids"), subtopic, QStringLiteral("linked"), segment, 65000);
  const qint64 noTime = addNode(course, QStringLiteral("Pumps"), subtopic, kConfirmed, segment);
  const qint64 timeOnly = addNode(course, QStringLiteral("Channels"), subtopic, kConfirmed, std::nullopt, 3000);
  // An id 50 past the newest segment, so the point names a source that cannot be found even though
  // it has a time.
  const qint64 gone = addNode(course, QStringLiteral("Pores"), subtopic, kConfirmed, segment + 50, 1000);
  const qint64 proposed = addNode(course, QStringLiteral("Gates"), subtopic, kSuggested, segment, 2000);
  KnowledgeGraphViewModel& map = open();
  ASSERT_TRUE(waitUntil([&] { return map.subtopics()->count() == 1; }));

  // Four taps give two calls. The linked point opens at its time and the one without a time opens
  // the lecture plainly; the other two have no recording to lead to.
  for (const qint64 id : {linked, noTime, timeOnly, gone}) awaitTask(map.openLeafSource(node(id)));
  EXPECT_EQ(nav->calls(), (QStringList{QStringLiteral("push /lectures/%1?seekMs=65000").arg(lecture),
                                       QStringLiteral("push /lectures/%1").arg(lecture)}));

  // A long press deletes an accepted point only.
  map.deleteAcceptedLeaf(proposed);
  map.deleteAcceptedLeaf(timeOnly);
  ASSERT_TRUE(waitUntil([&] { return nodesOf(course).size() == 6u; }));
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(idsOf(course), (std::vector<qint64>{root, subtopic, linked, noTime, gone, proposed}));

  map.confirmNode(subtopic);
  // First the stored row changes, then the map's own row is waited for separately, since the view
  // model may follow the database a little later.
  ASSERT_TRUE(waitUntil([&] { return node(subtopic).status() == kConfirmed; }));
  ASSERT_TRUE(waitUntil([&] { return !map.subtopics()->rows().at(0).value("suggested").toBool(); }));
  // Deleting the subtopic takes its remaining points with it, which leaves only the root in the
  // database.
  map.deleteNode(subtopic);
  ASSERT_TRUE(waitUntil([&] { return map.subtopics()->count() == 0; }));
  EXPECT_EQ(idsOf(course), std::vector<qint64>{root});
}

}  // namespace
