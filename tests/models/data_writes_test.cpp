// Writes and freshness: per kind of write, the providers that reload after it, as observed by listening
// to every reader the application declares (DataReaders) on a course with two lectures that have audio,
// segments, a summary, materials, a knowledge tree with questions and learner states, on a real database
// in a temporary data root. A reader declared later must be added to the table, or the coverage case fails.

#include "models/app_data_writes.h"
#include "models/course_actions.h"
#include "models/data_readers.h"
#include "models/lecture_writes.h"
#include "models/professor_model_writes.h"

#include "features/courses/providers/audio_duration_provider.h"
#include "features/courses/providers/course_hub_providers.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_transcript_actions.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "models/course_books_actions.h"
#include "models/course_books_providers.h"
#include "models/course_providers.h"
#include "models/knowledge_providers.h"
#include "models/quiz_actions.h"
#include "models/quiz_providers.h"
#include "platform/platform_providers.h"
#include "services/audio/playback_providers.h"
#include "services/audio/wav_pcm.h"
#include "services/lectures/lecture_merge_service.h"

#include "../features/courses/course_fixture.h"

#include "support/audio_fixtures.h"
#include "support/fake_audio_player.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <map>

using test_support::awaitTask;
using test_support::CourseDataTest;
using test_support::FakeAudioPlayer;
using test_support::InMemoryPreferenceStore;
using test_support::InMemorySecureStore;
using test_support::pcmPattern;
using test_support::waitUntil;
using test_support::writeBytes;

namespace {

// The course the writes act on and what hangs on it.
struct Seed {
  // Ids of the seeded rows, filled once by seed() and then passed read-only to each write. The
  // watched readers are built with the same ids.
  qint64 course = 0;
  qint64 lecture = 0;  // linked, with audio, segments, a summary and a ticked material
  qint64 other = 0;    // linked, with audio
  qint64 loose = 0;    // in no course
  // Belongs to lecture; the segment that the edit and delete cases act on.
  qint64 segment = 0;
  // A "local" material of the course with a real file behind it, ticked for lecture.
  qint64 book = 0;
  qint64 node = 0;
  // The whole row, because recordAttempt takes the item rather than its id. It is optional only
  // because it is read with getSingleOrNull.
  std::optional<QuizItem> item;
  QString audio;       // the lecture's stored audio path
};

// Seeds a course and then listens to the readers. Each watch() adds two listeners: one keeps
// loading_ up to date so that settled() can tell when things are quiet, the other fills reloaded_
// once watching_ is on. A test therefore calls watchAll(), settled(), sets watching_, writes, and
// calls settled() again before it looks at reloaded_.
class DataWritesTest : public CourseDataTest {
 protected:
  // The container comes first, then the database has to finish its initialisation, and only then
  // can seed() insert rows. audioRoot_ is needed before seed() too, because writeWav builds its
  // paths from it.
  void SetUp() override {
    CourseDataTest::SetUp();
    AudioPlaybackService::PlayerFactory players = [] { return std::unique_ptr<AudioPlayer>(new FakeAudioPlayer()); };
    makeContainer({
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        audioPlayerFactoryProvider.overrideWithValue(players),
        lectureMergeServiceProvider.overrideWith([](rx::Ref& ref) {
          // Reports 2 for every file, so a merge doesn't depend on measuring the audio.
          LectureMergeService::DurationProbe probe = [](QString) -> QCoro::Task<int> { co_return 2; };
          return std::make_shared<LectureMergeService>(ref.watch(databaseProvider), probe);
        }),
    });
    awaitTask(container_->future(databaseInitProvider));
    audioRoot_ = awaitTask(AppDataDir::path());
    seed_ = seed();
  }
  void TearDown() override {
    // The listeners capture this and write into its members, so they are dropped before the base
    // class takes its part down.
    subscriptions_.clear();
    CourseDataTest::TearDown();
  }

