// The lecture page's data and view model over the real database in a temporary data root, real audio
// files, the real merge repair and workflow store, with recording navigation and snack ports: the loaded
// data and their order, unreadable summaries, a route whose id is not a number, the menu's calls, the
// audio check (real files, and a slow check overtaken by a newer one), the automatic cloud transcription
// of an "stt=1" route, the merge repair, the reload after a speaker refinement, the guide's inputs and
// its skip action, and the snack bars.

#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/providers/speaker_refine_ui_controller.h"
#include "core/router/app_router.h"
#include "data/database_providers.h"
#include "features/lecture/presentation/lecture_snacks.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_file_actions.h"
#include "features/lecture/providers/lecture_summary_actions.h"
#include "features/lecture/providers/lecture_transcript_actions.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_task_providers.h"
#include "services/audio/playback_providers.h"
#include "services/export/export_service_provider.h"
#include "services/net/http_client.h"
#include "services/speech/speakers/speaker_labels.h"
#include "services/storage/app_data_dir.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/fake_http_server.h"
#include "support/fixed_data_root.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/loopback_ai_completion.h"
#include "support/recording_clipboard.h"
#include "support/recording_ports.h"
#include "support/recording_share_port.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A fixed base time keeps rows reproducible and independent of the clock: at(0) is second
// 1,700,000,000 and at(2) lies 120 seconds later.
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// Lets pending work of the event loop run (queued checks, flows between their waits) when a test asserts
// that something did not happen.
void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

// This is a free coroutine, so the gate pointer and the answer are copied into its own frame; a
// check lambda can return this task without being a coroutine whose captures must stay alive. The
// gate itself is not owned and must outlive the wait. With a null gate the task finishes without
// suspending.
QCoro::Task<bool> answerAfter(Gate* gate, bool answer) {
  // A null gate means "answer at once"; a real one parks the coroutine here until the test opens
  // it.
  if (gate != nullptr) co_await *gate;
  co_return answer;
}

// What the page asked of the lecture's action classes while they were watched. Watched, a call is only
// recorded; else it runs for real.
struct ActionLog {
  // Read again on every call and not just at construction, so one set of action objects serves
  // both modes: open() turns it on, openPage() turns it off.
  bool watching = false;
  // One text per recorded call, in call order, with the data the page passed in. Comparing the
  // whole list therefore checks the order, the arguments and that nothing extra was called.
  QStringList calls;
  // Holds the `ask` argument of each cloud transcription. It is kept apart from `calls`, so a
  // started transcription does not show up in the lists compared there.
  QList<bool> transcribeCalls;
};

// Each override forwards to the base class by its qualified name while the log is not watching; an
// unqualified call would be dispatched back to the override and never end.
class WatchedFileActions final : public LectureFileActions {
 public:
  // The log is shared with the fixture, which switches the mode and reads the calls while the
  // container owns this object.
  WatchedFileActions(rx::ProviderContainer& container, std::shared_ptr<ActionLog> log)
      : LectureFileActions(container), log_(std::move(log)) {}

  // The override is an ordinary function that returns a task and not a coroutine itself. C++ does
  // not allow `return` in a coroutine, so the finished task has to come from the separate done().
  QCoro::Task<void> exportTranscript(std::shared_ptr<ViewContext> context, qint64 id, bool srt,
                                     QPointer<QQuickItem> origin) override {
    if (!log_->watching) return LectureFileActions::exportTranscript(std::move(context), id, srt, std::move(origin));
    // Both transcript entries of the menu end in this one method; the text keeps the format apart,
    // so a mix-up of the `srt` flag shows in the log.
    log_->calls << (srt ? QStringLiteral("export srt") : QStringLiteral("export txt"));
    return done();
  }
  QCoro::Task<void> shareAudio(std::shared_ptr<ViewContext> context, qint64 id, QPointer<QQuickItem> origin) override {
    if (!log_->watching) return LectureFileActions::shareAudio(std::move(context), id, std::move(origin));
    log_->calls << QStringLiteral("share audio");
    return done();
  }
  // When watched, it answers false and drops `release` without calling it, so no player is stopped
  // and no file or row is touched.
  QCoro::Task<bool> deleteAudio(std::shared_ptr<ViewContext> context, qint64 id, ReleasePlayer release) override {
    if (!log_->watching) return LectureFileActions::deleteAudio(std::move(context), id, std::move(release));
    log_->calls << QStringLiteral("delete audio");
    return answerAfter(nullptr, false);
  }
  // The title shows which recording the page passed: "rename Thermodynamics" for a loaded lecture,
  // "rename -" when the page had none.
  QCoro::Task<void> rename(std::shared_ptr<ViewContext> context, std::optional<Recording> recording) override {
    if (!log_->watching) return LectureFileActions::rename(std::move(context), std::move(recording));
    log_->calls << (QStringLiteral("rename ") + (recording ? recording->title() : QStringLiteral("-")));
    return done();
  }
  // The watched call neither navigates nor deletes, so a test can choose "delete" and go on using
  // the same page and row.
  QCoro::Task<void> deleteLecture(std::shared_ptr<ViewContext> context, qint64 id, ReleasePlayer release) override {
    if (!log_->watching) return LectureFileActions::deleteLecture(std::move(context), id, std::move(release));
    log_->calls << QStringLiteral("delete lecture");
    return done();
  }

 private:
  // An empty coroutine that is finished when it returns, so a caller that awaits a recorded call
  // goes straight on.
  static QCoro::Task<void> done() { co_return; }
  std::shared_ptr<ActionLog> log_;
};

// The same switch as in the file actions, for the operations on the summary. The texts carry
// enough of the summary to tell which one the page handed over.
class WatchedSummaryActions final : public LectureSummaryActions {
 public:
  WatchedSummaryActions(rx::ProviderContainer& container, std::shared_ptr<ActionLog> log)
      : LectureSummaryActions(container), log_(std::move(log)) {}

  // The watched answer is an engaged optional with default-made Sources, so the page's generate()
  // goes on to generateSummary without a choice by the user. The call is not logged, so generate()
  // leaves a single entry.
  QCoro::Task<std::optional<Sources>> chooseSources(std::shared_ptr<ViewContext> context, qint64 id) override {
    if (!log_->watching) return LectureSummaryActions::chooseSources(std::move(context), id);
    return chosen();
  }
  // When watched, the number of segments is kept and the sources and the language are ignored: a
  // lecture with one segment logs "generate 1".
  QCoro::Task<void> generateSummary(std::shared_ptr<ViewContext> context, qint64 id, Sources sources,
                                    std::vector<TranscriptSegment> segments, AppLanguage language) override {
    if (!log_->watching) {
      return LectureSummaryActions::generateSummary(std::move(context), id, std::move(sources), std::move(segments),
                                                    std::move(language));
    }
    log_->calls << (QStringLiteral("generate ") + QString::number(segments.size()));
    return done();
  }
  // Logs "exam point " in the singular, while storeExamPoints logs "exam points " in the plural,
  // so the two operations stay distinguishable in one list.
  QCoro::Task<void> addExamPoint(std::shared_ptr<ViewContext> context, qint64 id,
                                 std::optional<LectureSummaryResult> summary) override {
    if (!log_->watching) return LectureSummaryActions::addExamPoint(std::move(context), id, std::move(summary));
    log_->calls << (QStringLiteral("exam point ") + (summary ? summary->overview() : QStringLiteral("-")));
    return done();
  }
  // The points are joined by commas, so a list of A1 and A2 would be logged as "exam points
  // A1,A2". This shows exactly which list would have been stored.
  QCoro::Task<void> storeExamPoints(qint64 id, LectureSummaryResult summary) override {
    if (!log_->watching) return LectureSummaryActions::storeExamPoints(id, std::move(summary));
    log_->calls << (QStringLiteral("exam points ") + summary.examPoints().join(QLatin1Char(',')));
    return done();
  }
  QCoro::Task<void> deleteSummary(qint64 id) override {
    if (!log_->watching) return LectureSummaryActions::deleteSummary(id);
    log_->calls << QStringLiteral("delete summary");
    return done();
  }
  // The overview stands for the summary here: the diagram must be made from the summary that the
  // page shows.
  QCoro::Task<void> generateDiagram(std::shared_ptr<ViewContext> context, qint64 id,
                                    LectureSummaryResult summary) override {
    if (!log_->watching) return LectureSummaryActions::generateDiagram(std::move(context), id, std::move(summary));
    log_->calls << (QStringLiteral("diagram ") + summary.overview());
    return done();
  }

 private:
  static QCoro::Task<void> done() { co_return; }
  // co_return wraps the Sources in the optional. It needs a coroutine of its own for the same
  // reason as done(): chooseSources uses plain `return`.
  static QCoro::Task<std::optional<Sources>> chosen() { co_return Sources{}; }
  std::shared_ptr<ActionLog> log_;
};

// Records whether the page wants the user asked first. The automatic start from the route and the
// button in the guide reach the same method and differ in this flag.
class WatchedTranscriptActions final : public LectureTranscriptActions {
 public:
  WatchedTranscriptActions(rx::ProviderContainer& container, std::shared_ptr<ActionLog> log)
      : LectureTranscriptActions(container), log_(std::move(log)) {}

  QCoro::Task<void> transcribeInCloud(std::shared_ptr<ViewContext> context, qint64 id, bool ask) override {
    if (!log_->watching) return LectureTranscriptActions::transcribeInCloud(std::move(context), id, ask);
    // True stands for a start from the guide, false for the automatic start from the route; the
    // tests below compare the list with exactly these values.
    log_->transcribeCalls.append(ask);
    return done();
  }

 private:
  static QCoro::Task<void> done() { co_return; }
  std::shared_ptr<ActionLog> log_;
};

