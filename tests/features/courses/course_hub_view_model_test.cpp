// The course hub's flows and its preview card's as their view models run them: on a real database in a
// temporary data root with the real course actions, the real AI tasks over a loopback model server, the
// real lecture merge over WAV files, a scripted file picker and audio player, navigation and snacks
// recorded and dialogs scripted.

#include "data/database_seed.h"
#include "features/courses/presentation/course_hub_view_model.h"
#include "features/courses/providers/course_hub_providers.h"
#include "features/courses/widgets/course_preview_view_model.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_task_providers.h"
#include "services/audio/playback_providers.h"
#include "services/audio/wav_pcm.h"
#include "services/consent/consent_store.h"
#include "services/lectures/lecture_merge_service.h"
#include "services/net/http_client.h"
#include "services/storage/app_data_dir.h"

#include "../course_list/course_screen_fixture.h"
#include "../review/review_fixture.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/fake_audio_player.h"
#include "support/fake_file_picker.h"
#include "support/fake_http_server.h"
#include "support/gate.h"
#include "support/in_memory_secure_store.h"
#include "support/loopback_ai_completion.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using nlohmann::ordered_json;
using test_support::addExamPoint;
using test_support::addExamRoot;
using test_support::addQuestions;
using test_support::AppLocaleGuard;
using test_support::awaitTask;
using test_support::CourseScreenTest;
using test_support::FakeAudioPlayer;
using test_support::FakeAudioPlayerLog;
using test_support::FakeFilePicker;
using test_support::FakeHttpServer;
using test_support::Gate;
using test_support::InMemorySecureStore;
using test_support::LoopbackAiCompletion;
using test_support::pcmPattern;
using test_support::RecordedRequest;
using test_support::rowCount;
using test_support::ScriptedResponse;
using test_support::settle;
using test_support::shown;
using test_support::waitUntil;
using test_support::wavBytes;
using test_support::writeBytes;

namespace {

// The text a model would send as its answer. `modelReply` packs it into a response, and the
// preview card must later show its overview and prep point unchanged.
const QByteArray kPreviewJson = R"({"overview":"How cells work","modules":[{"title":"Membranes","prep":"Read ch. 2"}],)"
                                R"("prep_points":["Bring the atlas"],"keywords":["cell"]})";

// Builds a body in which `choices` is a list of one object holding a message. The number of braces
// matters: with one pair fewer nlohmann would make `choices` an object. The content goes in as a
// string, so dump() escapes the quotes of the JSON inside it.
ScriptedResponse modelReply(const QByteArray& content) {
  const ordered_json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content.toStdString()}}}}}}};
  return ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
}

