// The lecture page's AI operations (LectureSummaryActions, through the page where the page's busy marks
// matter) over the real database in a temporary data root, the real course
// materials, quiz and consent stores, and the real AI tasks through the OpenAI-compatible client at a
// loopback server (the missing-key cases through the real gateway with no key stored), with scripted
// dialogs and recording snack bars: the summary with and without a course, regeneration, the practice
// questions' note, failures, manual exam points, the summary's removal, the diagram and its fallback,
// and a page closed while a generation runs.

#include "core/language/app_languages.h"
#include "core/language/locale_prefs_notifier.h"
#include "data/database_providers.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_summary_actions.h"
#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_task_providers.h"
#include "services/consent/consent_store.h"
#include "services/net/http_client.h"
#include "services/storage/app_data_dir.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/loopback_ai_completion.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace test_support;
using nlohmann::ordered_json;

namespace {

// The test clock: whole minutes after one fixed second, so at(2) is 1'700'000'000 + 120.
// Recordings, courses and materials are created at at(0) and a stored summary at at(2), which
// makes a row stamped from the real clock recognisable as newer.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// The condition never holds, so this waits out the full 200 ms. Tests call it before checking that
// something did not happen, because a request, write or snack bar that comes late would otherwise
// slip past the check.
void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

// A reply of the model whose text is the JSON `content`.
ScriptedResponse modelReply(const ordered_json& content) {
  // The model's JSON is dumped to a string and placed inside the outer JSON as text, because a
  // chat completion carries its content as a string and the AI task has to parse it a second time.
  const ordered_json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
  return ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
}

// The key point is fixed at "fresh key", so a test can tell a newly generated summary from an old
// one. The exam points start from an explicit array, so an empty list is sent as [] and not as
// null.
ordered_json summaryReply(const QString& overview, const QStringList& examPoints) {
  ordered_json exam = ordered_json::array();
  for (const QString& point : examPoints) exam.push_back(point.toStdString());
  return {{"overview", overview.toStdString()}, {"key_points", {"fresh key"}}, {"exam_points", exam}};
}

// The questions for exam points: one per point asked about.
ordered_json quizReply(int points) {
  ordered_json items = ordered_json::array();
  for (int i = 0; i < points; ++i) {
    // The index counts from 0 in the order of the exam points: quizReply(2) answers for points 0
    // and 1. A reply for fewer or more points than the summary holds would not match what was
    // asked.
    items.push_back({{"point_index", i},
                     {"type", "single"},
                     {"question", "Q" + std::to_string(i)},
                     {"options", {"yes", "no"}},
                     {"correct", {0}},
                     {"explanation", "because"}});
  }
  return {{"items", items}};
}

// Each test works on its own database, container and page. The recording ports, the server and the
// preferences belong to the fixture and not to the container, so what they recorded or hold
// carries on when makeContainer builds a new one.
class LectureSummaryActionsTest : public TempDatabaseTest {
 protected:
  // The order matters: the base class prepares the temporary data first, and the server must
  // listen before makeContainer asks it for its URL. The database, data root and preferences must
  // exist too, since the overrides take them as values.
  void SetUp() override {
    TempDatabaseTest::SetUp();
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown, which copes
    // with that because resetting an empty pointer does nothing.
    ASSERT_TRUE(server_.listen());
    database_ = openDatabase();
    root_ = awaitTask(AppDataDir::path());
    preferences_ = std::make_shared<InMemoryPreferenceStore>();
    makeContainer(true);
    // Consent was given before, unless a test takes it back.
    awaitTask(ConsentStore(preferences_).grantLlmConsent());
  }
  // Taken down from the outside in: the page was built on the container, and the container on the
  // database, so each goes before what it uses.
  void TearDown() override {
    page_.reset();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // `loopback`: the model at the loopback server; else the real gateway over the AI settings (no key).
  void makeContainer(bool loopback) {
    // The old page refers to the old container and has to go first. A reference returned by an
    // earlier openPage is dead after this call.
    page_.reset();
    container_.reset();
    // The secure store is created empty on each call, which is why the real gateway finds no key.
    // Preferences and database are the fixture's own, so consent and rows survive a change of
    // container.
    std::vector<rx::Override> overrides{
        preferenceStoreProvider.overrideWithValue(preferences_),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        localePrefsOverride(LocalePrefs(QStringLiteral("en"), std::nullopt, QStringLiteral("en"))),
        dataRootProvider.overrideWithValue(std::shared_ptr<DataRoot>(std::make_shared<FixedDataRoot>(root_))),
        databaseProvider.overrideWithValue(database_),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}),
    };
    // Only this override separates the two kinds of container. Without it the provider builds its
    // real gateway, and the loopback server should then see no request.
    if (loopback) {
      overrides.push_back(aiCompletionProvider.overrideWithValue(
          std::shared_ptr<AiCompletion>(std::make_shared<LoopbackAiCompletion>(http_, server_.url(QString())))));
    }
    container_ = std::make_unique<rx::ProviderContainer>(std::move(overrides));
  }