// The fixture puts the real providers, database and repositories on a temporary data root and
// replaces the edges: preferences, secrets, navigation, snacks, dialogs, clipboard, sharing, audio
// player and language model. Tests insert rows first, then call open() for recorded operations or
// openPage() for real ones, and wait for the state they need.
class LectureDetailTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    // The server has to listen before its address is taken for the language model in the overrides
    // below. A failed ASSERT in SetUp also keeps the test body from running.
    ASSERT_TRUE(ai_.listen());
    database_ = openDatabase();
    root_ = awaitTask(AppDataDir::path());
    // Some tests write a file or a link straight into "recordings" without writeWav, which would
    // create the folder itself, so it has to exist from the start.
    ASSERT_TRUE(QDir().mkpath(QDir(root_).filePath(QStringLiteral("recordings"))));
    // Kept as a member as well as handed to the container, so tests can set a consent beforehand
    // and read a stored flag afterwards.
    preferences_ = std::make_shared<InMemoryPreferenceStore>();
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(preferences_),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        localePrefsOverride(LocalePrefs(QStringLiteral("en"), std::nullopt, QStringLiteral("de"))),
        dataRootProvider.overrideWithValue(std::shared_ptr<DataRoot>(std::make_shared<FixedDataRoot>(root_))),
        databaseProvider.overrideWithValue(database_),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}),
        clipboardProvider.overrideWithValue(std::static_pointer_cast<ClipboardPort>(clipboard_)),
        exportServiceProvider.overrideWithValue(std::make_shared<ExportService>(
            std::make_shared<TranscriptRepository>(database_), &SpeakerLabels::localized, share_)),
        audioPlaybackServiceProvider.overrideWithValue(playback_),
        aiCompletionProvider.overrideWithValue(
            std::shared_ptr<AiCompletion>(std::make_shared<LoopbackAiCompletion>(http_, ai_.url(QString())))),
        lectureFileActionsProvider.overrideWith([log = log_](rx::Ref& ref) {
          // The factory captures its own copy of the log pointer and takes the container from
          // `ref`, so it does not depend on the fixture object or on the moment the provider is
          // first read.
          return std::shared_ptr<LectureFileActions>(std::make_shared<WatchedFileActions>(ref.container(), log));
        }),
        lectureSummaryActionsProvider.overrideWith([log = log_](rx::Ref& ref) {
          return std::shared_ptr<LectureSummaryActions>(std::make_shared<WatchedSummaryActions>(ref.container(), log));
        }),
        lectureTranscriptActionsProvider.overrideWith([log = log_](rx::Ref& ref) {
          return std::shared_ptr<LectureTranscriptActions>(
              std::make_shared<WatchedTranscriptActions>(ref.container(), log));
        }),
    });
  }
  // The order matters: view models and subscriptions work on the container and must go before it,
  // and the container holds the database, so the base class cleans up last.
  void TearDown() override {
    page_.reset();
    viewModel_.reset();
    subscriptions_.clear();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // Inserts the row directly and returns its id. The default length of 60 seconds suits tests that
  // do not look at the duration; the merge tests pass their own so that it agrees or disagrees
  // with the file.
  qint64 addRecording(const QString& title, const QString& audioPath, qint64 durationSec = 60) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audioPath;
    options.durationSec = durationSec;
    const RecordingsCompanion row =
        RecordingsCompanion::insert(1, 1, title, QStringLiteral("audio"), at(0), std::move(options));
    return awaitTask(database_->recordings().insert(row));
  }
  // The id it returns is what the timeline operations take. Segments may be added in any order of
  // start time; the loading test relies on that.
  qint64 addSegment(qint64 recordingId, qint64 startMs, const QString& text) {
    const TranscriptSegmentsCompanion row = TranscriptSegmentsCompanion::insert(recordingId, startMs, text);
    return awaitTask(database_->transcriptSegments().insert(row));
  }
  void addBookmark(qint64 recordingId, qint64 timestampMs) {
    const BookmarksCompanion row = BookmarksCompanion::insert(recordingId, timestampMs, at(1));
    awaitTask(database_->bookmarks().insert(row));
  }
  // The sort order is passed explicitly, so parts can be inserted in a different order than the
  // one they are to be played in.
  void addPart(qint64 recordingId, qint64 sortOrder, const QString& path, qint64 durationMs) {
    const RecordingAudioPartsCompanion row = RecordingAudioPartsCompanion::insert(recordingId, sortOrder, path, durationMs);
    awaitTask(database_->recordingAudioParts().insert(row));
  }
  // The text goes into the row as it is, without being parsed, which lets tests store broken or
  // oversized JSON.
  void addSummary(qint64 recordingId, const QString& json) {
    const LectureSummariesCompanion row = LectureSummariesCompanion::insert(recordingId, json, at(2));
    awaitTask(database_->lectureSummaries().insert(row));
  }
  // Reads the row itself and not the loaded detail, to show that reading a summary did not rewrite
  // it. The row must exist, because the result is dereferenced unchecked.
  QString storedSummary(qint64 recordingId) {
    const LectureSummariesTable& summaries = database_->lectureSummaries();
    const SelectQuery query(summaries.recordingId.equals(recordingId));
    return awaitTask(summaries.getSingleOrNull(query))->summaryJson();
  }
  // Reads the database past the providers, so a test can tell a repaired row from a page that
  // merely shows another value. The row must exist.
  qint64 storedDuration(qint64 recordingId) {
    const RecordingsTable& recordings = database_->recordings();
    const SelectQuery query(recordings.id.equals(recordingId));
    return awaitTask(recordings.getSingleOrNull(query))->durationSec();
  }
  // Writes behind the page's back: callers fill in just the fields to change and then invalidate
  // lectureDetailProvider, since the tests treat that as the step that makes an open page load the
  // row again.
  void setStored(qint64 recordingId, RecordingsCompanion changes) {
    const RecordingsTable& recordings = database_->recordings();
    awaitTask(recordings.update(changes, recordings.id.equals(recordingId)));
  }
  // A WAV file of the application's format under the data root, `seconds` long.
  void writeWav(const QString& relative, int seconds) {
    const QString path = QDir(root_).filePath(relative);
    // An ASSERT in a helper leaves the helper and not the calling test, so a failure here is
    // reported while the test goes on without the file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // One second is 32,000 bytes of samples, so a two-second file holds 64,000. The merge tests
    // rely on this when they set a claimed duration against the real one. The cast makes the
    // product 64 bits wide.
    ASSERT_TRUE(writeBytes(path, wavBytes(pcmPattern(qint64(seconds) * 32000))));
  }

  // Loads through the provider without any view model, for checks of the data alone or of what was
  // stored after an operation.
  LectureDetail load(qint64 recordingId) { return awaitTask(container_->future(lectureDetailProvider(recordingId))); }

  // The page's view model on the recording, as the page creates it from the route's arguments, with its
  // operations watched.
  LectureDetailViewModel& open(qint64 recordingId, bool cloudTranscription = false,
                               LectureDetailViewModel::AudioCheck check = {}) {
    // Switched on before the view model exists, because loading alone can start an operation: the
    // automatic transcription of an "stt" route.
    log_->watching = true;
    // Assigning destroys the previous view model, so a reference from an earlier open() must not
    // be used after the next call. An empty `check` leaves the check of the real files in place.
    viewModel_ = std::make_unique<LectureDetailViewModel>(*container_, std::move(check));
    // Set before the recording id, so the wish is already known when the id starts the load.
    viewModel_->setAutoCloudTranscription(cloudTranscription);
    viewModel_->setRecordingId(recordingId);
    // Waits for the data alone. The audio check and the workflow flags arrive later, so tests that
    // need them wait for those separately. It is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return !viewModel_->loading(); }));
    return *viewModel_;
  }

  // The page's view model with its real operations.
  LectureDetailViewModel& openPage(qint64 recordingId) {
    // The log is shared by both kinds of page, so this also ends the recording for a view model
    // that open() created earlier.
    log_->watching = false;
    // Held apart from viewModel_, but likewise replaced on each call: a reference to the page
    // opened before ends here.
    page_ = std::make_unique<LectureDetailViewModel>(*container_);
    page_->setRecordingId(recordingId);
    EXPECT_TRUE(waitUntil([&] { return !page_->loading(); }));
    return *page_;
  }

  // Counts the loads of a future provider that start while it has data (reloads after an invalidation).
  template <typename P>
  std::shared_ptr<int> countReloads(const P& provider) {
    // The counter is shared, so the listener and the test each keep it alive; the subscription
    // lasts until TearDown clears the list.
    auto count = std::make_shared<int>(0);
    subscriptions_.push_back(container_->listen(provider, [count](const auto& value) {
      // A first load has no value yet and is not counted. One load followed by one invalidation
      // therefore gives 1. The count rises when the reload starts, so a test that needs its result
      // must also wait for the end of loading.
      if (value.isLoading() && value.hasValue()) ++*count;
    }));
    return count;
  }

  // Shared with the container's override, so rows written by a test are the ones the providers
  // read.
  std::shared_ptr<AppDatabase> database_;
  QString root_;
  std::shared_ptr<InMemoryPreferenceStore> preferences_;
  // These ports are made by their initialisers and thus exist before SetUp hands them to the
  // container. Tests read the recorded calls from them and put the answers to dialogs in.
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  // Keeps the listeners of countReloads registered; a dropped subscription would stop the
  // counting.
  std::vector<rx::Subscription> subscriptions_;
  std::shared_ptr<ActionLog> log_ = std::make_shared<ActionLog>();
  // The page with recorded operations, owned here so that a test can close it early with reset().
  std::unique_ptr<LectureDetailViewModel> viewModel_;
  // The page with real operations, used by the tests of files, dialogs and segments.
  std::unique_ptr<LectureDetailViewModel> page_;
  std::shared_ptr<RecordingSharePort> share_ = std::make_shared<RecordingSharePort>();
  std::shared_ptr<RecordingClipboard> clipboard_ = std::make_shared<RecordingClipboard>();

  // The snack of a file no file manager could show: its name and folder, and an action that copies the
  // folder's path, the one the text shows, and then says that it did.
  void expectSavedAtSnack(const SnackRequest& snack, const QString& path,
                          const std::optional<QString>& text = std::nullopt) {
    // The default text names the file and its folder; a caller whose message is worded differently
    // passes its own as `text`. In both cases the folder has to appear in the message.
    const QFileInfo file(path);
    EXPECT_EQ(snack.text, text.value_or(l10n::tr().savedInFolder(file.fileName(), file.absolutePath())));
    EXPECT_TRUE(snack.text.contains(file.absolutePath())) << qPrintable(snack.text);
    EXPECT_EQ(snack.actionLabel, l10n::tr().copyPath());
    // It has to be an ASSERT: calling an empty std::function throws, so the helper must stop here
    // if the action is missing.
    ASSERT_TRUE(snack.onAction);
    // Counted before the action runs, because the confirming snack may come later and earlier
    // snacks of the test are still in the list.
    const qsizetype before = snacks_->shown().size();
    snack.onAction();
    EXPECT_EQ(clipboard_->text_, file.absolutePath());
    ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; }));
    EXPECT_EQ(snacks_->texts().last(), l10n::tr().pathCopied());
  }
  // The language model's loopback server.
  FakeHttpServer ai_;
  // Passed to the loopback completion, so requests to the language model travel over real HTTP to
  // the local server ai_.
  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  // The fake player writes its plays, pauses, seeks and stops here. The log is shared, so tests
  // can read it although the player is owned by the playback service.
  std::shared_ptr<FakeAudioPlayerLog> playerLog_ = std::make_shared<FakeAudioPlayerLog>();
  std::shared_ptr<AudioPlaybackService> playback_ =
      std::make_shared<AudioPlaybackService>(std::make_unique<FakeAudioPlayer>(playerLog_));
  // The expected texts come from l10n::tr(), so the interface language is pinned to English. It is
  // independent of the "de" in the preferences, which the guide's test uses as the output
  // language.
  AppLocaleGuard english_{QStringLiteral("en")};
};