// Runs the view models against one container per test. Files, model replies, dialogs and
// navigation come from fakes that a test scripts before it calls the view model, then it checks
// the calls they recorded, the rows in the database and what the view model shows.
class CourseHubFlowTest : public CourseScreenTest {
 protected:
  void SetUp() override {
    CourseScreenTest::SetUp();
    // Comes before the container, because the server's address goes into the model override below.
    // A failed assertion here also keeps the test body from running.
    ASSERT_TRUE(server_.listen());
    // The factory captures this shared cell and reads it whenever a player is made. A test can
    // therefore change `*probedMs_` after the set-up, as long as it does so before the hub opens.
    auto duration = probedMs_;
    std::function<std::unique_ptr<AudioPlayer>()> factory = [duration] {
      auto player = std::make_unique<FakeAudioPlayer>(std::make_shared<FakeAudioPlayerLog>());
      player->loadDuration = *duration;
      return player;
    };
    // The real merge; a file that is no app PCM is measured by this probe, which a test may hold open.
    auto gate = mergeProbeGate_;
    // Looks into the shared cell on each call, so a gate that a test puts there later still takes
    // effect. With no gate set the probe answers 2 at once; with one set the merge stays suspended
    // until the gate opens.
    LectureMergeService::DurationProbe probe = [gate](QString) -> QCoro::Task<int> {
      if (*gate) co_await **gate;
      co_return 2;
    };
    makeScreenContainer({
        filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker_)),
        audioPlayerFactoryProvider.overrideWithValue(factory),
        aiCompletionProvider.overrideWithValue(
            std::shared_ptr<AiCompletion>(std::make_shared<LoopbackAiCompletion>(http_, server_.url(QString())))),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        lectureMergeServiceProvider.overrideWith([probe](rx::Ref& ref) {
          // Watches the container's own database, so the merge works on the same rows as the
          // helpers and the view models.
          return std::make_shared<LectureMergeService>(ref.watch(databaseProvider), probe);
        }),
    });
    // Waited for here, so that whatever initialisation writes is in place before the course and
    // the tests' own rows are added.
    awaitTask(container_->future(databaseInitProvider));
    audioRoot_ = awaitTask(AppDataDir::path());
    course = addCourse(QStringLiteral("Biology"));
  }
  void TearDown() override {
    // Both view models are built on the container, so they go before the base fixture is torn
    // down. Left to the destruction of the members, they would still exist while TearDown of the
    // base runs.
    hub.reset();
    preview.reset();
    CourseScreenTest::TearDown();
  }

  // Replaces an earlier hub and returns once its lecture list has stopped loading. The reference
  // lasts until the next `open` or `hub.reset()`. The wait uses EXPECT since a fatal assertion
  // cannot be used in a function that returns a value.
  CourseHubViewModel& open(qint64 courseId) {
    hub = std::make_unique<CourseHubViewModel>(*container_);
    hub->setCourseId(courseId);
    EXPECT_TRUE(waitUntil([&] { return !hub->lectures()->loading(); }));
    return *hub;
  }
  // Gives the card a fixed time to load instead of waiting for a state, because a course without a
  // preview has nothing to wait for.
  CoursePreviewViewModel& openPreview(qint64 courseId) {
    preview = std::make_unique<CoursePreviewViewModel>(*container_);
    preview->setCourseId(courseId);
    settle();
    return *preview;
  }
  // A lecture of the course with a stored length and, when given, an audio path.
  qint64 addLecture(const QString& title, int minutes, qint64 seconds, const QString& audioPath = QString()) {
    RecordingsCompanion::InsertOptions options;
    options.durationSec = seconds;
    options.audioPath = audioPath;
    // The start time comes from `minutes`, so a larger number means a newer lecture. The tests
    // rely on this for the list order, newest first, and for the merge order, oldest first.
    const qint64 id = awaitTask(database_->recordings().insert(
        RecordingsCompanion::insert(1, 1, title, QStringLiteral("lecture"), at(minutes), std::move(options))));
    link(id, course);
    return id;
  }
  // A lecture with a WAV of app PCM (one second) under the data root.
  qint64 addRecordedLecture(const QString& title, int minutes) {
    // The minutes also name the file, so two recorded lectures of one test need different values
    // or the second would overwrite the first one's audio. The row keeps the path relative to the
    // data root.
    const QString stored = QStringLiteral("recordings/%1.wav").arg(minutes);
    const QByteArray samples = pcmPattern(32'000, minutes);
    EXPECT_TRUE(QDir().mkpath(audioRoot_ + QStringLiteral("/recordings")));
    EXPECT_TRUE(writeBytes(audioRoot_ + QLatin1Char('/') + stored, WavPcm::header(samples.size()) + samples));
    return addLecture(title, minutes, 1, stored);
  }
  // Gives an empty string when the lecture is not in the list, so a check with endsWith fails
  // instead of reading a missing row.
  QString subtitleOf(qint64 recordingId) const {
    for (const QVariantMap& row : hub->lectures()->rows()) {
      if (row.value("recordingId").toLongLong() == recordingId) return row.value("subtitle").toString();
    }
    return {};
  }
  // An unlisted lecture gives an invalid QVariant. That also converts to false, so tests ask for
  // presence with `isValid()` on "recordingId" and use `toBool()` for the tick of a lecture they
  // know is listed.
  QVariant rowValue(qint64 recordingId, const char* role) const {
    for (const QVariantMap& row : hub->lectures()->rows()) {
      if (row.value("recordingId").toLongLong() == recordingId) return row.value(QString::fromLatin1(role));
    }
    return {};
  }
  // Reads the table itself, past the providers and the view model, so it shows what was really
  // written. The id must exist, as the first row is taken without a check.
  QString titleOf(qint64 recordingId) {
    const SqlResult result = awaitTask(
        database_->customSelect(QStringLiteral("SELECT title FROM recordings WHERE id = ?"), {SqlValue(recordingId)}));
    return result.rows.at(0).at(0).text();
  }
  // The course's lectures without a deletion time.
  qint64 listedLectures() {
    const SqlResult result = awaitTask(database_->customSelect(
        QStringLiteral("SELECT COUNT(*) FROM recordings r JOIN lecture_courses l ON l.recording_id = r.id "
                       "WHERE l.course_id = ? AND r.deleted_at IS NULL"),
        {SqlValue(course)}));
    return result.rows.at(0).at(0).integer();
  }
  // The title of a recording in the course's lecture list as every screen reads it, or nothing while it
  // is not listed there.
  std::optional<QString> listedTitle(qint64 recordingId) {
    // Does not wait: a list that is still loading gives the same empty answer as a missing
    // lecture. Callers therefore poll it through waitUntil.
    const rx::AsyncValue<std::vector<Recording>> list = container_->read(courseLecturesProvider(course));
    if (!list.hasValue()) return std::nullopt;
    for (const Recording& recording : list.value()) {
      if (recording.id() == recordingId) return recording.title();
    }
    return std::nullopt;
  }
  void grantLlmConsent() { awaitTask(container_->read(consentStoreProvider)->grantLlmConsent()); }
  // The hub in select mode with these lectures ticked.
  void select(std::initializer_list<qint64> ids) {
    // Switches select mode on just when it is off, since a second toggle would leave it and empty
    // the selection. An id that is already ticked would be unticked here.
    if (!hub->selectMode()) hub->toggleSelectMode();
    for (const qint64 id : ids) hub->toggleSelected(id);
  }
  // The condition stays false, so the full 200 ms pass. Tests use it before checking that
  // something did not happen, where there is no event to wait for.
  static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

  // Many checks compare with English literals such as "Regenerate", so the language is fixed from
  // the construction of the fixture on, before SetUp runs.
  AppLocaleGuard english_{QStringLiteral("en")};
  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  FakeHttpServer server_;
  std::shared_ptr<FakeFilePicker> picker_ = std::make_shared<FakeFilePicker>();
  // The length in milliseconds that each new fake player reports. An empty optional stands for a
  // file that cannot be read.
  std::shared_ptr<std::optional<qint64>> probedMs_ = std::make_shared<std::optional<qint64>>(62'400);
  // Two levels on purpose: the outer pointer is the cell shared with the probe, the inner one is
  // the gate and stays null until a test wants to hold a merge.
  std::shared_ptr<std::shared_ptr<Gate>> mergeProbeGate_ = std::make_shared<std::shared_ptr<Gate>>();
  std::unique_ptr<CourseHubViewModel> hub;
  std::unique_ptr<CoursePreviewViewModel> preview;
  QString audioRoot_;
  qint64 course = 0;
};

TEST_F(CourseHubFlowTest, TheCoursesFiguresAndLectures) {
  // 3725 seconds are one hour, two minutes and five seconds, shown as "1:02:05". Below an hour the
  // hour part is dropped, so the 59 seconds of Week 3 read "0:59".
  const qint64 older = addLecture(QStringLiteral("Week 1"), 0, 3725);
  // No file is written for this path. The fake player answers with `probedMs_` all the same, and
  // the stored 5 seconds are chosen far from it so that the replacement is visible.
  const qint64 withAudio = addLecture(QStringLiteral("Week 2"), 10, 5, QStringLiteral("recordings/week2.wav"));
  const qint64 newest = addLecture(QStringLiteral("Week 3"), 20, 59);
  const qint64 root = addExamRoot(*database_, course);
  addQuestions(*database_, addExamPoint(*database_, course, root, QStringLiteral("Cells")), 3);
  awaitTask(database_->courseBooks().insert(
      CourseBooksCompanion::insert(course, QStringLiteral("Book"), QStringLiteral("local"), QStringLiteral("b1"), at(0))));

  CourseHubViewModel& view = open(course);
  EXPECT_TRUE(view.hasCourse());
  EXPECT_EQ(view.title(), QStringLiteral("Biology"));
  EXPECT_EQ(view.subtitle(), QStringLiteral("Week 3"));
  EXPECT_EQ(view.lectureCount(), 3);
  // The lectures have loaded once `open` returns, but the question and material counts may still
  // be on their way, so they are waited for.
  ASSERT_TRUE(waitUntil([&] { return view.questionCount() == 3 && view.materialCount() == 1; }));
  EXPECT_TRUE(view.quizTappable());
  ASSERT_EQ(view.lectures()->count(), 3);
  EXPECT_EQ(view.lectures()->rows().at(0).value("recordingId").toLongLong(), newest);
  EXPECT_TRUE(subtitleOf(older).endsWith(QStringLiteral("  ·  1:02:05"))) << subtitleOf(older).toStdString();
  EXPECT_TRUE(subtitleOf(newest).endsWith(QStringLiteral("  ·  0:59")));
  // The file's probed length (62.4 s) replaces the stored 5 s once the probe answers.
  EXPECT_TRUE(waitUntil([&] { return subtitleOf(withAudio).endsWith(QStringLiteral("  ·  1:02")); }))
      << subtitleOf(withAudio).toStdString();
  EXPECT_TRUE(view.busyText().isEmpty());
  // Set from outside the view model: the hub shows whatever text the course's busy provider holds,
  // and `busy()` follows from it.
  container_->read(courseHubBusyProvider(course).notifier)->set(l10n::tr().taskGeneratePreview());
  EXPECT_EQ(view.busyText(), l10n::tr().taskGeneratePreview());
  EXPECT_TRUE(view.busy());
}

TEST_F(CourseHubFlowTest, AnAudioFileThatCannotBeReadShowsTheStoredLength) {
  *probedMs_ = std::nullopt;
  const qint64 stored = addLecture(QStringLiteral("Week 1"), 0, 3725, QStringLiteral("recordings/gone.wav"));
  const qint64 nothing = addLecture(QStringLiteral("Week 2"), 1, 0, QStringLiteral("recordings/gone2.wav"));
  open(course);
  // Gives the probe time to fail. Checked at once, the stored length would be there anyway and the
  // test would prove nothing about an unreadable file.
  settle();
  EXPECT_TRUE(subtitleOf(stored).endsWith(QStringLiteral("  ·  1:02:05"))) << subtitleOf(stored).toStdString();
  EXPECT_TRUE(subtitleOf(nothing).endsWith(QStringLiteral("  ·  0:00"))) << subtitleOf(nothing).toStdString();
}

TEST_F(CourseHubFlowTest, ACourseIdThatNoCourseHas) {
  CourseHubViewModel& view = open(-1);
  EXPECT_FALSE(view.hasCourse());
  EXPECT_EQ(view.title(), QStringLiteral("Course"));
  EXPECT_EQ(view.subtitle(), QString());
  EXPECT_EQ(view.lectureCount(), 0);
  // An unknown id is an empty list and not an error, so the page shows its fallback title without
  // an error text.
  EXPECT_TRUE(view.lectures()->error().isEmpty());
  EXPECT_FALSE(view.quizTappable());
  EXPECT_FALSE(view.mergeToggleShown());
  // The buttons still act on that id; the quiz figure does nothing without questions.
  view.newRecording();
  view.openMaterials();
  view.openQuiz();
  settle();
  // Two calls for three buttons. `openQuiz` leaves no trace here because the course has no
  // questions: it neither pushes a route nor shows the scope sheet.
  EXPECT_EQ(nav_->calls(), (QStringList{QStringLiteral("push /lectures/new?courseId=-1"), QStringLiteral("push /courses/-1/books")}));
  EXPECT_TRUE(dialogs_->viewsShown().isEmpty());
}

TEST_F(CourseHubFlowTest, WaysOnFromTheHub) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0, 60);
  const qint64 root = addExamRoot(*database_, course);
  addQuestions(*database_, addExamPoint(*database_, course, root, QStringLiteral("Cells")), 2);
  CourseHubViewModel& view = open(course);
  // Needed before `openQuiz`, which does nothing while the question count is still missing.
  ASSERT_TRUE(waitUntil([&] { return view.quizTappable(); }));
  view.openLecture(lecture);
  view.newRecording();
  // The quiz figure opens the course's scope sheet, which pushes the quiz.
  dialogs_->answerNextView(QVariant(QVariantList{}));
  view.openQuiz();
  ASSERT_TRUE(waitUntil([&] { return nav_->calls().size() == 3; }));
  EXPECT_EQ(nav_->calls(), (QStringList{QStringLiteral("push /lectures/%1").arg(lecture),
                                        QStringLiteral("push /lectures/new?courseId=%1").arg(course),
                                        QStringLiteral("push /review/quiz/%1").arg(course)}));
  EXPECT_EQ(dialogs_->viewsShown().at(0).name, QStringLiteral("shared/dialogs/QuizScopeSheet.qml"));
  view.back();
  EXPECT_EQ(nav_->calls().last(), QStringLiteral("pop"));
}

