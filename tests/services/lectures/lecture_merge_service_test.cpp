// The lecture merge and the repair of a merged lecture over a real database file and real WAV files in
// the data root. Audio that is not app PCM is a small file measured by a scripted probe.

#include "services/lectures/lecture_merge_service.h"

#include "l10n/l10n.h"
#include "platform/player/mpv_audio_player.h"
#include "services/audio/wav_pcm.h"
#include "support/audio_fixtures.h"
#include "support/fake_clock.h"
#include "support/fixed_data_root.h"
#include "support/temp_database.h"
#include "support/test_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using test_support::awaitTask;
using test_support::pcmPattern;
using test_support::readBytes;
using test_support::writeBytes;

namespace {

// The clock's start in milliseconds. File names carry the full value, while deletion times keep
// whole seconds, here 1'700'000'123.
constexpr qint64 kStamp = 1'700'000'123'456;
constexpr qint64 kCourse = 7;
constexpr qint64 kOtherCourse = 8;
const QDateTime kFirstDay = QDateTime::fromSecsSinceEpoch(1'690'000'000);

// Multiplies before it divides, since 900 / 1000 in integers would be 0 and the length of a short
// gap would be lost.
qint64 msBytes(qint64 ms) { return ms * WavPcm::byteRate / 1000; }
QByteArray silence(qint64 ms) { return QByteArray(msBytes(ms), '\0'); }

// A lecture row to insert: its audio, its duration, its course and when it was recorded (days after
// the first day) or deleted.
struct LectureSpec {
  // The tests fill this struct by position, so the order of the fields matters and a new field
  // belongs at the end.
  QString title;
  int day = 0;
  // Usually relative to the data root. Empty stands for a lecture without a single file: it has
  // parts or no audio at all.
  QString audioPath;
  // What the row claims, independent of the file's real length. The repair tests set the two apart
  // on purpose.
  qint64 durationSec = 0;
  // With `nullopt` no course link is inserted, which makes a lecture that belongs to no course.
  std::optional<qint64> courseId = kCourse;
  // Sources of one merge share one deletion time, so the repair tests give the same value to
  // lectures that belong together.
  std::optional<QDateTime> deletedAt;
};

// Gives each test a service over a fresh database, with a clock and a duration probe the test
// controls. Helpers write audio and rows, the test runs a merge or a repair, and other helpers
// read back rows, parts and files to compare them with patterns built from the same seeds.
class LectureMergeServiceTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the database opened next relies on its set-up.
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
    root_ = awaitTask(AppDataDir::path());
    clock_ = std::make_shared<test_support::FakeClock>(kStamp);
    // The probe reads the fixture's map at the time of the call, so a test can register files
    // after the service was built.
    LectureMergeService::DurationProbe probe = [this](QString path) { return probeFile(path); };
    service_ = std::make_shared<LectureMergeService>(db_, probe, clock_);
  }

  // Logs each path it is asked for and answers 0 for one that no test registered. The path is
  // taken by value because a coroutine may outlive the caller's argument.
  QCoro::Task<int> probeFile(QString path) {
    probed_ << path;
    co_return probeSeconds_.value(path, 0);
  }

  QString abs(const QString& stored) const { return root_ + QLatin1Char('/') + stored; }