// ---- the summary card ----

TEST_F(LectureDetailTest, TheSummaryCardsInputsAndActions) {
  // Three lectures cover the condition for the card: one has a transcript and a summary, one a
  // summary alone, one a transcript alone. The card is expected for the first and not for the
  // other two.
  const qint64 id = addRecording(QStringLiteral("Thermodynamics"), QString());
  addSegment(id, 0, QStringLiteral("Heat flows"));
  addSummary(id, QStringLiteral(R"({"overview":"Heat","exam_points":["A1","A2"]})"));
  const qint64 withoutSegments = addRecording(QStringLiteral("Optics"), QString());
  addSummary(withoutSegments, QStringLiteral(R"({"overview":"Light"})"));
  const qint64 withoutSummary = addRecording(QStringLiteral("Waves"), QString());
  addSegment(withoutSummary, 0, QStringLiteral("Waves move"));

  for (const auto& [recording, shown] : {std::pair{withoutSegments, false}, std::pair{withoutSummary, false}}) {
    LectureDetailViewModel& page = open(recording);
    EXPECT_EQ(page.showSummaryCard(), shown) << recording;
  }
  // A missing summary reaches the interface as an invalid QVariant and not as an empty summary, so
  // a binding can tell the two apart.
  EXPECT_FALSE(open(withoutSummary).property("summary").isValid());

  LectureDetailViewModel& page = open(id);
  EXPECT_TRUE(page.showSummaryCard());
  // Read through the property system, the way a QML binding gets it. The stored type matters,
  // since the card needs a LectureSummaryResult and not a text or a map.
  const QVariant summary = page.property("summary");
  ASSERT_EQ(summary.metaType(), QMetaType::fromType<LectureSummaryResult>());
  EXPECT_EQ(summary.value<LectureSummaryResult>().examPoints(), (QStringList{"A1", "A2"}));

  page.removeSummary();
  LectureSummaryResult::Fields fields;
  // The list is the stored one without A1, as if the user had removed that point. The whole new
  // list is passed and not the difference.
  fields.examPoints = {QStringLiteral("A2")};
  page.replaceExamPoints(QVariant::fromValue(LectureSummaryResult(fields)));
  // A variant of another type must be ignored. If it were converted to an empty summary, a further
  // "exam points " entry would appear in the log and the stored points would be lost.
  page.replaceExamPoints(QVariant(QStringLiteral("not a summary")));
  settle();
  EXPECT_EQ(log_->calls, (QStringList{"delete summary", "exam points A2"}));
}

// ---- the data ----

TEST_F(LectureDetailTest, LoadsTheLecturesRowsInTheirOrder) {
  const qint64 id = addRecording(QStringLiteral("Thermodynamics"), QString());
  const qint64 other = addRecording(QStringLiteral("Optics"), QString());
  // The segments go in with start times 3000, 1000 and 2000, so the order of insertion and of the
  // row ids differs from the order in time. The rows of `other` would show up if the queries did
  // not filter by recording.
  addSegment(id, 3000, QStringLiteral("third"));
  addSegment(id, 1000, QStringLiteral("first"));
  addSegment(other, 0, QStringLiteral("elsewhere"));
  addSegment(id, 2000, QStringLiteral("second"));
  // The later bookmark is inserted first, for the same reason as with the segments.
  addBookmark(id, 5000);
  addBookmark(id, 100);
  addBookmark(other, 50);
  // Sort orders 2, 0, 1 are inserted, and the clips must come out as a, b, c. A wrong order would
  // play the parts of a lecture out of sequence.
  addPart(id, 2, QStringLiteral("uploads/c.wav"), 3000);
  addPart(id, 0, QStringLiteral("uploads/a.wav"), 1000);
  addPart(id, 1, QStringLiteral("uploads/b.wav"), 2000);
  addSummary(id, QStringLiteral(R"({"overview":"Heat flows","key_points":["Entropy rises"]})"));

  const LectureDetail detail = load(id);
  ASSERT_TRUE(detail.recording.has_value());
  EXPECT_EQ(detail.recording->title(), QStringLiteral("Thermodynamics"));
  QStringList texts;
  for (const TranscriptSegment& segment : detail.segments) texts << segment.originalText();
  EXPECT_EQ(texts, (QStringList{"first", "second", "third"}));
  ASSERT_EQ(detail.bookmarks.size(), 2U);
  EXPECT_EQ(detail.bookmarks[0].timestampMs(), 100);
  EXPECT_EQ(detail.bookmarks[1].timestampMs(), 5000);
  EXPECT_EQ(detail.playbackClips(), (QList<PlaybackClip>{{QStringLiteral("uploads/a.wav"), 1000},
                                                          {QStringLiteral("uploads/b.wav"), 2000},
                                                          {QStringLiteral("uploads/c.wav"), 3000}}));
  ASSERT_TRUE(detail.summary.has_value());
  EXPECT_EQ(detail.summary->overview(), QStringLiteral("Heat flows"));
  EXPECT_EQ(detail.summary->keyPoints(), QStringList{QStringLiteral("Entropy rises")});

  // No row has this id, as just two recordings were inserted. Loading gives an empty LectureDetail
  // and not an error, and the page treats that as "not found".
  const LectureDetail missing = load(other + 100);
  EXPECT_EQ(missing, LectureDetail());
}

TEST_F(LectureDetailTest, AnUnreadableSummaryRowIsNoSummaryAndStaysAsItIs) {
  // The rows cover JSON that is no object, JSON that is cut off, and objects that parse but hold a
  // field of the wrong type, such as a text where the key points should be a list. One such field
  // is enough to refuse the whole summary.
  const char* rows[] = {
      "[1,2]",
      "{\"overview\": \"cut off",
      "\"just a text\"",
      "{\"key_points\": \"not a list\", \"diagram\": {\"nodes\": [{\"title\": \"Heat\"}]}}",
      "{\"overview\": 5, \"diagram_image_b64\": \"iVBORw0KGgo=\"}",
  };
  for (const char* json : rows) {
    const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
    addSummary(id, QString::fromUtf8(json));
    const LectureDetail detail = load(id);
    EXPECT_FALSE(detail.summary.has_value()) << json;
    // Loading must leave the unreadable text in place: refusing a summary is a matter of display,
    // and the user's stored data is neither cleared nor rewritten by it.
    EXPECT_EQ(storedSummary(id), QString::fromUtf8(json));

    // No summary: no diagram, no diagram entry in the menu.
    LectureDetailViewModel& page = open(id);
    // The lecture itself is still found; a bad summary must not take the recording and its
    // transcript away from the user.
    EXPECT_TRUE(page.found()) << json;
    EXPECT_FALSE(page.hasDiagram()) << json;
    for (const lecture_detail::MenuItem& item : page.menuItems()) EXPECT_NE(item.value, QStringLiteral("diagram")) << json;
  }
}