TEST_F(CourseHubFlowTest, ImportingAnAudioFile) {
  CourseHubViewModel& view = open(course);
  // Cancelled: nothing.
  awaitTask(view.importAudio());
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
  const qint64 recordingsBefore = rowCount(*database_, QStringLiteral("recordings"));

  // A file of another kind: the snack, nothing stored or assigned.
  const QString text = tempPath(QStringLiteral("notes.txt"));
  ASSERT_TRUE(writeBytes(text, QByteArray("not audio")));
  picker_->answers.append(QList<PickedFile>{PickedFile{QStringLiteral("notes.txt"), text, std::nullopt}});
  awaitTask(view.importAudio());
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().importFailed(l10n::tr().chooseAudioFile())});
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), recordingsBefore);
  EXPECT_EQ(listedLectures(), 0);
  EXPECT_TRUE(nav_->calls().isEmpty());

  // An audio file: stored, assigned to the course, listed, and its lecture page pushed.
  const QString audio = tempPath(QStringLiteral("Week 4.wav"));
  ASSERT_TRUE(writeBytes(audio, wavBytes(QByteArray(3200, '\0'))));
  picker_->answers.append(QList<PickedFile>{PickedFile{QStringLiteral("Week 4.wav"), audio, std::nullopt}});
  awaitTask(view.importAudio());
  ASSERT_EQ(nav_->calls().size(), 1);
  // The new lecture's id is known from the pushed route alone. Text that is no number would turn
  // into 0, and the comparison that follows rebuilds the route from the id to catch that.
  const qint64 id = nav_->calls().at(0).mid(QStringLiteral("push /lectures/").size()).toLongLong();
  EXPECT_EQ(nav_->calls().at(0), QStringLiteral("push /lectures/%1").arg(id));
  EXPECT_TRUE(waitUntil([&] { return view.lectureCount() == 1; }));
  // The title is the file name without its extension: "Week 4.wav" becomes "Week 4".
  EXPECT_EQ(view.subtitle(), QStringLiteral("Week 4"));
  const SqlResult link = awaitTask(database_->customSelect(
      QStringLiteral("SELECT course_id FROM lecture_courses WHERE recording_id = ?"), {SqlValue(id)}));
  ASSERT_EQ(link.rows.size(), 1u);
  EXPECT_EQ(link.rows.at(0).at(0).integer(), course);
  // The one snack is still that of the text file, so a successful import adds none.
  EXPECT_EQ(snacks_->shown().size(), 1);
}