  // Takes and returns the path relative to the audio root, the form stored in a lecture's
  // audioPath; only the file itself is written under the absolute path. The seed varies the
  // samples, so two files differ.
  QString writeWav(const QString& stored, int seed) {
    const QByteArray samples = pcmPattern(32'000, seed);
    EXPECT_TRUE(QDir().mkpath(audioRoot_ + QStringLiteral("/recordings")));
    // The header is built from the size of the samples that follow, so the file is a consistent
    // WAV.
    EXPECT_TRUE(writeBytes(audioRoot_ + QLatin1Char('/') + stored, WavPcm::header(samples.size()) + samples));
    return stored;
  }
  // minutes shifts the lecture's time through at(), which gives the seeded lectures different
  // times: 0, 10 and 20.
  qint64 addLecture(const QString& title, const QString& audio, int minutes) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audio;
    options.durationSec = 1;
    options.status = QStringLiteral("completed");
    return awaitTask(database_->recordings().insert(
        RecordingsCompanion::insert(1, 1, title, QStringLiteral("audio"), at(minutes), std::move(options))));
  }

  // Parents go in before the rows that need their ids: course, lectures, links, then segments,
  // summary, material and its tick, and last the chain node, question, learner state.
  Seed seed() {
    Seed s;
    s.course = addCourse(QStringLiteral("Physics"));
    s.audio = writeWav(QStringLiteral("recordings/a.wav"), 1);
    s.lecture = addLecture(QStringLiteral("Week 1"), s.audio, 0);
    s.other = addLecture(QStringLiteral("Week 2"), writeWav(QStringLiteral("recordings/b.wav"), 2), 10);
    // Without audio and without a link; the case that links a lecture to a course uses it.
    s.loose = addLecture(QStringLiteral("Loose"), QString(), 20);
    link(s.lecture, s.course);
    link(s.other, s.course);
    s.segment = addSegment(s.lecture, 0, QStringLiteral("Heat flows"));
    addSegment(s.other, 0, QStringLiteral("Light bends"));
    addSummary(s.lecture, QStringLiteral(R"({"overview":"Heat","key_points":["k"],"exam_points":["e"]})"));
    // A real file under the course's folder, so deleting the material or the course has a file to
    // deal with.
    const QString path = writeFile(QStringLiteral("course_books/%1/book-0.txt").arg(s.course));
    CourseBooksCompanion::InsertOptions book;
    book.localPath = path;
    s.book = awaitTask(database_->courseBooks().insert(CourseBooksCompanion::insert(
        s.course, QStringLiteral("book-0"), QStringLiteral("local"), QStringLiteral("book-0"), at(0), std::move(book))));
    awaitTask(database_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(s.lecture, s.book)));
    s.node = awaitTask(database_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(s.course, QStringLiteral("e"))));
    const qint64 item = awaitTask(database_->quizItems().insert(
        QuizItemsCompanion::insert(s.node, QStringLiteral("single"), QStringLiteral("q"), at(0))));
    // Read back after the insert, so the item also holds the values the database filled in.
    s.item = awaitTask(database_->quizItems().getSingleOrNull(SelectQuery(database_->quizItems().id.equals(item))));
    awaitTask(database_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(s.node, at(2), at(1))));
    return s;
  }

  // Keeps the provider loaded and notes its name whenever it is built again (its build generation moves,
  // also when the new build ends at once) once the readers have settled.
  template <typename T>
  void watch(const QString& name, const rx::FutureProvider<T>& provider) {
    // Noted under the name the caller passes, which must match the declared reader's name, because
    // the coverage case compares the two as text.
    names_ << name;
    // Firing at once puts a reader that is still loading into loading_ from the start. Without it,
    // settled() could find the set empty before the first load had been noted.
    subscriptions_.push_back(container_->listen(
        provider,
        [this, name](const rx::AsyncValue<T>& value) {
          if (value.isLoading()) loading_.insert(name);
          else loading_.remove(name);
        },
        {.fireImmediately = true}));
    // Listens to the build counter instead of the value, so a rebuild counts even if it ends with
    // an equal result.
    subscriptions_.push_back(container_->listen(rx::detail::FutureGeneration<T>(provider.core()),
                                                [this, name](std::uint64_t) {
                                                  // Builds from the first load are ignored; only those
                                                  // after the test sets watching_ are attributed to
                                                  // the write.
                                                  if (watching_) reloaded_.insert(name);
                                                }));
  }

  // Every declared reader, for the course and the first lecture.
  void watchAll() {
    // Readers that take an argument are watched for one seeded id each, so a reload for another
    // course or lecture would not show up here.
    const Seed& s = seed_;
    watch(QStringLiteral("coursesListProvider"), coursesListProvider);
    watch(QStringLiteral("courseLecturesProvider"), courseLecturesProvider(s.course));
    watch(QStringLiteral("lectureCourseIdProvider"), lectureCourseIdProvider(s.lecture));
    watch(QStringLiteral("lectureCourseNamesProvider"), lectureCourseNamesProvider);
    // Keyed by the stored audio path rather than by a lecture id, so the writes that concern it
    // pass s.audio.
    watch(QStringLiteral("audioDurationProvider"), audioDurationProvider(s.audio));
    watch(QStringLiteral("coursePreviewProvider"), coursePreviewProvider(s.course));
    watch(QStringLiteral("courseHasDomainMaterialProvider"), courseHasDomainMaterialProvider(s.course));
    watch(QStringLiteral("courseHasTranscriptProvider"), courseHasTranscriptProvider(s.course));
    watch(QStringLiteral("courseKeyPointsProvider"), courseKeyPointsProvider(s.course));
    watch(QStringLiteral("courseArgumentsProvider"), courseArgumentsProvider(s.course));
    watch(QStringLiteral("courseDomainsProvider"), courseDomainsProvider(s.course));
    watch(QStringLiteral("lectureDetailProvider"), lectureDetailProvider(s.lecture));
    watch(QStringLiteral("lectureWorkflowProvider"), lectureWorkflowProvider(s.lecture));
    watch(QStringLiteral("courseQuizStatsProvider"), courseQuizStatsProvider(s.course));
    watch(QStringLiteral("courseDueCountProvider"), courseDueCountProvider(s.course));
    watch(QStringLiteral("courseMasteryProvider"), courseMasteryProvider(s.course));
    watch(QStringLiteral("courseReadinessProvider"), courseReadinessProvider(s.course));
    watch(QStringLiteral("courseQuizScopesProvider"), courseQuizScopesProvider(s.course));
    watch(QStringLiteral("todayDueProvider"), todayDueProvider);
    watch(QStringLiteral("todayReadinessProvider"), todayReadinessProvider);
    watch(QStringLiteral("courseNodesProvider"), courseNodesProvider(s.course));
    watch(QStringLiteral("courseNodeCountProvider"), courseNodeCountProvider(s.course));
    watch(QStringLiteral("professorInsightProvider"), professorInsightProvider(s.course));
    watch(QStringLiteral("courseBooksProvider"), courseBooksProvider(s.course));
    watch(QStringLiteral("courseBookProvider"), courseBookProvider(s.book));
    watch(QStringLiteral("recordingMaterialIdsProvider"), recordingMaterialIdsProvider(s.lecture));
  }

  // Two steps: wait until nothing is loading, then watch another 150 ms for a reader that starts
  // again. waitUntil gives false when its time runs out, so the second call is negated: quiet for
  // the whole window means true. A reader that starts loading within it makes the result false.
  bool settled() {
    return waitUntil([this] { return loading_.isEmpty(); }) &&
           !waitUntil([this] { return !loading_.isEmpty(); }, std::chrono::milliseconds(150));
  }

  QString audioRoot_;
  Seed seed_;
  // The names in the order they were watched; also the expected set for the case that deletes all
  // data.
  QStringList names_;
  // Off during the first load, switched on by the test right before the write.
  bool watching_ = false;
  // Filled only by the generation listeners, so a reader that is built twice still appears once.
  QSet<QString> reloaded_;
  QSet<QString> loading_;
  // Holds the subscriptions so the listeners stay active through the test.
  std::vector<rx::Subscription> subscriptions_;
};