TEST_F(LectureDetailTest, AnOversizedStoredSummaryIsReadCutAndStaysAsItIs) {
  // As an earlier version stored a model's reply: 50,000 keywords, 10,000 key points and an overview of
  // a million characters.
  nlohmann::ordered_json stored = nlohmann::ordered_json::object();
  // Each size lies far above the limits in LectureSummaryResult, so the overview and both lists
  // are cut at the same time.
  stored["overview"] = std::string(1'000'000, 'o');
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  for (int i = 0; i < 10'000; ++i) points.push_back("point " + std::to_string(i));
  stored["key_points"] = std::move(points);
  nlohmann::ordered_json keywords = nlohmann::ordered_json::array();
  for (int i = 0; i < 50'000; ++i) keywords.push_back("keyword " + std::to_string(i));
  stored["keywords"] = std::move(keywords);
  // The exact text is kept to compare the row with it twice later: after loading, and after the
  // page was opened.
  const QString json = QString::fromStdString(stored.dump());
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  addSummary(id, json);

  const LectureDetail detail = load(id);
  ASSERT_TRUE(detail.summary.has_value());
  EXPECT_EQ(detail.summary->overview(), QString(LectureSummaryResult::kMaxOverviewLength, QLatin1Char('o')));
  ASSERT_EQ(detail.summary->keyPoints().size(), LectureSummaryResult::kMaxListEntries);
  EXPECT_EQ(detail.summary->keyPoints().front(), QStringLiteral("point 0"));
  // The lists keep their first entries: "point 0" to "point 99" remain of 10,000, which makes 100
  // entries. Entries are dropped from the end and not sampled.
  EXPECT_EQ(detail.summary->keyPoints().back(), QStringLiteral("point 99"));
  ASSERT_EQ(detail.summary->keywords().size(), LectureSummaryResult::kMaxListEntries);
  EXPECT_EQ(detail.summary->keywords().back(), QStringLiteral("keyword 99"));
  // The cut happens while reading. The row keeps its full length, so nothing of the stored reply
  // is lost.
  EXPECT_EQ(storedSummary(id), json);

  // The page hands the cut summary to its card.
  LectureDetailViewModel& page = open(id);
  ASSERT_TRUE(page.found());
  const QVariant shown = page.property("summary");
  ASSERT_EQ(shown.metaType(), QMetaType::fromType<LectureSummaryResult>());
  EXPECT_EQ(shown.value<LectureSummaryResult>(), *detail.summary);
  EXPECT_EQ(storedSummary(id), json);
}

// ---- the page ----

TEST_F(LectureDetailTest, ARouteWhoseIdIsNotANumberFindsNoLecture) {
  // The path runs through the real router, so the test covers what the page gets as its argument
  // for "abc" and not just an invented id.
  const AppRouter router(QStringLiteral("/lectures/abc"));
  const QVariantMap arguments = router.pages().last().arguments;
  int checks = 0;
  log_->watching = true;
  // The counting check replaces the look at the files, so a check that starts without a recording
  // is noticed. This page is built by hand because open() takes a ready id.
  viewModel_ = std::make_unique<LectureDetailViewModel>(*container_, [&checks](QString, QStringList) {
    ++checks;
    return answerAfter(nullptr, true);
  });
  viewModel_->setRecordingId(arguments.value(QStringLiteral("recordingId")).toLongLong());
  ASSERT_TRUE(waitUntil([&] { return !viewModel_->loading(); }));

  // The page ends with -1, which belongs to no row, and without an error text: an unknown lecture
  // is a normal state and keeps the general title.
  EXPECT_EQ(viewModel_->recordingId(), -1);
  EXPECT_TRUE(viewModel_->errorText().isEmpty());
  EXPECT_FALSE(viewModel_->found());
  EXPECT_EQ(viewModel_->title(), l10n::tr().tabLectures());
  QStringList values;
  for (const lecture_detail::MenuItem& item : viewModel_->menuItems()) values << item.value;
  // Without a recording, the entries for the diagram and for the audio are missing; the four
  // others do not depend on loaded data.
  EXPECT_EQ(values, (QStringList{"rename", "txt", "srt", "delete"}));
  settle();
  EXPECT_EQ(checks, 0) << "nothing to check without a recording";
  EXPECT_FALSE(viewModel_->showWorkflow());

  // Its menu still acts: rename finds no recording, the others act on the id.
  for (const char* value : {"rename", "txt", "srt", "delete"}) viewModel_->chooseMenu(QString::fromLatin1(value));
  // The log can be read without waiting, since the menu reaches the action classes within the call
  // itself.
  EXPECT_EQ(log_->calls,
            (QStringList{"rename -", "export txt", "export srt", "delete lecture"}));
}

TEST_F(LectureDetailTest, TheMenuAndTheGuideRunTheirOperationsWithTheShownData) {
  const qint64 id = addRecording(QStringLiteral("Thermodynamics"), QStringLiteral("recordings/a.wav"));
  addSegment(id, 0, QStringLiteral("hello"));
  addSummary(id, QStringLiteral(R"({"overview":"Heat flows"})"));
  // No file exists at this path. The stubbed check answers that there is audio, so the operations
  // on it are not held back.
  LectureDetailViewModel& page = open(id, false, [](QString, QStringList) { return answerAfter(nullptr, true); });

  // A value that names no entry does nothing (no export either).
  for (const char* value : {"", "export", "TXT", "rename "}) page.chooseMenu(QString::fromLatin1(value));
  for (const char* value : {"rename", "diagram", "txt", "srt", "share_audio", "delete_audio", "delete"}) {
    page.chooseMenu(QString::fromLatin1(value));
  }
  // Runs chooseSources and then generateSummary; the first leaves no entry, so just "generate 1"
  // follows, with the count of the one stored segment.
  page.generate();
  page.addExamPoint();
  page.transcribe();
  EXPECT_EQ(log_->calls, (QStringList{"rename Thermodynamics", "diagram Heat flows", "export txt", "export srt",
                                     "share audio", "delete audio", "delete lecture", "generate 1",
                                     "exam point Heat flows"}));
  // The flag is true here and false for the route's automatic start. A user who presses the button
  // on a lecture with a transcript must not lose it without being asked.
  EXPECT_EQ(log_->transcribeCalls, QList<bool>{true}) << "the guide asks before overwriting segments";
}

TEST_F(LectureDetailTest, TheAudioCheckFindsRealFiles) {
  writeWav(QStringLiteral("recordings/lecture.wav"), 1);
  writeWav(QStringLiteral("uploads/p1.wav"), 1);
  // The file exists but has no bytes. It must count as no audio, so a check for mere existence
  // would fail the second case.
  ASSERT_TRUE(writeBytes(QDir(root_).filePath(QStringLiteral("recordings/empty.wav")), QByteArray()));
  // The cases mix a recording's own path with uploaded parts. A single existing part is enough,
  // even when an earlier one is missing: p0 is not on disk while p1 is.
  const struct {
    const char* name;
    const char* audioPath;
    QStringList parts;
    bool available;
  } cases[] = {
      {"the recording's file", "recordings/lecture.wav", {}, true},
      {"an empty file", "recordings/empty.wav", {}, false},
      {"a missing file", "recordings/gone.wav", {}, false},
      {"no path, no parts", "", {}, false},
      {"no path, one part of two exists", "", {"uploads/p0.wav", "uploads/p1.wav"}, true},
      {"a missing file, no part exists", "recordings/gone.wav", {"uploads/p0.wav"}, false},
  };
  for (const auto& c : cases) {
    const qint64 id = addRecording(QString::fromUtf8(c.name), QString::fromUtf8(c.audioPath));
    // The index serves as the sort order, so the page lists the parts in the same order as
    // `c.parts`, which the signature compared below depends on.
    for (qsizetype i = 0; i < c.parts.size(); ++i) addPart(id, i, c.parts[i], 1000);
    LectureDetailViewModel& page = open(id);
    // The check runs after loading, so its answer may still be missing when open() returns.
    ASSERT_TRUE(waitUntil([&] { return page.audioChecked(); })) << c.name;
    EXPECT_EQ(page.audioAvailable(), std::optional<bool>(c.available)) << c.name;
    // The signature is made of the path and the parts. It ties an answer of the check to the files
    // it was asked about.
    EXPECT_EQ(page.audioSignature(), lecture_detail::audioSignature(QString::fromUtf8(c.audioPath), c.parts)) << c.name;
  }
}

TEST_F(LectureDetailTest, AResultForAnOlderAudioSignatureIsDropped) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QStringLiteral("recordings/a.wav"));
  // The waiting check holds a pointer to this local gate, so the gate has to be opened before the
  // body ends.
  Gate slow;
  QStringList checked;
  LectureDetailViewModel& page = open(id, false, [&slow, &checked](QString path, QStringList) {
    checked << path;
    // The first file's check waits; the second answers at once that there is no audio.
    return path == QStringLiteral("recordings/a.wav") ? answerAfter(&slow, true) : answerAfter(nullptr, false);
  });
  // Makes sure the first check really waits at the gate before the path changes; otherwise the
  // test would pass without any overlap.
  ASSERT_TRUE(waitUntil([&] { return slow.waiting() == 1; }));
  EXPECT_FALSE(page.audioChecked());

  RecordingsCompanion moved;
  // A new path gives a new signature, so the reload starts a second check while the first is still
  // waiting.
  moved.audioPath = QStringLiteral("recordings/b.wav");
  setStored(id, moved);
  container_->invalidate(lectureDetailProvider(id));
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked(); }));
  EXPECT_EQ(page.audioAvailable(), std::optional<bool>(false));
  EXPECT_EQ(page.audioPath(), QStringLiteral("recordings/b.wav"));

  // Now the old check answers true. If the page took it, the audio would count as available
  // although b.wav has none, and the player would be offered for a missing file.
  slow.open();
  settle();
  EXPECT_EQ(page.audioAvailable(), std::optional<bool>(false)) << "the older check's answer came late";
  // Each path was checked exactly once: the late answer did not cause another check.
  EXPECT_EQ(checked, (QStringList{"recordings/a.wav", "recordings/b.wav"}));
}

TEST_F(LectureDetailTest, AnSttRouteTranscribesOnceAndOnlyWithAudio) {
  writeWav(QStringLiteral("recordings/lecture.wav"), 1);
  // The first lecture names a file that is not on disk; the second has both the file and a
  // segment, so it covers the transcription with audio and the missing question at once.
  const qint64 silent = addRecording(QStringLiteral("No audio"), QStringLiteral("recordings/gone.wav"));
  const qint64 id = addRecording(QStringLiteral("With audio"), QStringLiteral("recordings/lecture.wav"));
  addSegment(id, 0, QStringLiteral("already transcribed"));

  LectureDetailViewModel& withoutAudio = open(silent, true);
  ASSERT_TRUE(waitUntil([&] { return withoutAudio.audioChecked(); }));
  // A transcription might start shortly after the check has ended, so the test waits before it
  // says that none did.
  settle();
  EXPECT_TRUE(log_->transcribeCalls.isEmpty());
  EXPECT_FALSE(withoutAudio.cloudTranscriptionStarted());

  // The same lecture with audio but without the wish from the route. This shows that audio alone
  // starts nothing.
  LectureDetailViewModel& notAsked = open(id, false);
  ASSERT_TRUE(waitUntil([&] { return notAsked.audioChecked(); }));
  settle();
  EXPECT_TRUE(log_->transcribeCalls.isEmpty());

  // Subscribed before the page opens, but after earlier loads; the page below must not cause a
  // reload of its own for the count to be 1 later.
  const std::shared_ptr<int> reloads = countReloads(lectureDetailProvider(id));
  LectureDetailViewModel& page = open(id, true);
  ASSERT_TRUE(waitUntil([&] { return !log_->transcribeCalls.isEmpty(); }));
  EXPECT_EQ(log_->transcribeCalls, QList<bool>{false}) << "no overwrite question, although segments exist";
  EXPECT_TRUE(page.hasSegments());

  container_->invalidate(lectureDetailProvider(id));
  // Both conditions are needed: the count rises when the reload starts, and the state stops
  // loading when its data are there. A second transcription could start at that point.
  ASSERT_TRUE(waitUntil([&] { return *reloads == 1 && !page.detailState().isLoading(); }));
  settle();
  EXPECT_EQ(log_->transcribeCalls.size(), 1) << "a reload does not start it again";
}