  qint64 addRecording(const QString& title) {
    const RecordingsCompanion row = RecordingsCompanion::insert(1, 1, title, QStringLiteral("audio"), at(0));
    return awaitTask(database_->recordings().insert(row));
  }
  qint64 addSegment(qint64 recordingId, qint64 startMs, const QString& text) {
    return awaitTask(database_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(recordingId, startMs, text)));
  }
  qint64 addCourse(const QString& name) {
    return awaitTask(database_->courses().insert(CoursesCompanion::insert(1, name, at(0))));
  }
  // The link decides which way a generation starts: a linked recording gets the materials sheet,
  // an unlinked one the question whether to go on without a course.
  void link(qint64 recordingId, qint64 courseId) {
    awaitTask(database_->lectureCourses().insert(LectureCoursesCompanion::insert(recordingId, courseId)));
  }
  // A material of the course whose file holds `text`.
  qint64 addMaterial(qint64 courseId, const QString& title, const QString& text) {
    // The title serves as the file name too: "lenses" in course 1 becomes
    // course_books/1/lenses.txt under the data root. Opening a file for writing does not create
    // missing folders, hence the mkpath.
    const QString path = QDir(root_).filePath(QStringLiteral("course_books/%1/%2.txt").arg(courseId).arg(title));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns the new id.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    CourseBooksCompanion::InsertOptions options;
    options.localPath = path;
    options.format = QStringLiteral("txt");
    return awaitTask(database_->courseBooks().insert(
        CourseBooksCompanion::insert(courseId, title, QStringLiteral("local"), title, at(0), std::move(options))));
  }
  // Stores a material as already chosen for the recording, as if an earlier visit to the sheet had
  // left it there.
  void tick(qint64 recordingId, qint64 bookId) {
    awaitTask(database_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(recordingId, bookId)));
  }
  // No order is asked of the query, so the result is fit for comparing as a list only while at
  // most one id is expected, as in these tests.
  QList<qint64> ticked(qint64 recordingId) {
    const RecordingMaterialsTable& table = database_->recordingMaterials();
    QList<qint64> ids;
    for (const RecordingMaterial& row : awaitTask(table.select(SelectQuery(table.recordingId.equals(recordingId))))) {
      ids << row.courseBookId();
    }
    return ids;
  }
  // Writes the row straight into the table, past the actions, so the starting state brings no
  // snack bar or dialog with it. Its date is at(2), the mark that a regenerated row must be later
  // than.
  void storeRow(qint64 recordingId, const LectureSummaryResult& summary) {
    const LectureSummariesCompanion row = LectureSummariesCompanion::insert(
        recordingId, QString::fromStdString(summary.toJson().dump()), at(2));
    awaitTask(database_->lectureSummaries().insert(row));
  }
  std::vector<LectureSummary> rows(qint64 recordingId) {
    const LectureSummariesTable& summaries = database_->lectureSummaries();
    return awaitTask(summaries.select(SelectQuery(summaries.recordingId.equals(recordingId))));
  }
  // Empty when the recording has no row. Only the first row is read, so tests that care about
  // duplicates check the size of rows() themselves.
  std::optional<LectureSummaryResult> stored(qint64 recordingId) {
    const std::vector<LectureSummary> found = rows(recordingId);
    if (found.empty()) return std::nullopt;
    return readStoredSummary(found.front().summaryJson());
  }
  // Counts over the whole table without regard to course or recording, which is enough because
  // each test starts with a database of its own.
  qint64 quizItems() {
    return awaitTask(database_->customSelect(QStringLiteral("SELECT COUNT(*) FROM quiz_items"), {})).rows.at(0).at(0).integer();
  }
  // The index counts requests in the order they arrived since the test began, not since the last
  // generation. In a course, a summary's prompt at 0 is followed by its practice questions' prompt
  // at 1.
  QString promptSent(qsizetype index) const {
    const auto body = ordered_json::parse(server_.requests().at(index).body.toStdString());
    return QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>());
  }
  // Read from the settings of the current container, so a row's model is compared with what is
  // configured and not with a name written into the test.
  QString storedModel() {
    const std::shared_ptr<AiSettingsStore> store = container_->read(aiSettingsStoreProvider);
    return awaitTask(store->load()).model();
  }

  LectureSummaryActions& actions() { return *container_->read(lectureSummaryActionsProvider); }

  // The new page replaces the previous one, so a reference from an earlier call must not be used
  // afterwards. It returns once the recording has loaded, because the page's commands and
  // shownDetail() are used right after.
  LectureDetailViewModel& openPage(qint64 recordingId) {
    page_ = std::make_unique<LectureDetailViewModel>(*container_);
    page_->setRecordingId(recordingId);
    EXPECT_TRUE(waitUntil([&] { return !page_->loading() && page_->found(); }));
    return *page_;
  }
  // Waits until the page shows data that satisfy `condition` (after a reload).
  bool shows(const std::function<bool(const LectureDetail&)>& condition) {
    // The page reloads some time after a write, so the check is repeated until it holds. While no
    // detail is shown the pointer is null and the condition is not called.
    return waitUntil([&] {
      const LectureDetail* detail = page_->shownDetail();
      return detail != nullptr && condition(*detail);
    });
  }
  // Waits for at least this many since the test began, across containers and pages. The closing
  // message marks the end of a generation, so tests use this as their signal to check results;
  // exact counts need their own check.
  bool snackCount(qsizetype count) { return waitUntil([&] { return snacks_->shown().size() >= count; }); }

  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  FakeHttpServer server_;
  std::shared_ptr<AppDatabase> database_;
  QString root_;
  std::shared_ptr<InMemoryPreferenceStore> preferences_;
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  // Declared after the container, so it is also destroyed before it should the members be
  // destroyed without a TearDown.
  std::unique_ptr<LectureDetailViewModel> page_;
  // Keeps the language at English for the whole test, since one expected message contains literal
  // English text.
  AppLocaleGuard english_{QStringLiteral("en")};
};