TEST_F(CourseHubFlowTest, RenamingALecture) {
  const qint64 lecture = addLecture(QStringLiteral("Week 1"), 0, 60);
  CourseHubViewModel& view = open(course);
  // Cancelled, then the same title: nothing written.
  dialogs_->answerNextText(std::nullopt);
  awaitTask(view.rename(lecture));
  dialogs_->answerNextText(QStringLiteral("Week 1"));
  awaitTask(view.rename(lecture));
  EXPECT_EQ(dialogs_->textsShown().size(), 2);
  EXPECT_EQ(dialogs_->textsShown().at(0).initialText, QStringLiteral("Week 1"));
  EXPECT_EQ(titleOf(lecture), QStringLiteral("Week 1"));

  // A new title is written; the hub's list and the course's lecture list follow.
  auto keep = container_->listen(courseLecturesProvider(course), [](const auto&) {});
  ASSERT_TRUE(waitUntil([&] { return container_->read(courseLecturesProvider(course)).hasValue(); }));
  dialogs_->answerNextText(QStringLiteral("Cells and membranes"));
  awaitTask(view.rename(lecture));
  EXPECT_EQ(titleOf(lecture), QStringLiteral("Cells and membranes"));
  EXPECT_TRUE(waitUntil([&] { return view.subtitle() == QLatin1String("Cells and membranes"); }));
  EXPECT_TRUE(waitUntil([&] { return listedTitle(lecture) == QStringLiteral("Cells and membranes"); }));
  EXPECT_TRUE(snacks_->shown().isEmpty());

  // A write that fails: the snack with its text.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_titles BEFORE UPDATE ON recordings BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
  // The trigger refuses each update of the recordings table from here on, so this rename gets
  // through the dialog and then fails at the write.
  dialogs_->answerNextText(QStringLiteral("Week 9"));
  awaitTask(view.rename(lecture));
  ASSERT_EQ(snacks_->texts().size(), 1);
  // With an empty argument the message is just its fixed part, which serves as the expected
  // beginning. The database's own text has to follow in the same snack.
  EXPECT_TRUE(snacks_->texts().at(0).startsWith(l10n::tr().renameFailed(QString()))) << snacks_->texts().at(0).toStdString();
  EXPECT_TRUE(snacks_->texts().at(0).contains(QStringLiteral("disk full")));
  EXPECT_EQ(titleOf(lecture), QStringLiteral("Cells and membranes"));
}