// A row that still says "recording" (a stop could not complete it; the next start of the application
// finishes it from its file) is neither sent to the cloud nor summarised: not by the "stt" route, not by
// the guide, which does not show. Once the row is finished, the route's transcription starts.
TEST_F(LectureDetailTest, ARowStillRecordingIsNeitherSentToTheCloudNorSummarised) {
  writeWav(QStringLiteral("recordings/lecture.wav"), 1);
  // The file is complete on disk while the row says zero seconds, as it would after a recording
  // that was not closed properly.
  const qint64 id = addRecording(QStringLiteral("Left open"), QStringLiteral("recordings/lecture.wav"), 0);
  addSegment(id, 0, QStringLiteral("hello"));
  RecordingsCompanion leftOpen;
  leftOpen.status = QStringLiteral("recording");
  setStored(id, leftOpen);

  LectureDetailViewModel& page = open(id, true);
  // With the audio check and the workflow flags both in, the row's status is the remaining reason
  // why nothing starts. Asserting earlier could pass merely because data were missing.
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked() && page.workflowFlags().has_value(); }));
  EXPECT_TRUE(page.audioAvailableNow());
  EXPECT_FALSE(page.showWorkflow());
  // Called directly although the guide is hidden: the status must be tested in the operations too
  // and not just in what is shown.
  page.transcribe();
  page.generate();
  settle();
  EXPECT_TRUE(log_->transcribeCalls.isEmpty());
  // The start must not be marked as done while it is held back; otherwise the route's single
  // transcription would be used up before the row is finished.
  EXPECT_FALSE(page.cloudTranscriptionStarted());
  EXPECT_TRUE(log_->calls.isEmpty()) << log_->calls.join(',').toStdString();

  // Completes the row in the database as a restarted application would, while the same page stays
  // open.
  RecordingsCompanion finished;
  finished.status = QStringLiteral("completed");
  finished.durationSec = 1;
  setStored(id, finished);
  container_->invalidate(lectureDetailProvider(id));
  ASSERT_TRUE(waitUntil([&] { return !log_->transcribeCalls.isEmpty(); }));
  // The route's wish was still pending and is met on this reload, again without a question. The
  // earlier transcribe() left nothing behind, or a second entry would appear.
  EXPECT_EQ(log_->transcribeCalls, QList<bool>{false});
  EXPECT_TRUE(page.showWorkflow());
}

TEST_F(LectureDetailTest, AnIncompleteMergeIsRepairedOncePerOpening) {
  // One second of audio under a lecture that claims a minute: the repair sets the duration to 1 s.
  writeWav(QStringLiteral("recordings/merged_100.wav"), 1);
  // The row claims 60 seconds and the file holds 32,000 bytes of samples, which is one second.
  // This contradiction is what the repair acts on.
  const qint64 id = addRecording(QStringLiteral("Merged"), QStringLiteral("recordings/merged_100.wav"), 60);
  const qint64 course = awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
  awaitTask(database_->lectureCourses().insert(LectureCoursesCompanion::insert(id, course)));
  // The course's list is loaded before the counters subscribe, because countReloads counts a load
  // only when a value already exists.
  awaitTask(container_->future(courseLecturesProvider(course)));
  const std::shared_ptr<int> lectureReloads = countReloads(lectureDetailProvider(id));
  const std::shared_ptr<int> courseReloads = countReloads(courseLecturesProvider(course));

  LectureDetailViewModel& page = open(id);
  // Waits for the reload and for its new value, since the count rises before the repaired duration
  // reaches the page.
  ASSERT_TRUE(waitUntil([&] { return *lectureReloads == 1 && page.shownDetail()->recording->durationSec() == 1; }));
  EXPECT_TRUE(page.mergeRepairTried());
  // A course's list shows its lectures too, so it has to be loaded again after the repair changed
  // the row, and just once.
  EXPECT_EQ(*courseReloads, 1);
  EXPECT_EQ(storedDuration(id), 1);
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked(); })) << "the audio is checked again";
  EXPECT_EQ(page.audioAvailable(), std::optional<bool>(true));

  // A later reload of the same page does not repair again.
  RecordingsCompanion claimed;
  // Brings the contradiction back. A page that repaired on each load would set the row to 1 again,
  // and each repair would cause the next reload.
  claimed.durationSec = 60;
  setStored(id, claimed);
  container_->invalidate(lectureDetailProvider(id));
  ASSERT_TRUE(waitUntil([&] { return page.shownDetail()->recording->durationSec() == 60; }));
  settle();
  // The stored value stays at 60, so no second repair ran. The two reloads counted next are the
  // one after the repair and the one this test asked for.
  EXPECT_EQ(storedDuration(id), 60);
  EXPECT_EQ(*lectureReloads, 2);

  // Opening the page again starts over.
  open(id);
  // The mark that a repair was tried belongs to the view model and not to the stored row, so a new
  // page tries once more and finds the false claim.
  ASSERT_TRUE(waitUntil([&] { return storedDuration(id) == 1; }));
}

TEST_F(LectureDetailTest, ARepairThatEndsAfterThePageClosedStillReloadsTheLists) {
  writeWav(QStringLiteral("recordings/merged_300.wav"), 1);
  const qint64 id = addRecording(QStringLiteral("Merged"), QStringLiteral("recordings/merged_300.wav"), 60);
  const qint64 course = awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
  awaitTask(database_->lectureCourses().insert(LectureCoursesCompanion::insert(id, course)));
  awaitTask(container_->future(courseLecturesProvider(course)));
  const std::shared_ptr<int> courseReloads = countReloads(courseLecturesProvider(course));

  // The page closes as soon as its data are there, while the repair is still reading the audio file.
  open(id);
  // The attempt is marked at its start and not at its end, so it is already true here and a reload
  // in between cannot start a second repair.
  EXPECT_TRUE(viewModel_->mergeRepairTried());
  // Destroys the view model while its repair is under way. What follows must not touch the page
  // any more, yet the row is repaired and the lists are refreshed all the same.
  viewModel_.reset();
  ASSERT_TRUE(waitUntil([&] { return *courseReloads == 1; }));
  EXPECT_EQ(storedDuration(id), 1);
  // A page that is gone must not report anything to the user, who may be on another screen by now.
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

TEST_F(LectureDetailTest, AMergeThatNeedsNoRepairReloadsNothing) {
  writeWav(QStringLiteral("recordings/merged_200.wav"), 2);
  // The claim matches the file: two seconds are 64,000 bytes. The attempt is still marked as made,
  // but it changes nothing and so must not cause a reload.
  const qint64 id = addRecording(QStringLiteral("Merged"), QStringLiteral("recordings/merged_200.wav"), 2);
  const std::shared_ptr<int> reloads = countReloads(lectureDetailProvider(id));
  LectureDetailViewModel& page = open(id);
  EXPECT_TRUE(page.mergeRepairTried());
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked(); }));
  // Gives a needless reload the time to show up before the count is compared with zero.
  settle();
  EXPECT_EQ(*reloads, 0);
  EXPECT_EQ(storedDuration(id), 2);
  EXPECT_EQ(page.audioAvailable(), std::optional<bool>(true));
}

TEST_F(LectureDetailTest, TheEndOfASpeakerRefinementReloadsOnce) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  const qint64 other = addRecording(QStringLiteral("Other"), QString());
  const std::shared_ptr<int> reloads = countReloads(lectureDetailProvider(id));
  LectureDetailViewModel& page = open(id);
  const std::shared_ptr<SpeakerRefineUiController> refine = container_->read(speakerRefineUiProvider.notifier);
  // Counts the signals, so the test sees that the page announces the change to its bindings and
  // does not just answer correctly when asked.
  int refiningSignals = 0;
  QObject::connect(&page, &LectureDetailViewModel::refiningChanged, [&] { ++refiningSignals; });

  refine->mark(id, SpeakerRefinePhase::started);
  // The state is visible straight after mark(), without waiting: the page follows the controller
  // through a listener.
  EXPECT_TRUE(page.refiningSpeakers());
  EXPECT_EQ(refiningSignals, 1);
  // A refinement of another lecture goes through the same controller. Its start and end must not
  // reload this page.
  refine->mark(other, SpeakerRefinePhase::started);
  refine->mark(other, SpeakerRefinePhase::succeeded);
  EXPECT_EQ(*reloads, 0);

  // Success on the running refinement is what calls for a reload, since the speakers in the stored
  // segments may have changed.
  refine->mark(id, SpeakerRefinePhase::succeeded);
  EXPECT_FALSE(page.refiningSpeakers());
  ASSERT_TRUE(waitUntil([&] { return *reloads == 1 && !page.detailState().isLoading(); }));
  // The lecture is no longer marked as running, so this failure is no change from running to
  // ended. Without the comparison with the former state it would reload a second time.
  refine->mark(id, SpeakerRefinePhase::failed);
  settle();
  EXPECT_EQ(*reloads, 1) << "a failure of a refinement that was not running reloads nothing";
}

TEST_F(LectureDetailTest, AReloadKeepsTheShownContent) {
  const qint64 id = addRecording(QStringLiteral("Thermodynamics"), QString());
  addSegment(id, 0, QStringLiteral("hello"));
  LectureDetailViewModel& page = open(id);
  QStringList seen;
  // Takes a snapshot at each signal: loading, found, title and number of segments. It shows what a
  // binding would see in between and not just the final state.
  QObject::connect(&page, &LectureDetailViewModel::detailChanged, [&] {
    seen << QStringLiteral("%1 %2 %3 %4")
                .arg(page.loading())
                .arg(page.found())
                .arg(page.title())
                .arg(page.property("segments").toList().size());
  });
  addSegment(id, 1000, QStringLiteral("world"));
  container_->invalidate(lectureDetailProvider(id));
  ASSERT_TRUE(waitUntil([&] { return page.property("segments").toList().size() == 2; }));
  // The first signal is the start of the reload: still "0" for loading and "1" for found, with the
  // one old segment. The second brings both segments. An empty page or a spinner in between would
  // appear as another line.
  EXPECT_EQ(seen, (QStringList{"0 1 Thermodynamics 1", "0 1 Thermodynamics 2"}));
}