// ---- the summary ----

TEST_F(LectureSummaryActionsTest, WithoutACourseTheQuestionComesFirstAndContinueUsesTheTranscriptAlone) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends at the boundary."));
  addSegment(id, 1000, QStringLiteral("Snell's law relates the angles."));
  LectureDetailViewModel& page = openPage(id);
  const AppLocalizations& t = l10n::tr();

  // Cancel, and a dismissed dialog: nothing is asked of the model and nothing is written.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    // Counted afresh in each round, so the wait below is for this round's dialog: 0 becomes 1 for
    // Cancel, then 1 becomes 2 for the dismissal.
    const qsizetype asked = dialogs_->shown().size();
    dialogs_->answerNext(answer);
    page.generate();
    ASSERT_TRUE(waitUntil([&] { return dialogs_->shown().size() == asked + 1; }));
    // The dialog being shown does not tell what follows its answer, so a wrongly started
    // generation gets time to reach the server before the checks.
    settle();
    EXPECT_TRUE(server_.requests().isEmpty());
    EXPECT_TRUE(rows(id).empty());
    EXPECT_FALSE(page.generatingSummary());
  }
  // Compared as a whole against all three dialogs, so the two refusals and the final Continue must
  // have been asked in exactly the same words.
  const ConfirmDialogRequest question{.title = t.notInCourseTitle(),
                                      .body = t.notInCourseBody(),
                                      .cancelLabel = t.cancel(),
                                      .confirmLabel = t.continueGenerate()};

  // Continue: the transcript alone, no questions and no note.
  server_.enqueue(modelReply(summaryReply(QStringLiteral("Refraction"), {QStringLiteral("Snell's law")})));
  dialogs_->answerNext(true);
  page.generate();
  ASSERT_TRUE(snackCount(1));
  ASSERT_EQ(dialogs_->shown().size(), 3);
  for (const ConfirmDialogRequest& shown : dialogs_->shown()) EXPECT_EQ(shown, question);
  EXPECT_TRUE(dialogs_->viewsShown().isEmpty());
  EXPECT_EQ(snacks_->texts(), QStringList{t.aiContentGenerated(QString())});
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_TRUE(promptSent(0).contains(QStringLiteral("Snell's law relates the angles.")));
  // The reply did contain an exam point, so having no questions and just one request comes from
  // the missing course and not from a lack of points.
  EXPECT_EQ(quizItems(), 0);
  const std::optional<LectureSummaryResult> summary = stored(id);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->overview(), QStringLiteral("Refraction"));
  EXPECT_EQ(summary->outputLang(), QStringLiteral("en"));
  EXPECT_EQ(summary->manualExamPoints(), QStringList());
  EXPECT_EQ(rows(id).front().model(), storedModel());
  // The row is already written here, but the page learns of it through a reload, so this has to
  // wait and not read once.
  EXPECT_TRUE(shows([](const LectureDetail& detail) { return detail.summary.has_value(); }));
  EXPECT_FALSE(page.generatingSummary());
}