TEST_F(CourseHubFlowTest, GeneratingThePreview) {
  CourseHubViewModel& view = open(course);
  // The hub and the card do not know each other. The hub generates, and the card learns of the
  // result through the container they share.
  CoursePreviewViewModel& card = openPreview(course);
  EXPECT_FALSE(card.hasPreview());
  EXPECT_EQ(card.generateLabel(), QStringLiteral("Generate pre-class preview"));

  // Consent refused: no busy text, nothing sent.
  dialogs_->answerNext(false);
  QStringList busySeen;
  // Collects each change of the busy text after this point. The initial empty state is not
  // reported, so an empty list means that the refused attempt did not touch it even briefly.
  auto watchBusy = container_->listen(courseHubBusyProvider(course), [&](const std::optional<QString>& text) {
    busySeen.append(text.value_or(QStringLiteral("<none>")));
  });
  view.generatePreview();
  settle();
  EXPECT_EQ(dialogs_->shown().size(), 1);
  EXPECT_TRUE(busySeen.isEmpty());
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());

  // Consent given: the busy text while the model is asked, the preview stored and shown, the busy text
  // cleared.
  QString busyAtRequest;
  // The handler runs while the request is open, which makes it the moment to read the busy text.
  // Its captures are locals of the test, so it must not be called after the test has ended.
  server_.setHandler([&](const RecordedRequest&) {
    busyAtRequest = view.busyText();
    return modelReply(kPreviewJson);
  });
  dialogs_->answerNext(true);
  view.generatePreview();
  ASSERT_TRUE(waitUntil([&] { return card.hasPreview(); }));
  EXPECT_TRUE(waitUntil([&] { return !view.busy(); }));
  EXPECT_EQ(busyAtRequest, QStringLiteral("Generating pre-class preview"));
  // Exactly one change to the text and one back. A run that set the text twice, or cleared it and
  // set it again between its steps, would leave a longer list.
  EXPECT_EQ(busySeen, (QStringList{QStringLiteral("Generating pre-class preview"), QStringLiteral("<none>")}));
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(card.overview(), QStringLiteral("How cells work"));
  EXPECT_EQ(card.prepPoints(), QStringList{QStringLiteral("Bring the atlas")});
  EXPECT_EQ(card.generateLabel(), QStringLiteral("Regenerate"));
  EXPECT_TRUE(snacks_->shown().isEmpty());

  // The model fails: its own text in a plain snack, the busy text cleared, the stored preview kept.
  server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(500); });
  // No dialog answer is queued for this run: the consent given before is remembered, so the model
  // is asked straight away.
  view.generatePreview();
  ASSERT_TRUE(waitUntil([&] { return !snacks_->shown().isEmpty(); }));
  ASSERT_EQ(snacks_->shown().size(), 1);
  EXPECT_FALSE(snacks_->shown().at(0).text.isEmpty());
  EXPECT_TRUE(snacks_->shown().at(0).actionLabel.isEmpty());
  // Checked without waiting, as the busy text has to be gone by the time the failure is shown.
  EXPECT_FALSE(view.busy());
  EXPECT_TRUE(card.hasPreview());
}