TEST_F(LectureDetailTest, TheGuideFollowsFlagsLanguageAndRunningWork) {
  writeWav(QStringLiteral("recordings/lecture.wav"), 1);
  const qint64 id = addRecording(QStringLiteral("Lecture"), QStringLiteral("recordings/lecture.wav"));
  LectureDetailViewModel& page = open(id);
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked() && page.workflowFlags().has_value(); }));
  EXPECT_TRUE(page.showWorkflow());
  // The application's language is "en" and the preference for AI output is "de"; the guide has to
  // start from the second.
  EXPECT_EQ(page.outputLanguageTag(), QStringLiteral("de")) << "the AI-output preference";
  EXPECT_TRUE(page.busyStep().isEmpty());

  // The choice takes effect on the page at once and replaces the preference as the value shown.
  page.chooseOutputLanguage(QStringLiteral("ja"));
  EXPECT_EQ(page.outputLanguageTag(), QStringLiteral("ja"));
  // The busy flag of the cloud transcription lives in a provider and not in the page, so the page
  // has to follow it from there.
  container_->read(cloudSttBusyProvider.notifier)->set(true);
  EXPECT_EQ(page.busyStep(), QStringLiteral("whisper"));
  EXPECT_EQ(page.busyLabel(), l10n::tr().chatgptTranscribing());
  // Cleared before the summary is marked as running, so the busy step read next can come from one
  // source only.
  container_->read(cloudSttBusyProvider.notifier)->set(false);
  page.setGeneratingSummary(true);
  EXPECT_EQ(page.busyStep(), QStringLiteral("generate"));
  EXPECT_EQ(page.busyLabel(), l10n::tr().analyzingRecording());

  // Skipping the cloud step stores the flag and reloads the guide's flags.
  page.skipCloudTranscription();
  ASSERT_TRUE(waitUntil([&] { return page.whisperSkipped(); }));
  // The key contains the recording's id, so skipping the step for one lecture leaves the guide of
  // the others as it is.
  EXPECT_EQ(preferences_->getBool(LectureWorkflowStore::skippedKey(id)), std::optional<bool>(true));
  // Skipped and done are separate states; the guide must not claim a transcription that never ran.
  EXPECT_FALSE(page.whisperDone());
}

TEST_F(LectureDetailTest, SnackBarsAndBack) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  LectureDetailViewModel& page = open(id);
  page.showSnack(QStringLiteral("Saved"));
  // Goes through the page's context, the same way the action classes report, so it also shows that
  // the context leads to this page's ports.
  lecture_snacks::showKeyMissing(page.context(), QStringLiteral("No API key"));
  ASSERT_EQ(snacks_->shown().size(), 2);
  const SnackRequest& plain = snacks_->shown()[0];
  EXPECT_EQ(plain.text, QStringLiteral("Saved"));
  EXPECT_EQ(plain.duration, SnackDuration::standard);
  EXPECT_TRUE(plain.actionLabel.isEmpty());
  const SnackRequest& keyMissing = snacks_->shown()[1];
  EXPECT_EQ(keyMissing.text, QStringLiteral("No API key"));
  EXPECT_EQ(keyMissing.duration, SnackDuration::standard);
  // The target of the snack is kept as data next to its action, and the navigation log at the end
  // shows that the action goes to the same route.
  EXPECT_EQ(keyMissing.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(keyMissing.actionLabel, l10n::tr().goToSettings());
  ASSERT_TRUE(keyMissing.onAction);
  keyMissing.onAction();
  page.back();
  // One list for both calls: the settings are pushed first and back() pops afterwards, without
  // further navigation.
  EXPECT_EQ(nav_->calls(), (QStringList{"push /me/ai-settings", "pop"}));
}

// ---- the file actions ----

TEST_F(LectureDetailTest, AnExportIsWrittenAndHandedOverOrItsPlaceIsShown) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  addSegment(id, 0, QStringLiteral("Hello"));
  // `placeShown` says whether a snack with the file's place is expected, which depends on the
  // share port's answer alone.
  struct Case {
    const char* menu;
    ShareResult answer;
    const char* file;
    bool placeShown;
  };
  // A dismissed share sheet counts like a success, as the user has seen the file and decided. Just
  // an unavailable sheet leaves them without a way to the file, so the message then has to name
  // its place.
  const Case cases[] = {{"txt", ShareResult::success, "recording_%1.txt", false},
                        {"srt", ShareResult::dismissed, "recording_%1.srt", false},
                        {"srt", ShareResult::unavailable, "recording_%1.srt", true}};
  LectureDetailViewModel& page = openPage(id);
  for (const Case& c : cases) {
    share_->calls.clear();
    share_->answer = c.answer;
    const qsizetype before = snacks_->shown().size();
    page.chooseMenu(QString::fromLatin1(c.menu));
    ASSERT_TRUE(waitUntil([&] { return share_->calls.size() == 1; })) << c.menu;
    // The file is named after the recording's id and not its title: for id 7 this gives
    // "exports/recording_7.txt". Titles may contain characters that file names do not allow.
    const QString expected = QDir(root_).filePath(QStringLiteral("exports/") + QString::fromLatin1(c.file).arg(id));
    EXPECT_EQ(share_->calls[0].paths, QStringList{expected}) << c.menu;
    EXPECT_TRUE(QFile::exists(expected));
    // A snack would come after the share call, so the comparison waits for it even when none is
    // expected.
    settle();
    ASSERT_EQ(snacks_->shown().size(), before + (c.placeShown ? 1 : 0)) << c.menu;
    if (c.placeShown) expectSavedAtSnack(snacks_->shown().last(), expected);
  }

  // A file where the exports folder should be: the export fails with the reason.
  ASSERT_TRUE(QDir(QDir(root_).filePath(QStringLiteral("exports"))).removeRecursively());
  ASSERT_TRUE(writeBytes(QDir(root_).filePath(QStringLiteral("exports")), QByteArray("x")));
  share_->calls.clear();
  const qsizetype before = snacks_->shown().size();
  page.chooseMenu(QStringLiteral("txt"));
  ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; }));
  // Formatting the message with an empty reason gives its fixed beginning. The reason itself comes
  // from the system and differs between platforms, so it is not compared.
  EXPECT_TRUE(snacks_->texts().last().startsWith(l10n::tr().exportFailed(QString()))) << qPrintable(snacks_->texts().last());
  EXPECT_TRUE(share_->calls.isEmpty());
}

// A lecture without a transcript: both exports say that the class has no transcript (nothing to export
// yet), write no file and hand nothing over.
TEST_F(LectureDetailTest, AnExportOfALectureWithoutATranscriptSaysItHasNoneAndWritesNothing) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  LectureDetailViewModel& page = openPage(id);
  for (const char* menu : {"txt", "srt"}) {
    SCOPED_TRACE(menu);
    const qsizetype before = snacks_->shown().size();
    page.chooseMenu(QString::fromLatin1(menu));
    // The answer comes as exactly one snack for each format, counted from before the choice,
    // because the second round follows on the first.
    ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; }));
    EXPECT_EQ(snacks_->texts().last(), l10n::tr().lectureNoTranscript());
    EXPECT_FALSE(snacks_->shown().last().onAction) << "no path to copy";
    EXPECT_TRUE(share_->calls.isEmpty());
    // Even an empty file would be misleading in the exports folder, so the test looks for the path
    // this format would have had.
    EXPECT_FALSE(QFile::exists(QDir(root_).filePath(QStringLiteral("exports/recording_%1.%2").arg(id).arg(QLatin1String(menu)))));
  }
}

TEST_F(LectureDetailTest, SharingTheAudioChecksThePathAndTheFileAndReportsAMissingShareSheet) {
  writeWav(QStringLiteral("recordings/rec_1.wav"), 1);
  const AppLocalizations& t = l10n::tr();
  // `snack` has three states: no value means no snack, an empty text stands for the message that
  // names the copy's folder, and other texts are compared as they are.
  struct Case {
    QString audioPath;
    ShareResult answer;
    std::optional<QString> snack;  // none: no snack
    bool shared;
  };
  // Unavailable: the snack says where the copy lies (checked below).
  const Case cases[] = {{QString(), ShareResult::success, t.noAudioToShare(), false},
                        {QStringLiteral("recordings/gone.wav"), ShareResult::success, t.audioToShareNotFound(), false},
                        // Without a share sheet the message names the folder of the shared copy.
                        {QStringLiteral("recordings/rec_1.wav"), ShareResult::unavailable, QString(), true},
                        {QStringLiteral("recordings/rec_1.wav"), ShareResult::success, std::nullopt, true}};
  for (const Case& c : cases) {
    const qint64 id = addRecording(QStringLiteral("Lecture"), c.audioPath);
    // Each round opens its own page on a new recording, so nothing the share left behind in one
    // case affects the next.
    LectureDetailViewModel& page = openPage(id);
    share_->calls.clear();
    share_->answer = c.answer;
    // The log runs through all rounds, so the pause is measured against the count at the start of
    // this one.
    const int pauses = playerLog_->pauses;
    const qsizetype before = snacks_->shown().size();
    page.chooseMenu(QStringLiteral("share_audio"));
    // The copy is named after the recording and not after the source file: rec_1.wav is shared as
    // recording_<id>.wav.
    const QString copy = QDir(root_).filePath(QStringLiteral("exports/recording_%1.wav").arg(id));
    if (c.snack) {
      ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; })) << qPrintable(c.audioPath);
      if (c.snack->isEmpty()) {
        // This message shows the folder with the platform's own separators, so the expected text
        // is built the same way.
        expectSavedAtSnack(snacks_->shown().last(), copy,
                           t.cannotOpenShare(QDir::toNativeSeparators(QFileInfo(copy).absolutePath())));
      } else {
        EXPECT_EQ(snacks_->texts().last(), *c.snack);
      }
    } else {
      // No snack can be waited for here, so the share call marks the end; the pause after it would
      // reveal a late message.
      ASSERT_TRUE(waitUntil([&] { return share_->calls.size() == 1; })) << qPrintable(c.audioPath);
      settle();
      EXPECT_EQ(snacks_->shown().size(), before);
    }
    ASSERT_EQ(share_->calls.size(), c.shared ? 1 : 0) << qPrintable(c.audioPath);
    if (c.shared) {
      // The copy in "exports" is handed over and not the original, so a receiving application does
      // not get the path of the lecture's own file.
      EXPECT_EQ(share_->calls[0].paths, QStringList{copy});
      EXPECT_EQ(playerLog_->pauses, pauses + 1) << "the playback pauses before the share";
    }
  }
}