  // An app-PCM WAV of `ms` under the data root with samples of `seed`; returns its stored path.
  QString writeWav(const QString& stored, qint64 ms, int seed) {
    // The seed makes each source's samples recognisable, so a joined file shows which source lies
    // where.
    const QByteArray samples = pcmPattern(msBytes(ms), seed);
    // EXPECT instead of ASSERT here and in the other helpers that return a value: a fatal
    // assertion needs a function returning void.
    EXPECT_TRUE(QDir().mkpath(QFileInfo(abs(stored)).absolutePath()));
    EXPECT_TRUE(writeBytes(abs(stored), WavPcm::header(samples.size()) + samples));
    return stored;
  }
  // A compressed file the probe reports as `seconds` long.
  QString writeCompressed(const QString& stored, int seconds) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(abs(stored)).absolutePath()));
    // The explicit length 20 covers the whole literal, and nothing in it is a WAV header, so the
    // service has to ask the probe.
    EXPECT_TRUE(writeBytes(abs(stored), QByteArray("ID3\x04 not a wave file", 20)));
    // Keyed by the absolute path, the form in which the service hands files to the probe.
    probeSeconds_[abs(stored)] = seconds;
    return stored;
  }

  // Inserts the recording and, if the spec names a course, the link that puts it there. Returns
  // the recording's id, which the merge and the repair take.
  qint64 addLecture(const LectureSpec& spec) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = spec.audioPath;
    options.durationSec = spec.durationSec;
    // Language and translation settings are set here so that a test can see the merged row take
    // them over from its sources.
    options.language = QStringLiteral("de");
    options.translateEnabled = true;
    options.translateTargetLang = QStringLiteral("en");
    options.status = QStringLiteral("completed");
    options.deletedAt = spec.deletedAt;
    const RecordingsCompanion row = RecordingsCompanion::insert(3, 4, spec.title, QStringLiteral("audio"),
                                                                kFirstDay.addDays(spec.day), options);
    const qint64 id = awaitTask(db_->recordings().insert(row));
    if (spec.courseId) awaitTask(db_->lectureCourses().insert(LectureCoursesCompanion::insert(id, *spec.courseId)));
    return id;
  }
  // An `endMs` of 0 stands for a segment whose end is open. An end beyond the lecture's audio
  // makes the merge fill the difference with silence.
  qint64 addSegment(qint64 recordingId, qint64 startMs, qint64 endMs) {
    TranscriptSegmentsCompanion::InsertOptions options;
    options.endMs = endMs;
    return awaitTask(
        db_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(recordingId, startMs, "text", options)));
  }

  Recording recording(qint64 id) {
    return awaitTask(db_->recordings().getSingle(SelectQuery(db_->recordings().id.equals(id))));
  }
  std::vector<RecordingAudioPart> parts(qint64 id) {
    const RecordingAudioPartsTable& table = db_->recordingAudioParts();
    // Sorted by playing order, so a test can compare the parts by index.
    return awaitTask(table.select(SelectQuery(table.recordingId.equals(id)).orderBy(table.sortOrder.asc())));
  }

  // Every row of every table as text, to see that a failed operation changed nothing.
  QString databaseText() {
    QString text;
    // Walks the schema's own table list, so a table added later is covered without a change here.
    for (const TableInfo& table : schemaTables()) {
      const SqlResult result = awaitTask(
          db_->customSelect(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table.name)));
      for (const auto& row : result.rows) {
        text += table.name + QLatin1Char(':');
        for (const SqlValue& value : row) text += QLatin1Char(' ') + value.debugText();
        text += QLatin1Char('\n');
      }
    }
    return text;
  }
  QStringList recordingsFolder() const {
    // Names only, sorted, so two lists compare directly. A file whose content changed under the
    // same name does not show up here.
    return QDir(root_ + QStringLiteral("/recordings")).entryList(QDir::Files, QDir::Name);
  }

  // The merge's failure text, empty when it did not fail with a refusal.
  QString refusal(qint64 courseId, QList<qint64> ids) {
    // Only a refusal is caught. Another exception passes through and fails the test, and a merge
    // that succeeds returns the empty string, which no expected message equals.
    try {
      awaitTask(service_->mergeLectures(courseId, ids, QString()));
    } catch (const LectureMergeError& error) {
      return error.message();
    }
    return QString();
  }

  // Keeps a written WAV for a person to listen to, and checks it with soxi where sox is installed.
  void keepAndCheckWithSoxi(const QString& path, qint64 expectedSamples) {
    const QString kept = test_support::artifactDir(QStringLiteral("lecture_merge")) + QLatin1Char('/') +
                         QFileInfo(path).fileName();
    // `QFile::copy` does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(kept);
    QFile::copy(path, kept);
    // Without sox the copy is still kept and the test goes on with its own byte comparison.
    if (!test_support::soxiInstalled()) return;
    const test_support::SoxiFacts facts = test_support::soxi(path);
    EXPECT_TRUE(facts.accepted) << facts.output.toStdString();
    EXPECT_EQ(facts.samples, expectedSamples);
    EXPECT_EQ(facts.sampleRate, 16000);
    EXPECT_EQ(facts.channels, 1);
  }

  std::shared_ptr<AppDatabase> db_;
  QString root_;
  // Shared with the service: advancing it changes the stamp in the names of the files written
  // next.
  std::shared_ptr<test_support::FakeClock> clock_;
  // Length in seconds by absolute path, filled by `writeCompressed` and answered by `probeFile`.
  QMap<QString, int> probeSeconds_;
  // Every path the probe was asked for, in order of the calls, to see which files the service
  // could not measure itself.
  QStringList probed_;
  std::shared_ptr<LectureMergeService> service_;
};