using Write = std::function<QCoro::Task<void>(rx::ProviderContainer&, const Seed&)>;

// One write and the exact set of readers that must be built again after it.
struct WriteCase {
  const char* name;
  Write write;
  // Compared as a set, so order and repeats don't matter; the lists joined below overlap in
  // places.
  QStringList reloads;
};

// Lets GoogleTest print the case by name when it shows the parameter, instead of dumping its
// bytes.
std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.name; }

// A task that ends at once. It serves as the callback finishRecording takes, and as the return
// value of a write that has nothing to await.
QCoro::Task<void> done() { co_return; }

// Readers that follow the course's lecture list (they watch it).
const QStringList kLectureList{"courseLecturesProvider", "courseHasDomainMaterialProvider",
                               "courseHasTranscriptProvider", "courseKeyPointsProvider"};
// Built from the list above it. Constants like these are initialised in the order they appear in
// the file, so a list has to stand below the ones it joins, and kCases below them all.
const QStringList kRecordingReaders = kLectureList + QStringList{"lectureDetailProvider", "courseQuizScopesProvider"};
const QStringList kProfessorReaders{"courseArgumentsProvider", "courseDomainsProvider", "professorInsightProvider"};
const QStringList kLearnerReaders{"courseDueCountProvider", "courseMasteryProvider", "courseReadinessProvider",
                                  "todayDueProvider", "todayReadinessProvider"};