TEST_F(LectureDetailTest, DeletingTheAudioReleasesThePlayerFirstAndClearsThePath) {
  writeWav(QStringLiteral("recordings/rec_5.wav"), 1);
  const QString file = QDir(root_).filePath(QStringLiteral("recordings/rec_5.wav"));
  const qint64 id = addRecording(QStringLiteral("Lecture"), QStringLiteral("recordings/rec_5.wav"));
  LectureDetailViewModel& page = openPage(id);
  ASSERT_TRUE(waitUntil([&] { return page.audioAvailableNow(); }));
  // A real player bar is used, because the point is the order between its release of the file and
  // the deletion.
  LecturePlayerBarController bar(*container_);
  bar.setAudioPath(QStringLiteral("recordings/rec_5.wav"));
  bar.shown();
  ASSERT_TRUE(waitUntil([&] { return bar.loaded(); }));
  // Tells the page which bar to release. Without it the page could delete the file while the
  // player still has it open, which fails on Windows.
  page.setPlayerKey(&bar);
  // Shared with the player's log: the bar's destructor stops the player again after this body's locals
  // are gone.
  const auto fileAtStop = std::make_shared<QList<bool>>();
  // Notes at each stop whether the file still exists, which turns the order of stopping and
  // deleting into a value that can be compared.
  playerLog_->onStop = [fileAtStop, file] { fileAtStop->append(QFile::exists(file)); };

  // Cancelled: nothing happens.
  dialogs_->answerNext(false);
  page.chooseMenu(QStringLiteral("delete_audio"));
  ASSERT_TRUE(waitUntil([&] { return dialogs_->shown().size() == 1; }));
  settle();
  EXPECT_TRUE(QFile::exists(file));
  // A refused question must not stop the playback either, so the release has to come after the
  // answer.
  EXPECT_TRUE(fileAtStop->isEmpty());
  EXPECT_EQ(dialogs_->shown()[0].title, l10n::tr().deleteAudioConfirm());
  EXPECT_EQ(dialogs_->shown()[0].confirmLabel, l10n::tr().deleteAudio());

  dialogs_->answerNext(true);
  page.chooseMenu(QStringLiteral("delete_audio"));
  ASSERT_TRUE(waitUntil([&] { return snacks_->texts().contains(l10n::tr().audioDeleted()); }));
  // The list holds exactly one true: the player stopped once, and at that moment the file was
  // still there. A false would mean that the file was deleted first.
  EXPECT_EQ(*fileAtStop, QList<bool>{true}) << "the player lets go before the file is deleted";
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(bar.loaded());
  // Read through the provider, so both the stored row and the reload after it are covered.
  EXPECT_EQ(load(id).recording->audioPath(), QString());
  ASSERT_TRUE(waitUntil([&] { return page.audioPath().isEmpty(); })) << "the page reloads";
  EXPECT_FALSE(page.audioAvailableNow());

  // A file that is already gone: the path is cleared all the same.
  const qint64 gone = addRecording(QStringLiteral("Gone"), QStringLiteral("recordings/rec_6.wav"));
  openPage(gone);
  dialogs_->answerNext(true);
  const qsizetype before = snacks_->shown().size();
  // The page is reached through the member, since openPage() has replaced the one the earlier
  // reference named.
  page_->chooseMenu(QStringLiteral("delete_audio"));
  ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; }));
  EXPECT_EQ(snacks_->texts().last(), l10n::tr().audioDeleted());
  EXPECT_EQ(load(gone).recording->audioPath(), QString());
}

TEST_F(LectureDetailTest, RenamingWritesANewTitleOnlyAndReloadsTheLists) {
  const qint64 id = addRecording(QStringLiteral("Week 1"), QString());
  const qint64 course = awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
  awaitTask(database_->lectureCourses().insert(LectureCoursesCompanion::insert(id, course)));
  // Loads the list first, so that the counter below sees the later load as a reload.
  awaitTask(container_->future(courseLecturesProvider(course)));
  const std::shared_ptr<int> courseReloads = countReloads(courseLecturesProvider(course));
  LectureDetailViewModel& page = openPage(id);

  // Cancelled, or the same title: nothing written, nothing said.
  for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("Week 1")}) {
    const qsizetype shown = dialogs_->textsShown().size();
    dialogs_->answerNextText(answer);
    page.chooseMenu(QStringLiteral("rename"));
    // The dialog's appearance marks the end of what can be waited for; the pause that follows
    // covers a wrong write or message.
    ASSERT_TRUE(waitUntil([&] { return dialogs_->textsShown().size() == shown + 1; }));
    settle();
    EXPECT_TRUE(snacks_->shown().isEmpty());
    EXPECT_EQ(*courseReloads, 0);
  }
  EXPECT_EQ(dialogs_->textsShown()[0].initialText, QStringLiteral("Week 1"));

  dialogs_->answerNextText(QStringLiteral("Week 1: heat"));
  page.chooseMenu(QStringLiteral("rename"));
  ASSERT_TRUE(waitUntil([&] { return !snacks_->shown().isEmpty(); }));
  // The list has one entry in all, so the two rounds before left no message behind.
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().renamed()});
  EXPECT_EQ(load(id).recording->title(), QStringLiteral("Week 1: heat"));
  ASSERT_TRUE(waitUntil([&] { return page.title() == QStringLiteral("Week 1: heat"); }));
  EXPECT_EQ(*courseReloads, 1);
}

TEST_F(LectureDetailTest, DeletingTheLectureRemovesRowsAndItsOwnFileReloadsItsCourseAndLeaves) {
  writeWav(QStringLiteral("recordings/rec_9.wav"), 1);
  const QString file = QDir(root_).filePath(QStringLiteral("recordings/rec_9.wav"));
  const qint64 id = addRecording(QStringLiteral("Lecture"), QStringLiteral("recordings/rec_9.wav"));
  addSegment(id, 0, QStringLiteral("Hello"));
  const qint64 course = awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Physics"), at(0))));
  awaitTask(database_->lectureCourses().insert(LectureCoursesCompanion::insert(id, course)));
  // The lecture is in the course before the deletion. Otherwise the empty list at the end would
  // prove nothing, and the load is also needed for the counter.
  ASSERT_EQ(awaitTask(container_->future(courseLecturesProvider(course))).size(), 1U);
  const std::shared_ptr<int> courseReloads = countReloads(courseLecturesProvider(course));
  LectureDetailViewModel& page = openPage(id);
  ASSERT_TRUE(waitUntil([&] { return page.audioAvailableNow(); }));
  LecturePlayerBarController bar(*container_);
  bar.setAudioPath(QStringLiteral("recordings/rec_9.wav"));
  bar.shown();
  ASSERT_TRUE(waitUntil([&] { return bar.loaded(); }));
  page.setPlayerKey(&bar);
  // Shared with the player's log: the bar's destructor stops the player again after this body's locals
  // are gone.
  const auto fileAtStop = std::make_shared<QList<bool>>();
  // The same observation as for the audio alone: the deletion of the lecture has to release the
  // player before it removes the file.
  playerLog_->onStop = [fileAtStop, file] { fileAtStop->append(QFile::exists(file)); };

  dialogs_->answerNext(true);
  page.chooseMenu(QStringLiteral("delete"));
  // Leaving the page comes after the deletion, so once the pop is recorded the rows and the file
  // can be checked without another wait.
  ASSERT_TRUE(waitUntil([&] { return nav_->calls().contains(QStringLiteral("pop")); }));
  EXPECT_EQ(dialogs_->shown()[0].title, l10n::tr().deleteLectureConfirm());
  EXPECT_EQ(dialogs_->shown()[0].confirmLabel, l10n::tr().deleteLabel());
  EXPECT_EQ(*fileAtStop, QList<bool>{true}) << "the player lets go before the file is deleted";
  // This file lies in "recordings" under the data root and belongs to the lecture, so it goes with
  // it. The next test covers the paths for which this does not hold.
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(awaitTask(RecordingRepository(database_).getRecordingById(id)).has_value());
  // The segments are looked up by the old id, because rows left behind would be unreachable for
  // the user.
  EXPECT_TRUE(awaitTask(TranscriptRepository(database_).getSegmentsByRecording(id)).empty());
  ASSERT_TRUE(waitUntil([&] { return *courseReloads == 1; })) << "the course's list is reloaded";
  EXPECT_TRUE(awaitTask(container_->future(courseLecturesProvider(course))).empty());
}

TEST_F(LectureDetailTest, DeletingTheLectureLeavesFilesOutsideTheAudioFoldersOnDisk) {
  // A folder beside the data root, which removes itself and its contents at the end of the test.
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString foreign = QDir(outside.path()).filePath(QStringLiteral("talk.wav"));
  ASSERT_TRUE(writeBytes(foreign, wavBytes(pcmPattern(32000))));
  // A stored absolute path elsewhere, a link inside "recordings" that points there, and a path that
  // climbs out of "uploads".
  const QString link = QDir(root_).filePath(QStringLiteral("recordings/rec_link.wav"));
  // The link lies in an allowed folder but leads outside, so judging by the path alone would
  // accept it.
  ASSERT_TRUE(QFile::link(foreign, link));
  // This file is inside the data root but in neither audio folder, so being under the root is not
  // enough to be deleted.
  ASSERT_TRUE(writeBytes(QDir(root_).filePath(QStringLiteral("notes.wav")), QByteArray("x")));
  // The third path starts with "uploads/" yet resolves to "notes.wav" in the root. A comparison of
  // the beginning alone, without resolving "..", would take it for an upload.
  const QString stored[] = {foreign, QStringLiteral("recordings/rec_link.wav"), QStringLiteral("uploads/../notes.wav")};
  for (const QString& path : stored) {
    const qint64 id = addRecording(QStringLiteral("Lecture"), path);
    openPage(id);
    dialogs_->answerNext(true);
    // The navigation log grows over the rounds, so each one waits for its own pop.
    const qsizetype pops = nav_->calls().size();
    page_->chooseMenu(QStringLiteral("delete"));
    ASSERT_TRUE(waitUntil([&] { return nav_->calls().size() == pops + 1; })) << qPrintable(path);
    // The row goes in any case; a file that must stay does not keep the lecture from being
    // deleted.
    EXPECT_FALSE(awaitTask(RecordingRepository(database_).getRecordingById(id)).has_value()) << qPrintable(path);
    // Both outside files are checked in each round, so a deletion that hits the wrong one is
    // noticed at the path that caused it.
    EXPECT_TRUE(QFile::exists(foreign)) << qPrintable(path);
    EXPECT_TRUE(QFile::exists(QDir(root_).filePath(QStringLiteral("notes.wav")))) << qPrintable(path);
  }
}

// ---- the timeline's segment operations ----

QString storedSegmentText(const std::shared_ptr<AppDatabase>& database, qint64 recordingId, qint64 segmentId) {
  // Reads the stored text from the database and not from the page. The marker for a missing row
  // cannot be mistaken for a segment with an empty text.
  for (const TranscriptSegment& segment : awaitTask(TranscriptRepository(database).getSegmentsByRecording(recordingId))) {
    if (segment.id() == segmentId) return segment.originalText();
  }
  return QStringLiteral("<gone>");
}