// Each selection must fail as a whole. Ids are counted without repeats, so {a, a} is one lecture
// and too few, and one unknown id spoils {a, b, 9999} although a and b would merge.
TEST_F(LectureMergeServiceTest, RefusesBadSelectionsBeforeWritingAnything) {
  const qint64 a = addLecture({"A", 0, writeWav("recordings/a.wav", 1000, 1), 1});
  const qint64 b = addLecture({"B", 1, writeWav("recordings/b.wav", 1000, 2), 1});
  const qint64 deleted = addLecture({"D", 2, writeWav("recordings/d.wav", 1000, 3), 1, kCourse, kFirstDay});
  const qint64 other = addLecture({"O", 3, writeWav("recordings/o.wav", 1000, 4), 1, kOtherCourse});
  const qint64 unlinked = addLecture({"U", 4, writeWav("recordings/u.wav", 1000, 5), 1, std::nullopt});
  // Taken once before all cases, so a write by any one of them shows in the comparison at the end.
  const QString before = databaseText();
  const QStringList filesBefore = recordingsFolder();

  struct Case {
    const char* name;
    QList<qint64> ids;
    // A function, so the expected text is looked up when the case runs, just as the service's own
    // message is.
    std::function<QString()> message;
  };
  const std::vector<Case> cases = {
      {"one id twice", {a, a}, [] { return l10n::tr().mergeNeedTwo(); }},
      {"no id", {}, [] { return l10n::tr().mergeNeedTwo(); }},
      {"a soft-deleted source", {a, deleted}, [] { return l10n::tr().mergeNotFound(); }},
      {"an unknown id", {a, b, 9999}, [] { return l10n::tr().mergeNotFound(); }},
      {"a source of another course", {a, other}, [] { return l10n::tr().mergeSameCourse(); }},
      {"a source without course", {unlinked, b}, [] { return l10n::tr().mergeSameCourse(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(kCourse, c.ids), c.message());
  }
  // Here the two lectures do share a course, but it is not the one the merge was asked for.
  EXPECT_EQ(refusal(kOtherCourse, {a, b}), l10n::tr().mergeSameCourse());
  EXPECT_EQ(databaseText(), before);
  EXPECT_EQ(recordingsFolder(), filesBefore);
  EXPECT_TRUE(probed_.isEmpty());
}

TEST_F(LectureMergeServiceTest, JoinsAppPcmSourcesIntoOneWavAndMovesTheirRows) {
  // Given in reverse: the merge order is the recording order.
  const qint64 second = addLecture({"Second", 5, writeWav("recordings/rec_2.wav", 30000, 2), 30});
  // Inserted second but recorded first, so neither the ids nor the order of the argument match the
  // order the merge must use.
  const qint64 first = addLecture({"First", 1, writeWav("recordings/rec_1.wav", 60000, 1), 60});
  // Ends at 65 s while the audio ends at 60 s. The second lecture therefore starts at 65,000 ms,
  // and that offset is added to each of its times.
  const qint64 firstSegment = addSegment(first, 60000, 65000);
  const qint64 secondSegment = addSegment(second, 1000, 2500);
  // The start moves to 68,000 ms, but the end stays 0: adding the offset would turn an open end
  // into a time.
  const qint64 openSegment = addSegment(second, 3000, 0);

  const KnowledgeNodesTable& nodes = db_->knowledgeNodes();
  // A knowledge node points at a segment and may carry a time of its own, which has to move
  // together with the segment.
  auto addNode = [&](qint64 segment, std::optional<qint64> sourceMs) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.sourceSegmentId = std::optional<qint64>(segment);
    options.sourceMs = sourceMs;
    return awaitTask(nodes.insert(KnowledgeNodesCompanion::insert(kCourse, "node", options)));
  };
  const qint64 firstNode = addNode(firstSegment, 61000);
  const qint64 secondNode = addNode(secondSegment, 1200);
  // A node without a time must stay without one and not become the bare offset.
  const qint64 timelessNode = addNode(openSegment, std::nullopt);
  const qint64 bookmark = awaitTask(db_->bookmarks().insert(BookmarksCompanion::insert(second, 2000, kFirstDay)));
  awaitTask(db_->emphasisMarks().insert(EmphasisMarksCompanion::insert(second, secondSegment, "repeated")));
  awaitTask(db_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(first, 11)));
  // Material 11 hangs on both lectures and 12 on the second only, so the merged lecture must end
  // with two links, not three.
  awaitTask(db_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(second, 11)));
  awaitTask(db_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(second, 12)));
  // A summary of one source does not describe the joined lecture, so the merge is expected to
  // remove it.
  awaitTask(db_->lectureSummaries().insert(LectureSummariesCompanion::insert(first, "{}", kFirstDay)));
  // Built from the course as it was before the merge, so it is expected to be marked stale
  // afterwards.
  awaitTask(db_->courseArguments().insert(CourseArgumentsCompanion::insert(kCourse, "k", 1, "t", kFirstDay)));

  // `second` is given twice and must be joined once. The title holds only blanks and U+FEFF, which
  // `QString::trimmed` would leave in place. It has to count as empty, so the default title is
  // built from the first lecture's.
  const qint64 merged = awaitTask(service_->mergeLectures(kCourse, {second, first, second}, QStringLiteral(" \uFEFF\t")));

  const Recording row = recording(merged);
  EXPECT_EQ(row.title(), l10n::tr().mergedTitle(QStringLiteral("First")));
  EXPECT_EQ(row.type(), QStringLiteral("audio"));
  EXPECT_EQ(row.status(), QStringLiteral("completed"));
  // The merged lecture takes the place of its earliest source in the course's order.
  EXPECT_EQ(row.createdAt(), kFirstDay.addDays(1));
  EXPECT_EQ(row.language(), QStringLiteral("de"));
  EXPECT_TRUE(row.translateEnabled());
  // 60 s of audio, 5 s of silence and 30 s of audio.
  EXPECT_EQ(row.durationSec(), 95);
  EXPECT_EQ(row.audioPath(), QStringLiteral("recordings/merged_%1.wav").arg(kStamp));
  EXPECT_TRUE(parts(merged).empty());

  // 60 s of the first lecture, the 5 s its transcript runs on, then the second lecture.
  const QByteArray samples = pcmPattern(msBytes(60000), 1) + silence(5000) + pcmPattern(msBytes(30000), 2);
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of samples.
  EXPECT_TRUE(readBytes(abs(row.audioPath())) == WavPcm::header(samples.size()) + samples);
  keepAndCheckWithSoxi(abs(row.audioPath()), 95 * 16000);

  const TranscriptSegmentsTable& segments = db_->transcriptSegments();
  // The segments are updated in place and keep their ids, so id order is the order in which they
  // were added above.
  const auto moved = awaitTask(segments.select(SelectQuery(segments.recordingId.equals(merged)).orderBy(segments.id.asc())));
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0].startMs(), 60000);
  EXPECT_EQ(moved[0].endMs(), 65000);
  EXPECT_EQ(moved[1].startMs(), 66000);
  EXPECT_EQ(moved[1].endMs(), 67500);
  EXPECT_EQ(moved[2].startMs(), 68000);
  EXPECT_EQ(moved[2].endMs(), 0);

  auto nodeMs = [&](qint64 id) { return awaitTask(nodes.getSingle(SelectQuery(nodes.id.equals(id)))).sourceMs(); };
  EXPECT_EQ(nodeMs(firstNode), std::optional<qint64>(61000));
  // 1,200 ms in the second lecture plus its offset of 65,000 ms.
  EXPECT_EQ(nodeMs(secondNode), std::optional<qint64>(66200));
  EXPECT_EQ(nodeMs(timelessNode), std::nullopt);

  const Bookmark movedBookmark = awaitTask(db_->bookmarks().getSingle(SelectQuery(db_->bookmarks().id.equals(bookmark))));
  EXPECT_EQ(movedBookmark.recordingId(), merged);
  // 2,000 ms plus the same offset of 65,000 ms.
  EXPECT_EQ(movedBookmark.timestampMs(), 67000);
  const auto marks = awaitTask(db_->emphasisMarks().select());
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].recordingId(), merged);

  const RecordingMaterialsTable& materials = db_->recordingMaterials();
  EXPECT_EQ(awaitTask(materials.select(SelectQuery(materials.recordingId.equals(merged)))).size(), 2u);
  // Material links are copied, not moved: the deleted source still has both of its own.
  EXPECT_EQ(awaitTask(materials.select(SelectQuery(materials.recordingId.equals(second)))).size(), 2u);
  EXPECT_EQ(test_support::rowCount(*db_, "lecture_summaries"), 0);
  EXPECT_TRUE(awaitTask(db_->courseArguments().select())[0].stale());
  const auto link = awaitTask(db_->lectureCourses().getSingle(SelectQuery(db_->lectureCourses().recordingId.equals(merged))));
  EXPECT_EQ(link.courseId(), kCourse);

  // The database keeps whole seconds, so the clock's 456 ms are cut off. Both sources get the same
  // time, and by that a later repair recognises them as one merge.
  const QDateTime deletedAt = QDateTime::fromSecsSinceEpoch(kStamp / 1000);
  for (qint64 source : {first, second}) {
    EXPECT_EQ(recording(source).deletedAt(), std::optional<QDateTime>(deletedAt));
    // A source is only soft-deleted and its file stays, which is what a repair needs to join the
    // audio again.
    EXPECT_TRUE(QFileInfo::exists(abs(recording(source).audioPath())));
  }
}