// professorInsightProvider is in kProfessorReaders too. The case that deletes a course joins both
// lists, and the repeat disappears when they become a set.
const QStringList kKnowledgeReaders = kLearnerReaders + QStringList{"courseQuizStatsProvider", "courseQuizScopesProvider",
                                                                     "courseNodesProvider", "courseNodeCountProvider",
                                                                     "professorInsightProvider"};
const QStringList kMaterialReaders{"courseBooksProvider", "courseBookProvider", "recordingMaterialIdsProvider"};
const QStringList kCourseReaders{"coursesListProvider", "lectureCourseNamesProvider", "todayDueProvider",
                                 "todayReadinessProvider"};

// The reference points into the service the container holds, so it may be used only while that
// container lives.
LectureWrites& lectures(rx::ProviderContainer& container) { return *container.read(lectureWritesProvider); }

// Writes are plain functions or coroutines that take references. That is sound because the
// container and the seed belong to the fixture, which awaits the task to its end. Each case runs
// as a test of its own with a fresh database, so a write that deletes things doesn't affect the
// next one. For the reloads, a missing entry fails as much as a superfluous one.
const WriteCase kCases[] = {
    {"rename a lecture",
     [](rx::ProviderContainer& c, const Seed& s) { return lectures(c).rename(s.lecture, QStringLiteral("Heat")); },
     kRecordingReaders},
    {"delete a lecture",
     [](rx::ProviderContainer& c, const Seed& s) { return lectures(c).deleteLecture(s.lecture, s.audio); },
     kRecordingReaders + kProfessorReaders +
         QStringList{"lectureCourseIdProvider", "lectureCourseNamesProvider", "audioDurationProvider"}},
    {"delete a lecture's audio",
     [](rx::ProviderContainer& c, const Seed& s) { return lectures(c).clearAudio(s.lecture, s.audio); },
     kRecordingReaders + QStringList{"audioDurationProvider"}},
    {"import an audio file",
     [](rx::ProviderContainer& c, const Seed&) -> QCoro::Task<void> {
       // The new lecture is linked to no course, yet the lecture list and its followers are
       // expected to reload; lectureDetailProvider, watched for another lecture, is not.
       QCoro::Task<qint64> adding = lectures(c).addRecording(RecordingsCompanion::insert(
           1, 1, QStringLiteral("Imported"), QStringLiteral("file"), QDateTime::currentDateTime()));
       co_await std::move(adding);
     },
     QStringList{"courseQuizScopesProvider"} + kLectureList},
    {"finish a recording",
     [](rx::ProviderContainer& c, const Seed& s) {
       // Only the status and the audio path are set; the other columns are left unset in this
       // companion.
       RecordingsCompanion finished;
       finished.status = QStringLiteral("completed");
       finished.audioPath = s.audio;
       return lectures(c).finishRecording(s.lecture, finished, done);
     },
     kRecordingReaders + kProfessorReaders + kLearnerReaders + QStringList{"audioDurationProvider"}},
    {"finish recordings left open",
     [](rx::ProviderContainer& c, const Seed& s) {
       // This call only announces the files and gives no task to await, hence done() to satisfy
       // the signature of Write.
       lectures(c).leftRecordingsFinished({s.audio});
       return done();
     },
     kRecordingReaders + QStringList{"audioDurationProvider"}},
    {"a recording under way writes its rows",
     // Its lines, bookmarks, audio path and minutes reload nothing: finishing it announces them once.
     [](rx::ProviderContainer& c, const Seed& s) -> QCoro::Task<void> {
       // The writes run in sequence because the later ones need the new line's id: add, edit, then
       // remove. With an empty list of reloads, a single rebuilt reader from any of these steps
       // fails the case.
       LectureWrites& writes = lectures(c);
       QCoro::Task<qint64> adding =
           writes.addLiveSegment(TranscriptSegmentsCompanion::insert(s.lecture, 900, QStringLiteral("Live line")));
       const qint64 line = co_await std::move(adding);
       QCoro::Task<void> editing = writes.writeSegmentText(line, QStringLiteral("Live line, edited"));
       co_await std::move(editing);
       QCoro::Task<void> removing = writes.removeSegment(line);
       co_await std::move(removing);
       QCoro::Task<void> marking = writes.addBookmark(s.lecture, 500);
       co_await std::move(marking);
       QCoro::Task<void> storing = writes.storeAudioPath(s.lecture, s.audio);
       co_await std::move(storing);
       QCoro::Task<void> charging = writes.chargeMinutes(1, 1);
       co_await std::move(charging);
       // A row an earlier run left "recording", completed from its file.
       RecordingsCompanion::InsertOptions left;
       left.status = QStringLiteral("recording");
       const RecordingsCompanion row = RecordingsCompanion::insert(
           1, 1, QStringLiteral("Left"), QStringLiteral("audio"), QDateTime::currentDateTime(), std::move(left));
       // The local pointer keeps the database alive across the co_await below.
       const std::shared_ptr<AppDatabase> database = c.read(databaseProvider);
       // Inserted through the table itself, since this row only sets the scene and is not one of
       // the writes under test.
       QCoro::Task<qint64> inserting = database->recordings().insert(row);
       const qint64 leftId = co_await std::move(inserting);
       QCoro::Task<bool> completing = writes.completeLeftRecording(leftId, 2);
       // EXPECT rather than ASSERT: the ASSERT macros contain a plain return, which a coroutine
       // doesn't allow.
       EXPECT_TRUE(co_await std::move(completing));
     },
     {}},
    {"edit a segment",
     [](rx::ProviderContainer& c, const Seed& s) {
       // The lecture list itself stays as it is. Only the lecture's detail and the two readers
       // that say whether the course has a transcript or domain material are built again.
       return lectures(c).editSegment(s.lecture, s.segment, QStringLiteral("Heat moves"));
     },
     {"lectureDetailProvider", "courseHasDomainMaterialProvider", "courseHasTranscriptProvider"}},
    {"delete a segment",
     [](rx::ProviderContainer& c, const Seed& s) { return lectures(c).deleteSegment(s.lecture, s.segment); },
     {"lectureDetailProvider", "courseHasDomainMaterialProvider", "courseHasTranscriptProvider"}},
    {"store a summary",
     [](rx::ProviderContainer& c, const Seed& s) {
       // An empty result is enough, because the reload is expected from the write, whatever the
       // summary contains.
       return lectures(c).storeSummary(s.lecture, LectureSummaryResult());
     },
     {"lectureDetailProvider", "courseHasDomainMaterialProvider", "courseKeyPointsProvider", "courseQuizScopesProvider"}},
    {"delete a summary",
     [](rx::ProviderContainer& c, const Seed& s) { return lectures(c).deleteSummary(s.lecture); },
     {"lectureDetailProvider", "courseHasDomainMaterialProvider", "courseKeyPointsProvider", "courseQuizScopesProvider"}},
    {"merge lectures",
     [](rx::ProviderContainer& c, const Seed& s) -> QCoro::Task<void> {
       // Expects the same readers as deleting a lecture.
       QCoro::Task<qint64> merging = lectures(c).merge(s.course, {s.lecture, s.other}, QStringLiteral("Weeks 1 and 2"));
       co_await std::move(merging);
     },
     kRecordingReaders + kProfessorReaders +
         QStringList{"lectureCourseIdProvider", "lectureCourseNamesProvider", "audioDurationProvider"}},
    {"skip the cloud transcription",
     [](rx::ProviderContainer& c, const Seed& s) {
       // Changes only the state of the lecture's workflow, so a single reader is expected and the
       // lecture's detail must stay untouched.
       return c.read(lectureTranscriptActionsProvider)->skipCloudTranscription(s.lecture);
     },
     {"lectureWorkflowProvider"}},
    {"refresh the teacher model",
     [](rx::ProviderContainer& c, const Seed& s) {
       return c.read(professorModelWritesProvider)->refresh(s.course, QStringLiteral("Physics"), QString(), false);
     },
     kProfessorReaders},
    {"link a lecture to a course",
     [](rx::ProviderContainer& c, const Seed& s) { return c.read(courseActionsProvider)->assignLecture(s.course, s.loose); },
     kLectureList + QStringList{"lectureCourseNamesProvider", "courseQuizScopesProvider"}},
    {"edit a course's professor and syllabus",
     [](rx::ProviderContainer& c, const Seed& s) {
       // Narrower than a rename: the readers that follow a course's name, such as
       // lectureCourseNamesProvider, must not be built again.
       return c.read(courseActionsProvider)->updateCourseMeta(s.course, QStringLiteral("Dr X"), QString());
     },
     {"coursesListProvider"}},
    {"create a course",
     [](rx::ProviderContainer& c, const Seed&) -> QCoro::Task<void> {
       // The local pointer keeps the actions alive until the task they started has ended.
       const std::shared_ptr<CourseActions> courses = c.read(courseActionsProvider);
       QCoro::Task<qint64> creating = courses->createCourse(QStringLiteral("Maths"), QString(), QString());
       co_await std::move(creating);
     },
     kCourseReaders},
    {"rename a course",
     [](rx::ProviderContainer& c, const Seed& s) {
       return c.read(courseActionsProvider)->renameCourse(s.course, QStringLiteral("Physics II"));
     },
     kCourseReaders},
    {"delete a course",
     [](rx::ProviderContainer& c, const Seed& s) { return c.read(courseActionsProvider)->deleteCourse(s.course); },
     kCourseReaders + kKnowledgeReaders + kProfessorReaders + kMaterialReaders + kLectureList +
         QStringList{"lectureCourseIdProvider", "coursePreviewProvider"}},
    {"import a material",
     [](rx::ProviderContainer& c, const Seed& s) -> QCoro::Task<void> {
       const std::shared_ptr<CourseBooksActions> books = c.read(courseBooksActionsProvider);
       QCoro::Task<std::vector<CourseBook>> importing =
           books->importPickedFiles(s.course, {PickedFile{QStringLiteral("notes.txt"), QString(), QByteArray("notes")}});
       co_await std::move(importing);
     },
     kMaterialReaders},
    {"delete a material",
     [](rx::ProviderContainer& c, const Seed& s) -> QCoro::Task<void> {
       // deleteBook takes the whole row, so it is read first. The provider is already loaded by
       // watchAll(), and reading it does not build it again.
       QCoro::Task<std::optional<CourseBook>> reading = c.future(courseBookProvider(s.book));
       const std::optional<CourseBook> book = co_await std::move(reading);
       const std::shared_ptr<CourseBooksActions> books = c.read(courseBooksActionsProvider);
       // Relies on the seeded material still being there; the optional is used without a check.
       QCoro::Task<void> deleting = books->deleteBook(*book);
       co_await std::move(deleting);
     },
     kMaterialReaders},
    {"answer a quiz question",
     [](rx::ProviderContainer& c, const Seed& s) { return c.read(quizActionsProvider)->recordAttempt(s.course, true, *s.item); },
     kLearnerReaders + QStringList{"courseQuizStatsProvider", "courseQuizScopesProvider"}},
    {"reset the learner model",
     [](rx::ProviderContainer& c, const Seed&) { return c.read(appDataWritesProvider)->resetLearnerModel(); },
     kLearnerReaders},
    {"delete all data",
     [](rx::ProviderContainer& c, const Seed&) { return c.read(appDataWritesProvider)->wipeAll(); },
     {}},  // every reader: filled in below
};