// The text of the segment's row on the page's timeline, or "<none>".
QString rowText(const LectureDetailViewModel& page, qint64 segmentId) {
  // Looks at the rows the list on the screen is built from, so waiting for a text here also waits
  // for the page's reload.
  for (const QVariantMap& row : page.timelineRows()->rows()) {
    if (row.value(QStringLiteral("segmentId")) == QVariant(segmentId)) return row.value(QStringLiteral("text")).toString();
  }
  return QStringLiteral("<none>");
}

// False means either "not correcting" or "no such row", so a test that cares about the difference
// has to check the row as well.
bool rowCorrecting(const LectureDetailViewModel& page, qint64 segmentId) {
  for (const QVariantMap& row : page.timelineRows()->rows()) {
    if (row.value(QStringLiteral("segmentId")) == QVariant(segmentId)) return row.value(QStringLiteral("isCorrecting")).toBool();
  }
  return false;
}

// The language model's answer to a correction prompt: the corrected text, after `delay`.
ScriptedResponse correctionReply(const QString& corrected, std::chrono::milliseconds delay) {
  // The content is JSON inside JSON: the inner object, such as {"corrected":"The first"}, is
  // dumped to a text and placed as the message's content. The reader must parse twice.
  const nlohmann::json content = {{"corrected", corrected.toStdString()}};
  // The nested braces make "choices" a list with one object, whose "message" holds the role and
  // the content.
  const nlohmann::json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
  ScriptedResponse response = ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  response.delay = delay;
  return response;
}

TEST_F(LectureDetailTest, AnEditWritesOnlyAChangedTextAndReloads) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  const qint64 segment = addSegment(id, 0, QStringLiteral("Heat flows"));
  const std::shared_ptr<int> reloads = countReloads(lectureDetailProvider(id));
  LectureDetailViewModel& page = openPage(id);
  struct Case {
    const char* name;
    std::optional<QString> answer;
    const char* stored;
    int reloads;
  };
  // The cases run one after another on the same segment. The one that changes the text has to be
  // last, because each round expects the dialog to open with "Heat flows".
  const Case cases[] = {
      {"cancelled", std::nullopt, "Heat flows", 0},
      {"the same text with spaces around it", QStringLiteral("  Heat flows \n"), "Heat flows", 0},
      {"spaces only", QStringLiteral("   "), "Heat flows", 0},
      {"a new text", QStringLiteral(" Heat flows from hot to cold "), "Heat flows from hot to cold", 1},
  };
  for (const Case& c : cases) {
    const qsizetype shown = dialogs_->textsShown().size();
    dialogs_->answerNextText(c.answer);
    page.editSegment(segment);
    ASSERT_TRUE(waitUntil([&] { return dialogs_->textsShown().size() == shown + 1; })) << c.name;
    EXPECT_EQ(dialogs_->textsShown().last().initialText, QStringLiteral("Heat flows")) << c.name;
    // For an expected count of 0 this holds at once, so the pause and the second comparison below
    // are what catch an unwanted reload.
    ASSERT_TRUE(waitUntil([&] { return *reloads == c.reloads && !page.detailState().isLoading(); })) << c.name;
    settle();
    EXPECT_EQ(*reloads, c.reloads) << c.name;
    // The new text is stored without the spaces around it, and a text that is the same after
    // trimming, or empty, is not written.
    EXPECT_EQ(storedSegmentText(database_, id, segment), QString::fromUtf8(c.stored)) << c.name;
  }
  EXPECT_EQ(rowText(page, segment), QStringLiteral("Heat flows from hot to cold"));
}

TEST_F(LectureDetailTest, ADeleteNeedsTheRedButtonAndReloads) {
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  const qint64 kept = addSegment(id, 0, QStringLiteral("Keep me"));
  const qint64 segment = addSegment(id, 1000, QStringLiteral("Delete me"));
  LectureDetailViewModel& page = openPage(id);

  // False is the cancel button, the empty optional a dialog closed without an answer. Neither may
  // count as consent to delete.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    const qsizetype shown = dialogs_->shown().size();
    dialogs_->answerNext(answer);
    page.deleteSegment(segment);
    ASSERT_TRUE(waitUntil([&] { return dialogs_->shown().size() == shown + 1; }));
    settle();
    EXPECT_EQ(storedSegmentText(database_, id, segment), QStringLiteral("Delete me"));
  }
  EXPECT_EQ(dialogs_->shown().last().title, l10n::tr().deleteSegmentConfirm());
  // The question shows the segment's text, so the user sees which one is about to go.
  EXPECT_EQ(dialogs_->shown().last().body, QStringLiteral("Delete me"));
  EXPECT_TRUE(dialogs_->shown().last().destructive);

  dialogs_->answerNext(true);
  page.deleteSegment(segment);
  // Waits for the page and then reads the database: the row is gone in both, and the neighbouring
  // segment stays.
  ASSERT_TRUE(waitUntil([&] { return rowText(page, segment) == QStringLiteral("<none>"); }));
  EXPECT_EQ(storedSegmentText(database_, id, segment), QStringLiteral("<gone>"));
  EXPECT_EQ(rowText(page, kept), QStringLiteral("Keep me"));
}

TEST_F(LectureDetailTest, CorrectionsKeepABusyMarkPerSegmentAndLockOnlyTheirOwnSegment) {
  // The consent is given beforehand, so no question about it comes up and the list of plain
  // dialogs can be expected to stay empty.
  preferences_->setBool(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
  const qint64 id = addRecording(QStringLiteral("Lecture"), QString());
  const qint64 first = addSegment(id, 0, QStringLiteral("teh first"));
  const qint64 second = addSegment(id, 1000, QStringLiteral("teh second"));
  // The second segment's correction comes back first.
  ai_.setHandler([](const RecordedRequest& request) {
    // The server tells the requests apart by the segment's text in the body. With 800 ms against
    // 200 ms, the correction started second ends first.
    return request.body.contains("teh first") ? correctionReply(QStringLiteral("The first"), 800ms)
                                              : correctionReply(QStringLiteral("The second"), 200ms);
  });
  LectureDetailViewModel& page = openPage(id);
  // The answers are used in the order in which the previews open, which follows the replies and
  // not the calls. The second segment's preview therefore takes the first answer.
  dialogs_->answerNextView(false);  // the second's preview: cancelled
  dialogs_->answerNextView(true);   // the first's preview: applied

  page.correctSegment(first);
  page.correctSegment(second);
  // The marks are there right after the calls and before any reply, so a second click has no gap
  // to slip through.
  EXPECT_TRUE(page.isCorrecting(first));
  EXPECT_TRUE(page.isCorrecting(second));
  EXPECT_TRUE(rowCorrecting(page, first) && rowCorrecting(page, second));
  // A segment whose correction runs takes no other operation; the correction's late apply cannot
  // overwrite an edit or write to a deleted row.
  page.editSegment(first);
  page.deleteSegment(first);
  page.correctSegment(first);

  // The wait is longer than the default needs to be, to leave room for the server's delays on a
  // slow machine.
  ASSERT_TRUE(waitUntil([&] { return !page.isCorrecting(second); }, 5s));
  // A single busy flag for the page would be cleared here by the first reply, and the first
  // segment would become editable while its correction still runs.
  EXPECT_TRUE(page.isCorrecting(first)) << "the second's end leaves the first's mark";
  EXPECT_TRUE(rowCorrecting(page, first));
  EXPECT_FALSE(rowCorrecting(page, second));
  ASSERT_TRUE(waitUntil([&] { return !page.isCorrecting(first); }, 5s));
  // The mark ends and the new text appears in two steps, as the page reloads after the write, so
  // both are waited for.
  ASSERT_TRUE(waitUntil([&] { return rowText(page, first) == QStringLiteral("The first"); }));
  // The preview for this segment was cancelled, so the reply of the model must not reach the row.
  EXPECT_EQ(storedSegmentText(database_, id, second), QStringLiteral("teh second"));
  EXPECT_EQ(ai_.requests().size(), 2);
  EXPECT_EQ(dialogs_->viewsShown().size(), 2);
  EXPECT_TRUE(dialogs_->textsShown().isEmpty());
  EXPECT_TRUE(dialogs_->shown().isEmpty());
  // The first request carries the first segment's own text.
  EXPECT_TRUE(ai_.requests()[0].body.contains("teh first"));
}

TEST_F(LectureDetailTest, PlayingASegmentNeedsTheAudioAndSeekingNeedsThePlayer) {
  const qint64 silent = addRecording(QStringLiteral("No audio"), QString());
  LectureDetailViewModel& page = openPage(silent);
  ASSERT_TRUE(waitUntil([&] { return page.audioChecked(); }));
  // Playing without audio is answered with a message; seeking without a player is silent. The
  // single text in the list covers both.
  page.playSegment(0, 4000);
  page.seekTo(2000);
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().noAudioToPlay()});

  writeWav(QStringLiteral("recordings/rec_3.wav"), 1);
  const qint64 id = addRecording(QStringLiteral("Lecture"), QStringLiteral("recordings/rec_3.wav"));
  LectureDetailViewModel& withAudio = openPage(id);
  // Waits for the audio check of the new page, since playing before its answer could be refused
  // for lack of audio.
  ASSERT_TRUE(waitUntil([&] { return withAudio.audioAvailableNow(); }));
  LecturePlayerBarController bar(*container_);
  bar.setAudioPath(QStringLiteral("recordings/rec_3.wav"));
  bar.shown();
  ASSERT_TRUE(waitUntil([&] { return bar.loaded(); }));
  // From here on the page sends its seeks and plays to this bar; before, seekTo had nothing to act
  // on.
  withAudio.setPlayerKey(&bar);
  withAudio.seekTo(2000);
  ASSERT_TRUE(waitUntil([&] { return playerLog_->seeks.size() == 1; }));
  EXPECT_EQ(playerLog_->seeks[0].first, 2000);
  // Taken before the call, so the wait is for a play that this segment started.
  const int plays = playerLog_->plays;
  withAudio.playSegment(5000, 9000);
  ASSERT_TRUE(waitUntil([&] { return playerLog_->plays > plays; }));
  // Playback starts at the segment's beginning, 5,000 ms, and not at the position the earlier seek
  // had left.
  EXPECT_EQ(playerLog_->seeks.last().first, 5000);
  // The one message is still the one from the lecture without audio; playing and seeking with a
  // player add none.
  EXPECT_EQ(snacks_->texts().size(), 1);
}

}  // namespace