TEST_F(CourseHubFlowTest, AMissingAiKeyIsAPlainSnack) {
  // Without the loopback model the real gateway finds no key.
  makeScreenContainer({secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>())});
  // Helpers such as `addLecture` and the calls below work on `course`, so it is set to one added
  // after the container was replaced.
  course = addCourse(QStringLiteral("Physics"));
  CourseHubViewModel& view = open(course);
  // Has to follow the new container, because the consent store is read from it. With consent in
  // place the run asks nothing and gets as far as the missing key.
  grantLlmConsent();
  view.generatePreview();
  ASSERT_TRUE(waitUntil([&] { return !snacks_->shown().isEmpty(); }));
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().aiKeyMissing()});
  EXPECT_TRUE(snacks_->shown().at(0).actionLabel.isEmpty());
  EXPECT_EQ(snacks_->shown().at(0).duration, SnackDuration::standard);
  EXPECT_FALSE(view.busy());
}

TEST_F(CourseHubFlowTest, EditingProfessorAndSyllabus) {
  CoursePreviewViewModel& card = openPreview(course);
  EXPECT_EQ(card.metaLine(), QStringLiteral("No professor or syllabus yet"));

  // Saved: both texts written (trimmed by the action) and shown.
  dialogs_->answerNextView(QVariant(QVariantMap{{"professor", "  Dr. Chen "}, {"syllabus", "Week 1: cells"}}));
  // Opens the dialog with the stored texts as its arguments. Where nothing is stored yet they are
  // passed as empty strings.
  awaitTask(card.editMeta());
  ASSERT_EQ(dialogs_->viewsShown().size(), 1);
  EXPECT_EQ(dialogs_->viewsShown().at(0).name, QStringLiteral("features/courses/widgets/CoursePreviewMetaDialog.qml"));
  EXPECT_EQ(dialogs_->viewsShown().at(0).arguments,
            (QVariantMap{{"professor", QString()}, {"syllabus", QString()}}));
  // The action writes to the database and the card follows through its provider, so the line may
  // change a little after `editMeta` has returned.
  EXPECT_TRUE(waitUntil([&] { return card.metaLine() == QStringLiteral("Professor: Dr. Chen  ·  Syllabus provided"); }))
      << card.metaLine().toStdString();
  EXPECT_EQ(card.sourceLine(), l10n::tr().previewFromSyllabus());

  // Cancelled or dismissed: nothing written; the dialog starts from the stored texts.
  dialogs_->answerNextView(std::nullopt);
  awaitTask(card.editMeta());
  EXPECT_EQ(dialogs_->viewsShown().at(1).arguments,
            (QVariantMap{{"professor", QStringLiteral("Dr. Chen")}, {"syllabus", QStringLiteral("Week 1: cells")}}));
  const SqlResult stored = awaitTask(database_->customSelect(
      QStringLiteral("SELECT professor_name, syllabus_text FROM courses WHERE id = ?"), {SqlValue(course)}));
  EXPECT_EQ(stored.rows.at(0).at(0).text(), QStringLiteral("Dr. Chen"));
  EXPECT_EQ(stored.rows.at(0).at(1).text(), QStringLiteral("Week 1: cells"));

  // Empty fields clear both.
  dialogs_->answerNextView(QVariant(QVariantMap{{"professor", ""}, {"syllabus", "  "}}));
  awaitTask(card.editMeta());
  EXPECT_TRUE(waitUntil([&] { return card.metaLine() == QLatin1String("No professor or syllabus yet"); }));
  EXPECT_EQ(card.sourceLine(), l10n::tr().previewFromName());
}

TEST_F(CourseHubFlowTest, AStoredPreviewThatCannotBeReadCountsAsNone) {
  // The text is valid JSON with a usable overview, but `modules` is a string instead of a list.
  // The card then discards the whole preview rather than showing the part it could read.
  awaitTask(database_->coursePreviews().insert(
      CoursePreviewsCompanion::insert(course, QStringLiteral(R"({"overview":"o","modules":"units"})"), at(0))));
  CoursePreviewViewModel& card = openPreview(course);
  EXPECT_FALSE(card.hasPreview());
  EXPECT_EQ(card.generateLabel(), QStringLiteral("Generate pre-class preview"));
  EXPECT_TRUE(card.modules().isEmpty());
}