// One source that is not app PCM is enough to rule out a single WAV, because its bytes cannot be
// appended to PCM samples. The merged lecture then lists the original files in order, with files
// of silence between them.
TEST_F(LectureMergeServiceTest, WritesAudioPartsWithSilenceFilesWhenAClipIsNotAppPcm) {
  const qint64 first = addLecture({"First", 1, writeCompressed("uploads/upload_1.mp3", 60), 60});
  const qint64 second = addLecture({"Second", 2, writeWav("recordings/rec_2.wav", 30000, 2), 30});
  // Runs 5 s past the 60 s that the probe reports, which calls for a silence file of 5,000 ms.
  addSegment(first, 60000, 65000);
  // Lies inside the 30 s of its audio, so no silence follows the last part.
  addSegment(second, 500, 900);

  const qint64 merged = awaitTask(service_->mergeLectures(kCourse, {first, second}, QStringLiteral("\uFEFF Week 3 ")));

  const Recording row = recording(merged);
  EXPECT_EQ(row.title(), QStringLiteral("Week 3"));
  // An empty path goes with a lecture made of parts, the reverse of the single WAV, which has a
  // path and no parts.
  EXPECT_EQ(row.audioPath(), QString());
  EXPECT_EQ(row.durationSec(), 95);
  // Only the MP3 is probed. The app's own WAV is measured without the probe.
  EXPECT_EQ(probed_, QStringList{abs("uploads/upload_1.mp3")});
  const QString gap = QStringLiteral("recordings/merged_gap_%1_1.wav").arg(kStamp);
  const auto written = parts(merged);
  ASSERT_EQ(written.size(), 3u);
  const std::vector<std::pair<QString, qint64>> expected = {
      {"uploads/upload_1.mp3", 60000}, {gap, 5000}, {"recordings/rec_2.wav", 30000}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Positions count from 0 without holes, and the silence takes a position of its own.
    EXPECT_EQ(written[i].sortOrder(), qint64(i));
    EXPECT_EQ(written[i].audioPath(), expected[i].first);
    EXPECT_EQ(written[i].durationMs(), expected[i].second);
  }
  EXPECT_TRUE(readBytes(abs(gap)) == WavPcm::header(msBytes(5000)) + silence(5000));
  keepAndCheckWithSoxi(abs(gap), 5 * 16000);
}