TEST_F(LectureSummaryActionsTest, InACourseTheMaterialsSheetComesFirstAndItsChoiceIsStoredAndSent) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends at the boundary."));
  const qint64 course = addCourse(QStringLiteral("Physics"));
  link(id, course);
  const qint64 lenses = addMaterial(course, QStringLiteral("lenses"), QStringLiteral("Thin lens equation handout"));
  const qint64 prisms = addMaterial(course, QStringLiteral("prisms"), QStringLiteral("Dispersion in prisms"));
  // A choice made earlier: closing the sheet must leave it alone, and a new choice of another
  // material must replace it instead of adding to it.
  tick(id, prisms);
  LectureDetailViewModel& page = openPage(id);
  const AppLocalizations& t = l10n::tr();

  // Closing the sheet ends the flow: no request, the stored choice as it was, no row.
  dialogs_->answerNextView(std::nullopt);
  page.generate();
  ASSERT_TRUE(waitUntil([&] { return !dialogs_->viewsShown().isEmpty(); }));
  settle();
  // In a course the question about the missing course must not appear; the sheet takes its place.
  EXPECT_TRUE(dialogs_->shown().isEmpty());
  const NamedViewRequest& sheet = dialogs_->viewsShown()[0];
  EXPECT_EQ(sheet.name, QString::fromLatin1(lecture_materials::kSheetFile));
  // The sheet receives both ids, the course to list materials from and the recording whose choice
  // it shows.
  EXPECT_EQ(sheet.arguments.value(QStringLiteral("courseId")).toLongLong(), course);
  EXPECT_EQ(sheet.arguments.value(QStringLiteral("recordingId")).toLongLong(), id);
  EXPECT_DOUBLE_EQ(sheet.heightFraction, 0.72);
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_EQ(ticked(id), QList<qint64>{prisms});
  EXPECT_TRUE(rows(id).empty());

  // The chosen material replaces the stored choice and its text goes to the model; the exam points
  // become practice questions of the course, counted in the message.
  server_.enqueue(modelReply(summaryReply(QStringLiteral("Lenses"), {QStringLiteral("Focal length"), QStringLiteral("Magnification")})));
  // Replies are served in the order they were queued, so the summary must come first and the
  // questions second. Its two exam points match the two items of quizReply(2), and the message
  // must then count 2.
  server_.enqueue(modelReply(quizReply(2)));
  dialogs_->answerNextView(QVariant(QVariantList{lenses}));
  page.generate();
  ASSERT_TRUE(snackCount(1));
  EXPECT_EQ(ticked(id), QList<qint64>{lenses});
  ASSERT_EQ(server_.requests().size(), 2);
  EXPECT_TRUE(promptSent(0).contains(QStringLiteral("Thin lens equation handout")));
  // The prisms were the stored choice until a moment ago, so their absence shows that the prompt
  // is built from the new choice.
  EXPECT_FALSE(promptSent(0).contains(QStringLiteral("Dispersion in prisms")));
  EXPECT_TRUE(promptSent(1).contains(QStringLiteral("Focal length")));
  EXPECT_EQ(quizItems(), 2);
  EXPECT_EQ(snacks_->texts(), QStringList{t.aiContentGenerated(t.quizAddedNote(2))});

  // No material chosen still generates, with the stored choice emptied.
  server_.enqueue(modelReply(summaryReply(QStringLiteral("Without"), {})));
  // An empty list is a confirmed choice of nothing and goes on to generate, unlike std::nullopt
  // above, which means the sheet was closed and ends the flow.
  dialogs_->answerNextView(QVariant(QVariantList{}));
  page.generate();
  ASSERT_TRUE(snackCount(2));
  EXPECT_TRUE(ticked(id).isEmpty());
  // Two requests from the generation before and one now: without exam points there is nothing to
  // ask questions about, so no fourth request follows. The new prompt is therefore at index 2.
  ASSERT_EQ(server_.requests().size(), 3);
  EXPECT_FALSE(promptSent(2).contains(QStringLiteral("Thin lens equation handout")));
  EXPECT_EQ(stored(id)->overview(), QStringLiteral("Without"));
}