TEST_F(CourseHubFlowTest, SelectModeAndItsControls) {
  const qint64 first = addRecordedLecture(QStringLiteral("Week 1"), 0);
  CourseHubViewModel& view = open(course);
  // One lecture: no merge button.
  EXPECT_FALSE(view.mergeToggleShown());
  const qint64 second = addRecordedLecture(QStringLiteral("Week 2"), 10);
  const qint64 third = addRecordedLecture(QStringLiteral("Week 3"), 20);
  // The helpers insert straight into the database, which the loaded list does not notice, so it
  // has to be told to read again.
  container_->invalidate(courseLecturesProvider(course));
  ASSERT_TRUE(waitUntil([&] { return view.lectureCount() == 3; }));
  EXPECT_TRUE(view.mergeToggleShown());
  EXPECT_EQ(view.mergeToggleLabel(), QStringLiteral("Merge"));

  // Outside select mode a tick does nothing.
  view.toggleSelected(first);
  EXPECT_EQ(view.selectedCount(), 0);

  view.toggleSelectMode();
  EXPECT_TRUE(view.selectMode());
  EXPECT_EQ(view.mergeToggleLabel(), QStringLiteral("Cancel"));
  view.toggleSelected(first);
  EXPECT_FALSE(view.mergeSelectedEnabled());
  // One ticked: the button does nothing.
  view.mergeSelected();
  // `mergeSelected` returns without a result to wait for, so the test allows it some time before
  // it checks that no dialog came up.
  settle();
  EXPECT_TRUE(dialogs_->viewsShown().isEmpty());
  view.toggleSelected(third);
  EXPECT_TRUE(view.mergeSelectedEnabled());
  EXPECT_TRUE(rowValue(first, "selected").toBool());
  EXPECT_FALSE(rowValue(second, "selected").toBool());
  // Unticking and ticking again.
  view.toggleSelected(third);
  EXPECT_EQ(view.selectedCount(), 1);
  view.toggleSelected(third);

  // A reload keeps the selection; the ids are taken in list order (newest first).
  container_->invalidate(courseLecturesProvider(course));
  settle();
  EXPECT_EQ(view.selectedCount(), 2);
  // Ticked in the order first, third, but returned as third, first. The order comes from the list
  // and not from the ticks, so the unticking and reloading before this have no effect on it.
  EXPECT_EQ(view.selectedIds(), (QList<qint64>{third, first}));

  // Leaving select mode empties the selection.
  view.toggleSelectMode();
  EXPECT_FALSE(view.selectMode());
  EXPECT_EQ(view.selectedCount(), 0);
  EXPECT_FALSE(rowValue(first, "selected").toBool());
}

TEST_F(CourseHubFlowTest, MergingLectures) {
  const qint64 first = addRecordedLecture(QStringLiteral("Week 1"), 0);
  const qint64 second = addRecordedLecture(QStringLiteral("Week 2"), 10);
  const qint64 third = addRecordedLecture(QStringLiteral("Week 3"), 20);
  CourseHubViewModel& view = open(course);
  select({first, third});

  // Cancelled: nothing merged, select mode and selection as they were.
  dialogs_->answerNextView(std::nullopt);
  // Awaited directly instead of going through `mergeSelected`, so dialog and merge have finished
  // by the next line.
  awaitTask(view.confirmMerge());
  ASSERT_EQ(dialogs_->viewsShown().size(), 1);
  const NamedViewRequest& shown = dialogs_->viewsShown().at(0);
  EXPECT_EQ(shown.name, QStringLiteral("features/courses/widgets/MergeLecturesDialog.qml"));
  // Listed oldest first, the name from the oldest.
  const QStringList lines = shown.arguments.value("lines").toStringList();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("  Week 1")));
  EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("  Week 3")));
  EXPECT_EQ(shown.arguments.value("defaultName").toString(), QStringLiteral("Week 1 (merged)"));
  EXPECT_EQ(shown.arguments.value("maxLength").toInt(), 80);
  EXPECT_EQ(listedLectures(), 3);
  EXPECT_TRUE(view.selectMode());
  EXPECT_EQ(view.selectedCount(), 2);

  // Confirmed: the merged lecture replaces the two in the list, select mode ends, its page is pushed.
  auto keep = container_->listen(courseLecturesProvider(course), [](const auto&) {});
  dialogs_->answerNextView(QVariant(QStringLiteral("  Weeks 1 and 3 ")));
  awaitTask(view.confirmMerge());
  // The merge reports its failure in a snack, so the snack texts are printed when no page was
  // pushed. The id is then read from the route, as after an import.
  ASSERT_EQ(nav_->calls().size(), 1) << snacks_->texts().join('\n').toStdString();
  const qint64 merged = nav_->calls().at(0).mid(QStringLiteral("push /lectures/").size()).toLongLong();
  EXPECT_EQ(nav_->calls().at(0), QStringLiteral("push /lectures/%1").arg(merged));
  EXPECT_EQ(titleOf(merged), QStringLiteral("Weeks 1 and 3"));
  EXPECT_FALSE(view.selectMode());
  EXPECT_EQ(view.selectedCount(), 0);
  EXPECT_FALSE(view.merging());
  EXPECT_TRUE(waitUntil([&] { return view.lectureCount() == 2; }));
  // Asks for the id just to see whether the row is listed. The unselected Week 2 stays, Week 1 is
  // gone and the merged lecture has taken the place of its two sources.
  EXPECT_TRUE(rowValue(merged, "recordingId").isValid());
  EXPECT_TRUE(rowValue(second, "recordingId").isValid());
  EXPECT_FALSE(rowValue(first, "recordingId").isValid());
  EXPECT_TRUE(waitUntil([&] { return listedTitle(merged).has_value() && !listedTitle(first).has_value(); }));
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