// Adds the case as a parameter on top of the fixture. The coverage test uses DataWritesTest
// directly and so runs once, not once per case.
class DataWritesTable : public DataWritesTest, public ::testing::WithParamInterface<WriteCase> {};

// The first settled() has to come before watching_ is set, otherwise the end of the initial load
// would be counted as a reload caused by the write.
TEST_P(DataWritesTable, AWriteReloadsEveryReaderOfWhatItChanged) {
  const WriteCase& c = GetParam();
  watchAll();
  ASSERT_TRUE(settled()) << "the readers did not finish their first load";
  watching_ = true;
  awaitTask(c.write(*container_, seed_));
  ASSERT_TRUE(settled());
  // This one case is recognised by its name, and its own list is empty. If the name changes in the
  // table, it has to change here too, or the test would expect no reload at all.
  const QSet<QString> expected = QString::fromLatin1(c.name) == QLatin1String("delete all data")
                                     ? QSet<QString>(names_.begin(), names_.end())
                                     : QSet<QString>(c.reloads.begin(), c.reloads.end());
  // For the case that skips the cloud transcription, expected holds lectureWorkflowProvider alone.
  // If lectureDetailProvider were built instead, the first would be in missing and the second in
  // extra, and both checks would fail.
  QStringList missing = (expected - reloaded_).values();
  QStringList extra = (reloaded_ - expected).values();
  // A QSet has no stable order; sorting keeps the failure messages the same from run to run.
  missing.sort();
  extra.sort();
  EXPECT_TRUE(missing.isEmpty()) << "not reloaded: " << missing.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(extra.isEmpty()) << "reloaded beyond the table: " << extra.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writes, DataWritesTable, ::testing::ValuesIn(kCases));

// Guards the table above: a reader that is declared but not watched would otherwise go unnoticed
// in all of its cases. It needs no write and doesn't wait for loading, since only the names count.
TEST_F(DataWritesTest, TheTableWatchesEveryDeclaredReader) {
  watchAll();
  QStringList unwatched;
  for (const DataReader& reader : DataReaders::all()) {
    if (!names_.contains(reader.name)) unwatched << reader.name;
  }
  EXPECT_TRUE(unwatched.isEmpty()) << "declared readers the table does not watch: "
                                   << unwatched.join(QStringLiteral(", ")).toStdString();
  // An empty or badly shortened list would pass the loop without a finding, so a minimum size is
  // required. It is a lower bound, not the exact number: watchAll() watches 26.
  EXPECT_GE(DataReaders::all().size(), 20U);
}

}  // namespace