TEST_F(LectureSummaryActionsTest, RegeneratingKeepsTheStudentsPointsAndDiagramAlsoThoseAddedMeanwhile) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends."));
  // Every part of the old summary is filled with a value of its own, so the checks at the end can
  // tell what was replaced (overview, key points, exam points) from what was kept (manual points,
  // diagram, picture).
  LectureSummaryResult::Fields old;
  old.overview = QStringLiteral("old overview");
  old.keyPoints = {QStringLiteral("old key")};
  old.examPoints = {QStringLiteral("old exam")};
  old.manualExamPoints = {QStringLiteral("mine")};
  old.diagram = LectureDiagram(QStringLiteral("Map"), {LectureDiagramNode(QStringLiteral("Node"), {})});
  old.diagramImageBase64 = QStringLiteral("cGljdHVyZQ==");
  storeRow(id, LectureSummaryResult(old));
  LectureDetailViewModel& page = openPage(id);
  // The output language differs from the English interface, so the checks for "fr" would fail if
  // the generation took the interface language instead.
  page.setOutputLanguage(AppLanguages::byTag(QStringLiteral("fr")));

  // The model answers late; meanwhile the student adds a point on the summary card.
  ScriptedResponse late = modelReply(summaryReply(QStringLiteral("new overview"), {}));
  // The delay opens a window in which the student's write lands after the request was sent but
  // before its answer arrives.
  late.delay = std::chrono::milliseconds(400);
  server_.enqueue(late);
  dialogs_->answerNext(true);
  page.generate();
  // The request at the server proves that the generation has begun and read its input. Storing the
  // point sooner would not test a change made meanwhile.
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));
  EXPECT_TRUE(page.generatingSummary());
  LectureSummaryResult::Changes added;
  // The list replaces the stored one as a whole, so "mine" has to be repeated. The generation must
  // take the manual points from the row as it is when it writes; those from its start would give
  // only "mine".
  added.manualExamPoints = QStringList{QStringLiteral("mine"), QStringLiteral("added meanwhile")};
  awaitTask(actions().storeExamPoints(page.recordingId(), page.shownDetail()->summary->copyWith(added)));
  ASSERT_TRUE(snackCount(1));

  const std::vector<LectureSummary> after = rows(id);
  ASSERT_EQ(after.size(), 1U);
  EXPECT_EQ(after.front().model(), storedModel());
  // at(2) lies well before the real clock, so a later date shows that the row was stamped anew and
  // does not keep the old summary's time.
  EXPECT_GT(after.front().createdAt(), at(2));
  const std::optional<LectureSummaryResult> summary = readStoredSummary(after.front().summaryJson());
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->overview(), QStringLiteral("new overview"));
  EXPECT_EQ(summary->keyPoints(), QStringList{QStringLiteral("fresh key")});
  // The model sent an empty list, and it still replaces "old exam": generated points are exchanged
  // and not merged. Only the student's own points outlive a regeneration.
  EXPECT_EQ(summary->examPoints(), QStringList());
  EXPECT_EQ(summary->manualExamPoints(), (QStringList{"mine", "added meanwhile"}));
  EXPECT_EQ(summary->diagram(), old.diagram);
  EXPECT_EQ(summary->diagramImageBase64(), old.diagramImageBase64);
  EXPECT_EQ(summary->outputLang(), QStringLiteral("fr"));
  EXPECT_TRUE(promptSent(0).contains(AppLanguages::byTag(QStringLiteral("fr"))->nativeName));
}

TEST_F(LectureSummaryActionsTest, TheMessagesNoteFollowsTheQuestionsAndTheSummaryStaysWhenTheyFail) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends."));
  link(id, addCourse(QStringLiteral("Physics")));
  LectureDetailViewModel& page = openPage(id);
  const AppLocalizations& t = l10n::tr();

  // The questions fail: the summary is stored and the message carries the failure's note.
  server_.enqueue(modelReply(summaryReply(QStringLiteral("first"), {QStringLiteral("Snell")})));
  // This second reply meets the request for practice questions, since the summary's request has
  // already used up the first. So the summary succeeds and only the questions fail.
  server_.enqueue(ScriptedResponse::withStatus(500));
  dialogs_->answerNextView(QVariant(QVariantList{}));
  page.generate();
  ASSERT_TRUE(snackCount(1));
  const QString failed = snacks_->texts().at(0);
  // Only the beginning is compared, because the reason for the failure follows it and its wording
  // is not this test's concern.
  EXPECT_TRUE(failed.startsWith(t.aiContentGenerated(QString()) + QStringLiteral("; practice question generation failed: ")))
      << failed.toStdString();
  EXPECT_EQ(stored(id)->overview(), QStringLiteral("first"));
  EXPECT_EQ(quizItems(), 0);

  // No exam point at all: no question is asked for and the message has no note.
  server_.enqueue(modelReply(summaryReply(QStringLiteral("second"), {})));
  dialogs_->answerNextView(QVariant(QVariantList{}));
  // Counted just before the generation, so the expected growth of one stands for the summary
  // alone; a request for questions would make it two.
  const qsizetype requests = server_.requests().size();
  page.generate();
  ASSERT_TRUE(snackCount(2));
  EXPECT_EQ(snacks_->texts().at(1), t.aiContentGenerated(QString()));
  EXPECT_EQ(server_.requests().size(), requests + 1);
}