TEST_F(CourseHubFlowTest, AMergeThatFailsKeepsTheSelection) {
  const qint64 first = addRecordedLecture(QStringLiteral("Week 1"), 0);
  const qint64 second = addRecordedLecture(QStringLiteral("Week 2"), 10);
  CourseHubViewModel& view = open(course);
  select({first, second});
  // Created after the lectures, since it would refuse their rows too. The insert of the merged
  // lecture is what fails here.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_lectures BEFORE INSERT ON recordings BEGIN SELECT RAISE(ABORT, 'disk full'); END")));
  dialogs_->answerNextView(QVariant(QStringLiteral("Weeks 1-2")));
  awaitTask(view.confirmMerge());
  ASSERT_EQ(snacks_->texts().size(), 1);
  EXPECT_TRUE(snacks_->texts().at(0).startsWith(l10n::tr().mergeFailed(QString()))) << snacks_->texts().at(0).toStdString();
  EXPECT_TRUE(snacks_->texts().at(0).contains(QStringLiteral("disk full")));
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_TRUE(view.selectMode());
  // Select mode and both ticks survive the failure, and the button is enabled again, so the merge
  // can be tried once more without choosing the lectures anew.
  EXPECT_EQ(view.selectedIds(), (QList<qint64>{second, first}));
  EXPECT_FALSE(view.merging());
  EXPECT_TRUE(view.mergeSelectedEnabled());
  // Both sources are still listed, so the failed merge has not left either of them with a deletion
  // time.
  EXPECT_EQ(listedLectures(), 2);
}

TEST_F(CourseHubFlowTest, WhileAMergeRunsBothControlsAreDisabled) {
  const qint64 first = addRecordedLecture(QStringLiteral("Week 1"), 0);
  // A file of another kind, which the merge measures with the probe that the test holds.
  const QString stored = QStringLiteral("recordings/week2.m4a");
  // The content is no wave data, so the length cannot come from a header and the merge has to call
  // the probe. Week 1 is app PCM and is not measured that way, hence a single waiter later.
  ASSERT_TRUE(writeBytes(audioRoot_ + QLatin1Char('/') + stored, QByteArray("not a wave file")));
  const qint64 second = addLecture(QStringLiteral("Week 2"), 10, 2, stored);
  auto gate = std::make_shared<Gate>();
  *mergeProbeGate_ = gate;
  CourseHubViewModel& view = open(course);
  select({first, second});

  dialogs_->answerNextView(QVariant(QStringLiteral("Weeks 1-2")));
  // Started without waiting, because the merge cannot finish before the gate opens further down.
  // The dialog's answer is queued beforehand so that the merge gets as far as the probe.
  view.mergeSelected();
  ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
  EXPECT_TRUE(view.merging());
  EXPECT_FALSE(view.mergeSelectedEnabled());
  // The header's button does nothing meanwhile, nor does a second merge start.
  view.toggleSelectMode();
  EXPECT_TRUE(view.selectMode());
  view.mergeSelected();
  // Returns although the gate is still closed: a running merge turns a second one away before its
  // dialog. If it joined or started a merge, this wait would not end.
  awaitTask(view.confirmMerge());
  EXPECT_EQ(dialogs_->viewsShown().size(), 1);

  gate->open();
  ASSERT_TRUE(waitUntil([&] { return nav_->calls().size() == 1; }));
  // Both states are checked right after the page was pushed, so the merge flag and select mode
  // have to be reset no later than that.
  EXPECT_FALSE(view.merging());
  EXPECT_FALSE(view.selectMode());
  // The lists the merge reloads have been read again: the merged lecture alone is listed.
  EXPECT_TRUE(waitUntil([&] { return view.lectureCount() == 1; }));
  // Leaves time for reloads that the merge has set going before TearDown removes the view models.
  settle();
}

TEST_F(CourseHubFlowTest, AHubClosedDuringTheMergeStillMergesButShowsNothing) {
  const qint64 first = addRecordedLecture(QStringLiteral("Week 1"), 0);
  const QString stored = QStringLiteral("recordings/week2.m4a");
  ASSERT_TRUE(writeBytes(audioRoot_ + QLatin1Char('/') + stored, QByteArray("not a wave file")));
  const qint64 second = addLecture(QStringLiteral("Week 2"), 10, 2, stored);
  auto gate = std::make_shared<Gate>();
  *mergeProbeGate_ = gate;
  // Stands in for another screen that shows the same course. It stays after the hub is gone and
  // has to receive the rebuilt list.
  auto keep = container_->listen(courseLecturesProvider(course), [](const auto&) {});
  open(course);
  select({first, second});
  dialogs_->answerNextView(QVariant(QStringLiteral("Weeks 1-2")));
  hub->mergeSelected();
  ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));

  // Destroys the view model while its merge is suspended in the probe. What runs after the gate
  // opens must therefore do without the view model and work on the database and the container.
  hub.reset();
  gate->open();
  // Two lectures become one: the sources get a deletion time and the merged lecture is added, even
  // though nobody is left to show it.
  EXPECT_TRUE(waitUntil([&] { return listedLectures() == 1; }));
  // The lists were still rebuilt for the other screens.
  EXPECT_TRUE(waitUntil([&] {
    const rx::AsyncValue<std::vector<Recording>> lectures = container_->read(courseLecturesProvider(course));
    return lectures.hasValue() && lectures.value().size() == 1 && lectures.value().front().title() == QLatin1String("Weeks 1-2");
  }));
  // The checks that follow are about things that must not happen, so late navigation or a late
  // snack gets its chance to appear first.
  settle();
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

}  // namespace