// Smaller rules of the timeline, one merge each: the content of the single WAV or the parts.
TEST_F(LectureMergeServiceTest, FillsShortGapsAndMissingAudio) {
  struct Case {
    const char* name;
    // Called inside the loop, after the tables were emptied. Lectures added while the table of
    // cases is built would be deleted before their merge.
    std::function<QList<qint64>()> arrange;
    QByteArray samples;                    // the single WAV's samples; empty: parts are written
    std::vector<qint64> partDurationsMs;  // the parts, when the audio is written as parts
    // Whole seconds, rounded up: 2,000 + 900 + 1,000 ms are 3.9 s and give 4.
    qint64 durationSec;
  };
  const std::vector<Case> cases = {
      {"a 900 ms overhang is silence inside the single WAV",
       [&] {
         const qint64 a = addLecture({"A", 1, writeWav("recordings/a.wav", 2000, 1), 2});
         // The transcript ends 900 ms after the 2,000 ms of audio. In a single WAV even so short a
         // gap is filled, so the sound stays in step with the transcript.
         addSegment(a, 2000, 2900);
         return QList<qint64>{a, addLecture({"B", 2, writeWav("recordings/b.wav", 1000, 2), 1})};
       },
       pcmPattern(msBytes(2000), 1) + silence(900) + pcmPattern(msBytes(1000), 2),
       {},
       4},
      {"a 900 ms overhang gets no silence part",
       [&] {
         const qint64 a = addLecture({"A", 1, writeCompressed("uploads/a.mp3", 2), 2});
         // The same 900 ms as before, but this time it would need a file of its own. The parts add
         // up to 3 s while the row still says 4.
         addSegment(a, 2000, 2900);
         return QList<qint64>{a, addLecture({"B", 2, writeWav("recordings/b.wav", 1000, 2), 1})};
       },
       {},
       {2000, 1000},
       4},
      {"a lecture without audio is silence of its length",
       [&] {
         // With no file to measure, the row's 3 s decide how much silence stands in for the
         // lecture.
         const qint64 a = addLecture({"A", 1, QString(), 3});
         return QList<qint64>{a, addLecture({"B", 2, writeWav("recordings/b.wav", 2000, 2), 2})};
       },
       silence(3000) + pcmPattern(msBytes(2000), 2),
       {},
       5},
      {"a missing file counts as no audio",
       [&] {
         // The row names a file that was not written. Its claimed 1 s becomes silence and the
         // merge does not fail.
         const qint64 a = addLecture({"A", 1, QStringLiteral("recordings/gone.wav"), 1});
         return QList<qint64>{a, addLecture({"B", 2, writeWav("recordings/b.wav", 2000, 2), 2})};
       },
       silence(1000) + pcmPattern(msBytes(2000), 2),
       {},
       3},
      {"the last lecture's overhang is silence at the end",
       [&] {
         const qint64 a = addLecture({"A", 1, writeWav("recordings/a.wav", 1000, 1), 1});
         const qint64 b = addLecture({"B", 2, writeWav("recordings/b.wav", 1000, 2), 1});
         // The silence is measured from the end of the audio at 1,000 ms to the end of the segment
         // at 2,000 ms. Where the segment starts plays no part.
         addSegment(b, 1500, 2000);
         return QList<qint64>{a, b};
       },
       pcmPattern(msBytes(1000), 1) + pcmPattern(msBytes(1000), 2) + silence(1000),
       {},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the rows of the one before, whose segments and parts would
    // otherwise remain in the tables.
    awaitTask(db_->customStatement("DELETE FROM recordings"));
    awaitTask(db_->customStatement("DELETE FROM lecture_courses"));
    awaitTask(db_->customStatement("DELETE FROM transcript_segments"));
    awaitTask(db_->customStatement("DELETE FROM recording_audio_parts"));
    // A new stamp gives this merge a file name of its own, as the files of earlier cases stay in
    // the folder.
    clock_->advance(std::chrono::seconds(1));
    const qint64 merged = awaitTask(service_->mergeLectures(kCourse, c.arrange(), QString()));
    const Recording row = recording(merged);
    EXPECT_EQ(row.durationSec(), c.durationSec);
    // Empty samples mark the cases that expect parts, so only `partDurationsMs` is compared for
    // them.
    if (c.samples.isEmpty()) {
      EXPECT_EQ(row.audioPath(), QString());
      std::vector<qint64> durations;
      for (const RecordingAudioPart& part : parts(merged)) durations.push_back(part.durationMs());
      EXPECT_EQ(durations, c.partDurationsMs);
    } else {
      EXPECT_TRUE(readBytes(abs(row.audioPath())) == WavPcm::header(c.samples.size()) + c.samples);
    }
  }
}

// A failure after the audio was written: a trigger makes the move of the transcript fail.
TEST_F(LectureMergeServiceTest, FailureAfterTheAudioWasWrittenLeavesDatabaseAndFolderAsTheyWere) {
  struct Case {
    const char* name;
    bool compressedFirst;
  };
  for (const Case& c : {Case{"single WAV", false}, Case{"parts with a silence file", true}}) {
    SCOPED_TRACE(c.name);
    const qint64 a = addLecture({"A", 1, c.compressedFirst ? writeCompressed("uploads/a.mp3", 2)
                                                         : writeWav("recordings/a.wav", 2000, 1), 2});
    // Two seconds past the audio, long enough for a silence file of its own in the case with
    // parts.
    addSegment(a, 2000, 4000);
    const qint64 b = addLecture({"B", 2, writeWav("recordings/b.wav", 1000, 2), 1});
    addSegment(b, 0, 500);
    // The trigger fires on updates only, so segments can still be inserted, while the merge aborts
    // at the first one it moves.
    awaitTask(db_->customStatement(
        "CREATE TRIGGER refuse_move BEFORE UPDATE ON transcript_segments BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Taken after the set-up, so only what the merge itself leaves behind can make a difference.
    const QString before = databaseText();
    const QStringList filesBefore = recordingsFolder();

    // The error comes from the database and is no refusal, so any type of exception is accepted.
    EXPECT_ANY_THROW(awaitTask(service_->mergeLectures(kCourse, {a, b}, QString())));

    EXPECT_EQ(databaseText(), before);
    EXPECT_EQ(recordingsFolder(), filesBefore);
    // Dropped for the retry below and also for the next case, which creates a trigger of the same
    // name.
    awaitTask(db_->customStatement("DROP TRIGGER refuse_move"));
    // The same merge goes through once nothing stands in its way.
    const qint64 merged = awaitTask(service_->mergeLectures(kCourse, {a, b}, QString()));
    // 2 s of audio, 2 s of silence and 1 s of the second lecture.
    EXPECT_EQ(recording(merged).durationSec(), 5);
    awaitTask(db_->customStatement("DELETE FROM recordings"));
    awaitTask(db_->customStatement("DELETE FROM lecture_courses"));
    clock_->advance(std::chrono::seconds(1));
  }
}

// What a merge or a repair ended before its row was written left in the recordings folder goes at the next
// start: merge files that no row names. What a row names (a lecture, a deleted one, an audio part, by a
// stored path of either form), files that are no merge files and files this run wrote stay.
TEST_F(LectureMergeServiceTest, TheNextStartRemovesMergeFilesNoRowNames) {
  addLecture({"merged", 1, writeWav("recordings/merged_1.wav", 100, 1), 1});
  // A soft-deleted lecture still names its file, so the file has to stay.
  addLecture({"deleted", 2, writeWav("recordings/merged_2.wav", 100, 2), 1, kCourse, kFirstDay});
  // The row holds the absolute path. Comparing it as text with paths relative to the root would
  // miss the match and remove a file in use.
  addLecture({"absolute path", 3, abs(writeWav("recordings/merged_3_1.wav", 100, 3)), 1});
  const qint64 parted = addLecture({"parts", 4, QString(), 1});
  const QString gap = writeWav("recordings/merged_gap_4_1.wav", 100, 4);
  // Only the parts table names this file, because the lecture's own path is empty.
  awaitTask(db_->recordingAudioParts().insert(RecordingAudioPartsCompanion::insert(parted, 0, gap, 100)));
  // Left by merges ended before their transaction committed, and by a repair ended before its update.
  const QStringList left = {abs(writeWav("recordings/merged_5.wav", 100, 5)),
                            abs(writeWav("recordings/merged_gap_5_2.wav", 100, 6)),
                            abs(writeWav("recordings/merged_6_1.wav", 100, 7))};
  writeWav("recordings/rec_7.wav", 100, 8);  // a recording's file, named or not, is no merge's
  // One second ahead, so that the files written so far count as older than this start even where
  // file times are coarse.
  const QDateTime start = QDateTime::currentDateTime().addSecs(1);
  // A merge of this run, still writing its file: not touched.
  const QString running = writeWav("recordings/merged_8.wav", 100, 9);
  {
    QFile file(abs(running));
    // `setFileTime` needs an open file, and ReadWrite opens it without cutting its content.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Changed after `start`, which is how the clean-up tells a file of the running program from
    // one left behind.
    ASSERT_TRUE(file.setFileTime(start.addSecs(5), QFileDevice::FileModificationTime));
  }

  // Returns the absolute paths it removed. Their order is not part of the check, so both lists are
  // sorted before they are compared.
  QStringList removed = awaitTask(LectureMergeService::removeUnnamedMergeFiles(*db_, root_, start));
  removed.sort();
  QStringList expected = left;
  expected.sort();
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(recordingsFolder(), (QStringList{"merged_1.wav", "merged_2.wav", "merged_3_1.wav", "merged_8.wav",
                                             "merged_gap_4_1.wav", "rec_7.wav"}));
  // Nothing is left to remove at the start after.
  EXPECT_TRUE(awaitTask(LectureMergeService::removeUnnamedMergeFiles(*db_, root_, start)).isEmpty());
}

// Two merges started together in one millisecond: each writes files of its own, so each merged lecture
// plays its own sources, in the single WAV and in the silence parts alike.
QCoro::Task<std::pair<qint64, qint64>> mergeTogether(std::shared_ptr<LectureMergeService> service,
                                                     QList<qint64> first, QList<qint64> second) {
  // Both tasks are created before either is awaited. A QCoro task starts running at once, so the
  // two merges overlap while the clock stands still.
  QCoro::Task<qint64> one = service->mergeLectures(kCourse, first, QString());
  QCoro::Task<qint64> two = service->mergeLectures(kCourse, second, QString());
  const qint64 a = co_await std::move(one);
  const qint64 b = co_await std::move(two);
  co_return std::pair<qint64, qint64>(a, b);
}

TEST_F(LectureMergeServiceTest, MergesOfOneMillisecondWriteFilesOfTheirOwn) {
  struct Case {
    const char* name;
    bool compressed;  // the first lecture of each pair is not app PCM: parts with a silence file
  };
  for (const Case& c : {Case{"single WAV", false}, Case{"parts with a silence file", true}}) {
    SCOPED_TRACE(c.name);
    QList<qint64> pairs[2];
    for (int p = 0; p < 2; ++p) {
      const QString tag = QString::number(p);
      // Seeds 1 and 2 for the first lectures and 3 and 4 for the second ones give all four sources
      // different samples, so audio mixed up between the merges shows.
      const qint64 a = addLecture({"A" + tag, 1, c.compressed ? writeCompressed("uploads/a" + tag + ".mp3", 2)
                                                             : writeWav("recordings/a" + tag + ".wav", 2000, 1 + p),
                                   2});
      // Each pair's first lecture runs on past its audio by its own length: 1.5 s and 2.5 s of silence.
      addSegment(a, 2000, 3500 + 1000 * p);
      pairs[p] = {a, addLecture({"B" + tag, 2, writeWav("recordings/b" + tag + ".wav", 1000, 3 + p), 1})};
    }

    const auto [first, second] = awaitTask(mergeTogether(service_, pairs[0], pairs[1]));

    QSet<QString> files;
    for (int p = 0; p < 2; ++p) {
      SCOPED_TRACE(p);
      const qint64 merged = p == 0 ? first : second;
      // The silence differs between the pairs too, so a gap file written over by the other merge
      // would have the wrong length.
      const qint64 silenceMs = 1500 + 1000 * p;
      if (!c.compressed) {
        const QString stored = recording(merged).audioPath();
        files.insert(stored);
        const QByteArray samples = pcmPattern(msBytes(2000), 1 + p) + silence(silenceMs) + pcmPattern(msBytes(1000), 3 + p);
        EXPECT_TRUE(readBytes(abs(stored)) == WavPcm::header(samples.size()) + samples) << stored.toStdString();
      } else {
        const auto written = parts(merged);
        ASSERT_EQ(written.size(), 3u);
        // Part 0 is the compressed lecture and part 2 the WAV, which leaves the silence in the
        // middle.
        const QString gap = written[1].audioPath();
        files.insert(gap);
        EXPECT_EQ(written[1].durationMs(), silenceMs);
        EXPECT_TRUE(readBytes(abs(gap)) == WavPcm::header(msBytes(silenceMs)) + silence(silenceMs)) << gap.toStdString();
      }
    }
    // A set drops equal names, so two entries mean that the merges did not share a file.
    EXPECT_EQ(files.size(), 2);
    const QString stem = (c.compressed ? QStringLiteral("recordings/merged_gap_%1_1") : QStringLiteral("recordings/merged_%1")).arg(kStamp);
    // One merge gets the plain name and the other the suffix _1. Which of them gets which is left
    // open.
    EXPECT_EQ(files, (QSet<QString>{stem + ".wav", stem + "_1.wav"}));

    // A repair in the same millisecond keeps its hands off both files.
    if (!c.compressed) {
      const QByteArray before = readBytes(abs(stem + ".wav"));
      // Differs from the deletion time the merges above gave to their sources, so R1 and R2 form a
      // group of their own.
      const QDateTime mergedAt = kFirstDay.addDays(20);
      // The file holds 1 s and the row claims 40, so the repair steps in. R1 and R2 together have
      // those 40 s.
      const qint64 lecture = addLecture({"R", 30, writeWav("recordings/merged_x.wav", 1000, 9), 40});
      addLecture({"R1", 21, writeWav("recordings/r1.wav", 20000, 5), 20, kCourse, mergedAt});
      addLecture({"R2", 22, writeWav("recordings/r2.wav", 20000, 6), 20, kCourse, mergedAt});
      // The sources of the two merges are deleted lectures of the same course. Left as they are,
      // the repair would find several groups and could not tell which one belongs to R.
      awaitTask(db_->customStatement("UPDATE recordings SET deleted_at = NULL WHERE title IN ('A0', 'B0', 'A1', 'B1')"));
      EXPECT_TRUE(awaitTask(service_->repairIncompleteMerge(lecture)));
      // The plain name and _1 are taken by the merges, so the repair moves on to _2.
      EXPECT_EQ(recording(lecture).audioPath(), stem + "_2.wav");
      EXPECT_TRUE(readBytes(abs(stem + ".wav")) == before);
    }
    // The clock is not advanced: the second case expects the same stamp, and its gap files have a
    // stem of their own.
    awaitTask(db_->customStatement("DELETE FROM recordings"));
    awaitTask(db_->customStatement("DELETE FROM lecture_courses"));
    awaitTask(db_->customStatement("DELETE FROM transcript_segments"));
    awaitTask(db_->customStatement("DELETE FROM recording_audio_parts"));
  }
}

// A shortfall of up to 15 s is tolerated, and from 16 s on the row is corrected. There are no
// deleted sources to rejoin here, so a repair changes only the duration, rounded up to whole
// seconds: 100,500 ms become 101.
TEST_F(LectureMergeServiceTest, RepairLeavesLecturesAloneUnlessTheirWavFallsShort) {
  struct Case {
    const char* name;
    qint64 wavMs;
    qint64 durationSec;
    bool repaired;
    qint64 durationAfter;
  };
  const std::vector<Case> cases = {
      {"10 s short", 100000, 110, false, 110},
      {"15 s short", 100000, 115, false, 115},
      {"16 s short", 100000, 116, true, 100},
      {"rounded up", 100500, 200, true, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is written anew with the length of the case, and each case adds a lecture row
    // of its own.
    const qint64 lecture = addLecture({"M", 9, writeWav("recordings/merged_1.wav", c.wavMs, 1), c.durationSec});
    EXPECT_EQ(awaitTask(service_->repairIncompleteMerge(lecture)), c.repaired);
    EXPECT_EQ(recording(lecture).durationSec(), c.durationAfter);
    EXPECT_EQ(recording(lecture).audioPath(), QStringLiteral("recordings/merged_1.wav"));
  }
}

// The files hold 10 s and the rows claim 100, far beyond the tolerance, so it is the reason named
// in each case that must keep the repair away.
TEST_F(LectureMergeServiceTest, RepairNeverTouchesLecturesItCannotJudge) {
  writeWav("recordings/merged_1.wav", 10000, 1);
  writeWav("recordings/rec_1.wav", 10000, 1);
  struct Case {
    const char* name;
    LectureSpec lecture;
  };
  const std::vector<Case> cases = {
      {"parts only", {"P", 9, QString(), 100}},
      {"not a merged lecture", {"R", 9, "recordings/rec_1.wav", 100}},
      {"deleted", {"D", 9, "recordings/merged_1.wav", 100, kCourse, kFirstDay}},
      {"no course", {"N", 9, "recordings/merged_1.wav", 100, std::nullopt}},
      {"audio missing", {"G", 9, "recordings/merged_gone.wav", 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 lecture = addLecture(c.lecture);
    // Taken after the lecture was added, so the comparison covers the repair alone.
    const QString before = databaseText();
    EXPECT_FALSE(awaitTask(service_->repairIncompleteMerge(lecture)));
    EXPECT_EQ(databaseText(), before);
  }
}

TEST_F(LectureMergeServiceTest, RepairRejoinsTheSourcesOfOneMerge) {
  // The shared deletion time marks the lectures as sources of one merge.
  const QDateTime mergedAt = kFirstDay.addDays(10);
  // Added before the earlier one, so joining by id would put the two in the wrong order.
  addLecture({"Later", 2, writeWav("recordings/rec_b.wav", 20000, 2), 20, kCourse, mergedAt});
  addLecture({"Earlier", 1, writeWav("recordings/rec_a.wav", 30000, 1), 30, kCourse, mergedAt});
  // Deleted at the same time but not app PCM, so it cannot go into the WAV and is left out.
  addLecture({"Compressed", 3, writeCompressed("uploads/c.mp3", 5), 5, kCourse, mergedAt});
  // Has the same deletion time but belongs to another course, so it is no source of this lecture.
  addLecture({"Elsewhere", 0, writeWav("recordings/rec_x.wav", 5000, 3), 5, kOtherCourse, mergedAt});
  // Holds only the first source's 30 s where the row claims 50. The missing 20 s are those of the
  // later lecture.
  const qint64 lecture = addLecture({"M", 10, writeWav("recordings/merged_1.wav", 30000, 1), 50});

  EXPECT_TRUE(awaitTask(service_->repairIncompleteMerge(lecture)));

  const Recording row = recording(lecture);
  // The result goes to a new file named by the clock, and the row is switched over to it.
  EXPECT_EQ(row.audioPath(), QStringLiteral("recordings/merged_%1.wav").arg(kStamp));
  EXPECT_EQ(row.durationSec(), 50);
  const QByteArray samples = pcmPattern(msBytes(30000), 1) + pcmPattern(msBytes(20000), 2);
  EXPECT_TRUE(readBytes(abs(row.audioPath())) == WavPcm::header(samples.size()) + samples);
  // The short file is not removed by the repair itself. With no row naming it, the clean-up at a
  // later start can take it.
  EXPECT_TRUE(QFileInfo::exists(abs("recordings/merged_1.wav")));
  keepAndCheckWithSoxi(abs(row.audioPath()), 50 * 16000);
}

// Rejoining needs exactly one group of at least two app-PCM sources with one deletion time.
// Otherwise the lecture keeps its file, and only its duration is set to what the file really
// holds.
TEST_F(LectureMergeServiceTest, RepairOnlyFixesTheDurationWhenTheSourcesCannotBeToldApart) {
  struct Case {
    const char* name;
    std::vector<LectureSpec> deleted;
  };
  const QDateTime firstMerge = kFirstDay.addDays(10);
  // A second deletion time in the same course gives two groups of 30 s and 20 s each, and nothing
  // in their lengths sets them apart.
  const QDateTime secondMerge = kFirstDay.addDays(20);
  const std::vector<Case> cases = {
      {"sources of two merges",
       {{"A", 1, "recordings/rec_a.wav", 30, kCourse, firstMerge},
        {"B", 2, "recordings/rec_b.wav", 20, kCourse, firstMerge},
        {"C", 3, "recordings/rec_c.wav", 30, kCourse, secondMerge},
        {"D", 4, "recordings/rec_d.wav", 20, kCourse, secondMerge}}},
      {"one qualifying lecture",
       {{"A", 1, "recordings/rec_a.wav", 30, kCourse, firstMerge},
        {"Compressed", 2, "uploads/c.mp3", 5, kCourse, firstMerge}}},
  };
  writeWav("recordings/rec_a.wav", 30000, 1);
  writeWav("recordings/rec_b.wav", 20000, 2);
  writeWav("recordings/rec_c.wav", 30000, 3);
  writeWav("recordings/rec_d.wav", 20000, 4);
  writeCompressed("uploads/c.mp3", 5);
  // 30,500 ms against the 100 s in the row is far too short, and rounding up gives the 31 expected
  // below.
  writeWav("recordings/merged_1.wav", 30500, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only rows are cleared. The files were written once and serve both cases.
    awaitTask(db_->customStatement("DELETE FROM recordings"));
    awaitTask(db_->customStatement("DELETE FROM lecture_courses"));
    for (const LectureSpec& spec : c.deleted) addLecture(spec);
    const qint64 lecture = addLecture({"M", 30, "recordings/merged_1.wav", 100});
    const QStringList filesBefore = recordingsFolder();

    // True although nothing was joined, because the row's duration was corrected.
    EXPECT_TRUE(awaitTask(service_->repairIncompleteMerge(lecture)));

    EXPECT_EQ(recording(lecture).audioPath(), QStringLiteral("recordings/merged_1.wav"));
    EXPECT_EQ(recording(lecture).durationSec(), 31);
    // No new file may appear when the sources are not rejoined.
    EXPECT_EQ(recordingsFolder(), filesBefore);
  }
}

// The container's service measures a file that is not app PCM with the playback back end: a 2 s WAV of
// CD format gives 2 s, not the 7 s its row claims.
TEST_F(LectureMergeServiceTest, ProvidedServiceMeasuresOtherFormatsWithThePlayer) {
  // The test needs the real player library and is skipped with the load error where that is not
  // available.
  if (const auto error = MpvAudioPlayer::libraryError()) GTEST_SKIP() << error->toStdString();
  QDir().mkpath(abs("uploads"));
  // Two seconds at 44,100 frames of 4 bytes each: two channels of 16 bits. It is a valid WAV, but
  // not in the app's own format.
  ASSERT_TRUE(writeBytes(abs("uploads/upload_cd.wav"), test_support::wavBytes(pcmPattern(2 * 44100 * 4), 44100, 2)));
  // Only the data root is replaced, so the container builds the service with its real duration
  // probe.
  rx::ProviderContainer container(
      {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root_))});
  const std::shared_ptr<LectureMergeService> service = container.read(lectureMergeServiceProvider);
  EXPECT_EQ(container.read(lectureMergeServiceProvider), service);
  // The helpers work through `db_`, so it has to be the database the container's service reads and
  // writes.
  db_ = container.read(databaseProvider);
  const qint64 a = addLecture({"A", 1, QStringLiteral("uploads/upload_cd.wav"), 7});
  const qint64 b = addLecture({"B", 2, writeWav("recordings/b.wav", 1000, 2), 1});

  const qint64 merged = awaitTask(service->mergeLectures(kCourse, {a, b}, QString()));

  std::vector<qint64> durations;
  for (const RecordingAudioPart& part : parts(merged)) durations.push_back(part.durationMs());
  // The 2 s are measured, 5 s of silence fill up to the 7 s of the row, and the second lecture
  // adds 1 s.
  EXPECT_EQ(durations, (std::vector<qint64>{2000, 5000, 1000}));
  container.dispose();
}

}  // namespace