TEST_F(LectureSummaryActionsTest, AVendorFailureOrAMissingKeyWritesNothingAndEndsTheBusyState) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends."));
  const AppLocalizations& t = l10n::tr();

  // The vendor fails.
  {
    // The block ends the life of this reference before makeContainer destroys the page behind it.
    LectureDetailViewModel& page = openPage(id);
    server_.enqueue(ScriptedResponse::withStatus(500));
    dialogs_->answerNext(true);
    page.generate();
    ASSERT_TRUE(snackCount(1));
    EXPECT_TRUE(snacks_->texts().at(0).startsWith(t.summaryFailed(QString()))) << snacks_->texts().at(0).toStdString();
    EXPECT_EQ(snacks_->shown().at(0).duration, SnackDuration::standard);
    EXPECT_TRUE(rows(id).empty());
    // The busy marks must be cleared on failure as well as on success, or the page would stay
    // locked in its generating state.
    EXPECT_FALSE(page.generatingSummary());
    EXPECT_EQ(page.busyStep(), QString());
  }

  // No key stored: the snack with the way to the AI settings, nothing written.
  makeContainer(false);
  // The server is the same as before and still holds the failed request, so the check at the end
  // compares with this count and not with zero.
  const qsizetype requests = server_.requests().size();
  LectureDetailViewModel& page = openPage(id);
  dialogs_->answerNext(true);
  page.generate();
  // The second one, because the recording port outlives the container and still holds the vendor
  // failure's message at index 0.
  ASSERT_TRUE(snackCount(2));
  const SnackRequest& missing = snacks_->shown().at(1);
  EXPECT_EQ(missing.duration, SnackDuration::standard);
  EXPECT_EQ(missing.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(missing.actionLabel, t.goToSettings());
  // An assertion that stops the test, since the next line calls the action and must not do so when
  // there is none.
  ASSERT_TRUE(missing.onAction);
  missing.onAction();
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("push /me/ai-settings")});
  EXPECT_TRUE(rows(id).empty());
  EXPECT_FALSE(page.generatingSummary());
  EXPECT_EQ(server_.requests().size(), requests);
}

TEST_F(LectureSummaryActionsTest, RefusedConsentAsksNothingFurther) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends."));
  // SetUp granted the consent, so it has to be withdrawn before the page is used, or no consent
  // dialog would appear.
  awaitTask(ConsentStore(preferences_).revokeAiConsents());
  LectureDetailViewModel& page = openPage(id);
  dialogs_->answerNext(false);  // the consent dialog
  page.generate();
  ASSERT_TRUE(waitUntil([&] { return dialogs_->shown().size() == 1; }));
  settle();
  // The dialog shown is not the question about the missing course, although this recording has
  // none. Consent is thus asked first, and refusing it ends the flow before the other question.
  EXPECT_NE(dialogs_->shown()[0].title, l10n::tr().notInCourseTitle());
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
  EXPECT_TRUE(rows(id).empty());
}

TEST_F(LectureSummaryActionsTest, APageClosedDuringTheGenerationStillWritesAndShowsNothing) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  addSegment(id, 0, QStringLiteral("Light bends."));
  LectureDetailViewModel& page = openPage(id);
  ScriptedResponse late = modelReply(summaryReply(QStringLiteral("written late"), {}));
  late.delay = std::chrono::milliseconds(300);
  server_.enqueue(late);
  dialogs_->answerNext(true);
  page.generate();
  // Closing the page before the request is under way would test a different case, so the test
  // waits until the server has received it. The 300 ms delay keeps the answer outstanding while
  // the page goes.
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));
  // Only the page goes; the container with the actions and the database stays, which lets the
  // generation finish. The reference above must not be used from here on.
  page_.reset();
  // No snack bar will announce the end this time, so the row itself is the signal. The settle()
  // after it leaves time for a message that should not come.
  ASSERT_TRUE(waitUntil([&] { return !rows(id).empty(); }));
  settle();
  EXPECT_EQ(stored(id)->overview(), QStringLiteral("written late"));
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

// ---- manual exam points and the summary's removal ----

TEST_F(LectureSummaryActionsTest, ManualPointsBuildASummaryOfTheirOwnAndBlankOnesAreNotStored) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  LectureDetailViewModel& page = openPage(id);
  const AppLocalizations& t = l10n::tr();

  // The spaces around the text are deliberate: the stored point below is expected without them.
  dialogs_->answerNextText(QStringLiteral("  Derive Snell's law  "));
  page.addExamPoint();
  ASSERT_TRUE(snackCount(1));
  EXPECT_EQ(snacks_->texts(), QStringList{t.examPointAdded()});
  ASSERT_EQ(dialogs_->textsShown().size(), 1);
  const TextInputRequest& request = dialogs_->textsShown()[0];
  EXPECT_EQ(request.title, t.addExamPoint());
  EXPECT_EQ(request.hint, t.examPointHint());
  EXPECT_EQ(request.cancelLabel, t.cancel());
  EXPECT_EQ(request.confirmLabel, t.add());
  EXPECT_EQ(request.maxLines, 4);
  // The dialog lets blank text through, so it is the code behind it that has to reject such a
  // point, as the last part of this test checks.
  EXPECT_TRUE(request.allowBlank);
  LectureSummaryResult::Fields only;
  only.manualExamPoints = {QStringLiteral("Derive Snell's law")};
  // Compared as a whole summary, so apart from the one point each field must still have its
  // default value; adding a point by hand must not make up generated content.
  EXPECT_EQ(stored(id), LectureSummaryResult(only));
  EXPECT_EQ(rows(id).front().model(), storedModel());

  // A second point from the guide goes after the first.
  ASSERT_TRUE(shows([](const LectureDetail& detail) { return detail.summary.has_value(); }));
  // The wait above lets the page reload, so this second add starts from a page that already shows
  // the first point.
  dialogs_->answerNextText(QStringLiteral("Units of refractive index"));
  page.addExamPoint();
  ASSERT_TRUE(snackCount(2));
  EXPECT_EQ(stored(id)->manualExamPoints(), (QStringList{"Derive Snell's law", "Units of refractive index"}));

  // Blank, or cancelled: nothing is stored.
  for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral("   ")), std::optional<QString>()}) {
    dialogs_->answerNextText(answer);
    page.addExamPoint();
    // The first round raises the count from 2 to 3. In the second round the condition already
    // holds, so settle() is what gives that dialog its time, and the exact number, 4, is checked
    // after the loop.
    ASSERT_TRUE(waitUntil([&] { return dialogs_->textsShown().size() >= 3; }));
    settle();
  }
  EXPECT_EQ(dialogs_->textsShown().size(), 4);
  EXPECT_EQ(snacks_->shown().size(), 2);
  EXPECT_EQ(stored(id)->manualExamPoints().size(), 2);
  EXPECT_EQ(rows(id).size(), 1U);
}

TEST_F(LectureSummaryActionsTest, TwoFirstWritesAtOnceLeaveOneRow) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  LectureDetailViewModel& page = openPage(id);
  LectureSummaryResult::Fields a;
  a.manualExamPoints = {QStringLiteral("a")};
  LectureSummaryResult::Fields b;
  b.manualExamPoints = {QStringLiteral("b")};
  // A QCoro task runs from the moment it is called, so both writes are under way before either is
  // awaited, and neither can count on finding the other's row.
  QCoro::Task<void> first = actions().storeExamPoints(page.recordingId(), LectureSummaryResult(a));
  QCoro::Task<void> second = actions().storeExamPoints(page.recordingId(), LectureSummaryResult(b));
  awaitTask(std::move(first));
  awaitTask(std::move(second));
  ASSERT_EQ(rows(id).size(), 1U);
  // The write started last wins with its whole summary; the points "a" and "b" are not merged.
  EXPECT_EQ(stored(id)->manualExamPoints(), QStringList{QStringLiteral("b")});
}

TEST_F(LectureSummaryActionsTest, DeletingTheSummaryAsksNothingAndRemovesTheRowWithItsDiagram) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  // A second recording with the same summary, to show that the removal is limited to the recording
  // asked for.
  const qint64 other = addRecording(QStringLiteral("Acoustics"));
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("Refraction");
  fields.diagramImageBase64 = QStringLiteral("cGlj");
  storeRow(id, LectureSummaryResult(fields));
  storeRow(other, LectureSummaryResult(fields));
  LectureDetailViewModel& page = openPage(id);
  // These fields hold a picture but no structure, so a picture alone is enough to count as a
  // diagram.
  EXPECT_TRUE(page.hasDiagram());
  awaitTask(actions().deleteSummary(id));
  EXPECT_TRUE(rows(id).empty());
  EXPECT_EQ(rows(other).size(), 1U);
  EXPECT_TRUE(dialogs_->shown().isEmpty());
  // Waits for the reload after the removal; the page's own hasDiagram is checked only once the
  // summary is gone from it.
  EXPECT_TRUE(shows([](const LectureDetail& detail) { return !detail.summary.has_value(); }));
  EXPECT_FALSE(page.hasDiagram());
}

// ---- the diagram ----

TEST_F(LectureSummaryActionsTest, AFailedPictureFallsBackToTheStructureOnTheSummaryAsStoredNow) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("Refraction");
  fields.keyPoints = {QStringLiteral("Snell")};
  storeRow(id, LectureSummaryResult(fields));
  LectureDetailViewModel& page = openPage(id);
  // A copy and not a reference, so it stays as the page first showed it. It is handed to
  // generateDiagram later, when the stored row has already moved on.
  const LectureSummaryResult shown = *page.shownDetail()->summary;
  // A key point stored after the page loaded (as the summary card would) must stay.
  LectureSummaryResult::Changes meanwhile;
  meanwhile.manualExamPoints = QStringList{QStringLiteral("stored meanwhile")};
  awaitTask(actions().storeExamPoints(page.recordingId(), shown.copyWith(meanwhile)));
  // The reply is chosen by the request's path and not by its order: the picture's request fails,
  // while any other one gets a diagram structure with a single node. Retries of the picture would
  // therefore fail as well.
  server_.setHandler([](const RecordedRequest& request) {
    if (request.target.contains("responses")) return ScriptedResponse::withStatus(500);
    return modelReply({{"title", "Optics"}, {"nodes", {{{"title", "Refraction"}, {"points", {"Snell"}}}}}});
  });

  // The messages are counted from here, so the two expected ones, the notice at the start and the
  // fallback at the end, are found at before and before + 1.
  const qsizetype before = snacks_->shown().size();
  awaitTask(actions().generateDiagram(page.context(), id, shown));
  ASSERT_TRUE(snackCount(before + 2));
  const AppLocalizations& t = l10n::tr();
  EXPECT_EQ(snacks_->texts().at(before), t.diagramGeneratingLong());
  EXPECT_TRUE(snacks_->texts().at(before + 1).startsWith(t.diagramFallback(QString())))
      << snacks_->texts().at(before + 1).toStdString();
  const std::optional<LectureSummaryResult> summary = stored(id);
  ASSERT_TRUE(summary.has_value() && summary->diagram().has_value());
  EXPECT_EQ(summary->diagram()->title(), QStringLiteral("Optics"));
  // The summary passed in has no manual points, so this one can come only from the stored row.
  // Saving the diagram on top of the outdated copy would have erased it.
  EXPECT_EQ(summary->manualExamPoints(), QStringList{QStringLiteral("stored meanwhile")});
  EXPECT_EQ(summary->keyPoints(), QStringList{QStringLiteral("Snell")});
  EXPECT_TRUE(shows([](const LectureDetail& detail) { return detail.summary && detail.summary->hasDiagram(); }));
}

TEST_F(LectureSummaryActionsTest, ADiagramWithAMissingKeyStoresNothingAndPointsToTheSettings) {
  // Exchanges the container before the page is opened, so the page and its actions use the gateway
  // without a key from the start.
  makeContainer(false);
  const qint64 id = addRecording(QStringLiteral("Optics"));
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("Refraction");
  storeRow(id, LectureSummaryResult(fields));
  // The raw text is kept, so even a rewrite that leaves the meaning unchanged would be noticed
  // below.
  const QString before = rows(id).front().summaryJson();
  LectureDetailViewModel& page = openPage(id);
  page.chooseMenu(QStringLiteral("diagram"));
  // The failure's message is the second one; another message comes before it, so the request for
  // settings is read at index 1.
  ASSERT_TRUE(snackCount(2));
  const SnackRequest& missing = snacks_->shown().at(1);
  EXPECT_EQ(missing.duration, SnackDuration::standard);
  EXPECT_EQ(missing.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(missing.actionLabel, l10n::tr().goToSettings());
  EXPECT_EQ(rows(id).front().summaryJson(), before);
  EXPECT_FALSE(page.generatingDiagram());
}

TEST_F(LectureSummaryActionsTest, ASecondDiagramRequestDuringTheConsentQuestionStartsNothing) {
  const qint64 id = addRecording(QStringLiteral("Optics"));
  LectureSummaryResult::Fields fields;
  fields.overview = QStringLiteral("Refraction");
  storeRow(id, LectureSummaryResult(fields));
  awaitTask(ConsentStore(preferences_).revokeAiConsents());
  LectureDetailViewModel& page = openPage(id);

  // One answer for two requests: if the second one got through, it would ask for consent again and
  // the dialog count would be 2.
  dialogs_->answerNext(false);
  page.chooseMenu(QStringLiteral("diagram"));
  // Checked without waiting: the page marks itself busy before chooseMenu returns, while the
  // consent question is still open. That mark is what stops the second request.
  EXPECT_TRUE(page.generatingDiagram());
  page.chooseMenu(QStringLiteral("diagram"));
  ASSERT_TRUE(waitUntil([&] { return !page.generatingDiagram(); }));
  settle();
  EXPECT_EQ(dialogs_->shown().size(), 1);
  EXPECT_TRUE(server_.requests().isEmpty());
  // The notice that a diagram is being generated must not appear either, so it belongs after the
  // consent and not before it.
  EXPECT_TRUE(snacks_->shown().isEmpty());

  // Without a summary: the hint to finish the generation first.
  const qint64 bare = addRecording(QStringLiteral("Acoustics"));
  // Opening this page destroys the first one, so the earlier reference is not used again. The new
  // recording has no summary row, which leads to the hint.
  LectureDetailViewModel& other = openPage(bare);
  other.chooseMenu(QStringLiteral("diagram"));
  ASSERT_TRUE(snackCount(1));
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().finishStep3First()});
}

}  // namespace
