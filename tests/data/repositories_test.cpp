// The recording, transcript and quota repositories on real database files.

#include "data/repositories/quota_repository.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"

#include "data/data_exceptions.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

using test_support::awaitTask;
using test_support::rowCount;

namespace {

// Noon on a day of March 2026 unless an hour is given, so a higher day is a later time. Whole
// hours come back from the database unchanged, which lets tests compare with at() directly.
QDateTime at(int day, int hour = 12) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0)); }

// The three repositories work on one open database, and tests reach past them through db_ to fill
// or inspect tables for which they use no repository method.
class RepositoryTest : public test_support::TempDatabaseTest {
 protected:
  // The base set-up comes before openDatabase(). All repositories get the same database object, so
  // closing db_ affects each of them.
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
    recordings_ = std::make_unique<RecordingRepository>(db_);
    transcripts_ = std::make_unique<TranscriptRepository>(db_);
    quotas_ = std::make_unique<QuotaRepository>(db_);
  }

  qint64 addRecording(qint64 workspaceId, const QString& title, const QDateTime& createdAt,
                      std::optional<QDateTime> deletedAt = std::nullopt) {
    RecordingsCompanion::InsertOptions options;
    // Without a date the option is left untouched, so the column is not given at all and the row
    // counts as visible.
    if (deletedAt) options.deletedAt = deletedAt;
    return awaitTask(recordings_->createRecording(
        RecordingsCompanion::insert(workspaceId, 1, title, "audio", createdAt, options)));
  }
  // Gives just the required fields, so the speaker keeps the default "Unknown" that the speaker
  // tests expect.
  qint64 addSegment(qint64 recordingId, qint64 startMs, const QString& text) {
    return awaitTask(transcripts_->addSegment(TranscriptSegmentsCompanion::insert(recordingId, startMs, text)));
  }
  // Keeps the row order, so a comparison with a list of titles also checks the sorting.
  static QStringList titles(const std::vector<Recording>& rows) {
    QStringList out;
    for (const Recording& row : rows) out << row.title();
    return out;
  }
  static QStringList texts(const std::vector<TranscriptSegment>& rows) {
    QStringList out;
    for (const TranscriptSegment& row : rows) out << row.originalText();
    return out;
  }
  // The repository returns segments by start time, so a position in the list tells which segment a
  // name belongs to.
  QStringList speakers(qint64 recordingId) {
    QStringList out;
    for (const TranscriptSegment& row : awaitTask(transcripts_->getSegmentsByRecording(recordingId)))
      out << row.speakerName();
    return out;
  }
  // Every row of every table as text, to tell that nothing changed.
  QStringList allRows() {
    QStringList out;
    // Goes through the database's own list of tables, so a table added to that list is covered
    // without a change here.
    for (TableBase* table : db_->allTables()) {
      const SqlResult result =
          awaitTask(db_->customSelect(QStringLiteral("SELECT * FROM \"") + table->sqlName() + QStringLiteral("\"")));
      for (const auto& row : result.rows) {
        QStringList values;
        for (const SqlValue& value : row) values << value.debugText();
        // The table name in front keeps equal values from different tables apart.
        out << table->sqlName() + QStringLiteral(": ") + values.join(QStringLiteral(", "));
      }
    }
    return out;
  }

  // Declared before the repositories, so this pointer is destroyed after them.
  std::shared_ptr<AppDatabase> db_;
  std::unique_ptr<RecordingRepository> recordings_;
  std::unique_ptr<TranscriptRepository> transcripts_;
  std::unique_ptr<QuotaRepository> quotas_;
};

// ---- recordings ----

TEST_F(RepositoryTest, WorkspaceRecordingsAreTheVisibleOnesNewestFirst) {
  addRecording(1, "older", at(2));
  // The latest recording of workspace 1, from day 5, but with a deletion time. It would come first
  // if hidden rows were not filtered out.
  addRecording(1, "merged away", at(5), at(6));
  addRecording(2, "other workspace", at(4));
  addRecording(1, "newest", at(3));

  EXPECT_EQ(titles(awaitTask(recordings_->getRecordingsByWorkspace(1))), QStringList({"newest", "older"}));
  // A workspace without recordings gives an empty list and no error.
  EXPECT_TRUE(awaitTask(recordings_->getRecordingsByWorkspace(77)).empty());
}

TEST_F(RepositoryTest, RecordingByIdFindsHiddenRowsAndNoneForUnknownId) {
  // Hidden from the workspace list by its deletion time, but a lookup by id must still return it.
  const qint64 hidden = addRecording(1, "merged away", at(5), at(6));
  const std::optional<Recording> found = awaitTask(recordings_->getRecordingById(hidden));
  // An assertion and not an expectation, because the lines below read through the optional.
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->title(), "merged away");
  EXPECT_EQ(found->deletedAt(), at(6));
  // Just one recording exists, so its id plus 100 belongs to no row.
  EXPECT_FALSE(awaitTask(recordings_->getRecordingById(hidden + 100)).has_value());
}

TEST_F(RepositoryTest, UpdateRecordingWritesPresentColumnsOnly) {
  const qint64 id = addRecording(1, "lecture", at(2));
  const qint64 other = addRecording(1, "untouched", at(3));
  RecordingsCompanion change;
  // Two columns are present in the companion; the title is absent and has to keep its old value.
  change.status = QStringLiteral("completed");
  change.durationSec = qint64(61);
  EXPECT_EQ(awaitTask(recordings_->updateRecording(id, change)), 1);
  const Recording updated = *awaitTask(recordings_->getRecordingById(id));
  EXPECT_EQ(updated.status(), "completed");
  EXPECT_EQ(updated.durationSec(), 61);
  EXPECT_EQ(updated.title(), "lecture");
  // The second recording still has the default status, so the update was held to the given id.
  EXPECT_EQ(awaitTask(recordings_->getRecordingById(other))->status(), "draft");

  // An unknown id shows as a count of 0, not as an exception, so callers have to look at the
  // result.
  EXPECT_EQ(awaitTask(recordings_->updateRecording(other + 100, change)), 0);
}

// A companion without a present column sends nothing: it still yields 0 on a closed database, where
// any statement fails.
TEST_F(RepositoryTest, EmptyWritesSendNothing) {
  const qint64 id = addRecording(1, "lecture", at(2));
  // From here on any statement that is sent fails, which turns "sends nothing" into something the
  // test can see.
  db_->close();

  EXPECT_EQ(awaitTask(recordings_->updateRecording(id, RecordingsCompanion())), 0);
  EXPECT_NO_THROW(awaitTask(transcripts_->updateSpeakerNames({})));
  EXPECT_NO_THROW(awaitTask(transcripts_->batchInsertSegments({})));

  // The counterpart: with one present column the same call throws. Without this check the calls
  // above could pass because the closed database accepts writes.
  RecordingsCompanion rename;
  rename.title = QStringLiteral("renamed");
  EXPECT_ANY_THROW(awaitTask(recordings_->updateRecording(id, rename)));
}

// What the permanent delete must leave: the recording's chosen materials, knowledge nodes and every
// row of other recordings and courses.
class PermanentDeleteTest : public RepositoryTest {
 protected:
  // Gives both recordings the same dependent rows, so each test can compare what goes with what
  // stays. The target is not linked to a course here; tests that need the link add it.
  void SetUp() override {
    RepositoryTest::SetUp();
    target_ = addRecording(1, "target", at(2));
    other_ = addRecording(1, "other", at(3));
    for (qint64 recording : {target_, other_}) {
      // The id is kept because the emphasis mark two lines down refers to this segment.
      const qint64 segment = addSegment(recording, 0, "line");
      awaitTask(db_->bookmarks().insert(BookmarksCompanion::insert(recording, 500, at(2))));
      awaitTask(db_->emphasisMarks().insert(EmphasisMarksCompanion::insert(recording, segment, "repeated")));
      awaitTask(db_->lectureSummaries().insert(LectureSummariesCompanion::insert(recording, "{}", at(2))));
      awaitTask(db_->recordingAudioParts().insert(RecordingAudioPartsCompanion::insert(recording, 0, "recordings/a.wav", 1000)));
      awaitTask(db_->recordingMaterials().insert(RecordingMaterialsCompanion::insert(recording, 4)));
    }
    course_ = awaitTask(db_->courses().insert(CoursesCompanion::insert(1, "Physics", at(1))));
    otherCourse_ = awaitTask(db_->courses().insert(CoursesCompanion::insert(1, "History", at(1))));
    // The other recording belongs to the other course, so a delete that reaches too far would show
    // in its link or in the arguments of that course.
    awaitTask(db_->lectureCourses().insert(LectureCoursesCompanion::insert(other_, otherCourse_)));
    // Two arguments, so that marking one of them and missing the rest would be noticed.
    for (qint64 rank : {1, 2}) {
      awaitTask(db_->courseArguments().insert(CourseArgumentsCompanion::insert(course_, "thesis", rank, "claim", at(1))));
    }
    awaitTask(db_->courseArguments().insert(CourseArgumentsCompanion::insert(otherCourse_, "thesis", 1, "claim", at(1))));
  }

  void linkTargetToCourse() {
    awaitTask(db_->lectureCourses().insert(LectureCoursesCompanion::insert(target_, course_)));
  }
  // One entry for each argument in rank order. The length counts too: a deleted argument would
  // make the list shorter and fail the comparison.
  std::vector<bool> staleMarks(qint64 course) {
    const CourseArgumentsTable& arguments = db_->courseArguments();
    std::vector<bool> marks;
    const SelectQuery query = SelectQuery(arguments.courseId.equals(course)).orderBy(arguments.rank.asc());
    for (const CourseArgument& argument : awaitTask(arguments.select(query))) marks.push_back(argument.stale());
    return marks;
  }
  // The table name can't be bound and is placed in the text, while the id travels as an argument.
  // It works for tables that have a recording_id column.
  qint64 rowsOf(const QString& table, qint64 recordingId) {
    const SqlResult result = awaitTask(db_->customSelect(
        QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE recording_id = ?").arg(table), {recordingId}));
    return result.rows.at(0).at(0).integer();
  }

  qint64 target_ = 0;
  qint64 other_ = 0;
  qint64 course_ = 0;
  qint64 otherCourse_ = 0;
};

// Tables whose rows must go with the recording. recording_materials is left out on purpose, since
// those rows stay. In lecture_courses the target has a row only after linkTargetToCourse().
const QStringList kDependentTables = {"transcript_segments", "bookmarks", "emphasis_marks", "lecture_summaries",
                                      "recording_audio_parts", "lecture_courses"};

TEST_F(PermanentDeleteTest, DeletesTheRecordingWithItsRowsAndMarksItsCourseStale) {
  linkTargetToCourse();
  awaitTask(recordings_->permanentlyDeleteRecording(target_));

  EXPECT_FALSE(awaitTask(recordings_->getRecordingById(target_)).has_value());
  for (const QString& table : kDependentTables) {
    // For the target 0 rows and for the other recording its 1 row from the set-up, in each table.
    // For lecture_courses that 1 is the link to the other course.
    EXPECT_EQ(rowsOf(table, target_), 0) << table.toStdString();
    EXPECT_EQ(rowsOf(table, other_), 1) << table.toStdString();
  }
  // The chosen material outlives its recording.
  EXPECT_EQ(rowsOf("recording_materials", target_), 1);
  EXPECT_TRUE(awaitTask(recordings_->getRecordingById(other_)).has_value());
  // Both arguments of the target's course are marked and still there, and the argument of the
  // other course is not marked.
  EXPECT_EQ(staleMarks(course_), std::vector<bool>({true, true}));
  EXPECT_EQ(staleMarks(otherCourse_), std::vector<bool>({false}));
}

TEST_F(PermanentDeleteTest, RecordingWithoutCourseTouchesNoArgument) {
  awaitTask(recordings_->permanentlyDeleteRecording(target_));
  EXPECT_FALSE(awaitTask(recordings_->getRecordingById(target_)).has_value());
  EXPECT_EQ(rowsOf("transcript_segments", target_), 0);
  // The arguments exist, but without a link from the target to their course the delete has no
  // course to mark.
  EXPECT_EQ(staleMarks(course_), std::vector<bool>({false, false}));
  EXPECT_EQ(staleMarks(otherCourse_), std::vector<bool>({false}));
}

TEST_F(PermanentDeleteTest, UnknownIdChangesNothing) {
  // With the link in place a wrong delete would have a course to mark stale, so the comparison of
  // all rows can catch that too.
  linkTargetToCourse();
  const QStringList before = allRows();
  // The sum plus 100 is above both ids, so it can't hit either recording.
  awaitTask(recordings_->permanentlyDeleteRecording(target_ + other_ + 100));
  EXPECT_EQ(allRows(), before);
}

// ---- transcript segments ----

TEST_F(RepositoryTest, SegmentsComeByStartWithEqualStartsInInsertOrder) {
  // The starts arrive as 500, 0, 500, 200 for recording 1. Sorted they give a, a2 and then the two
  // at 500, where b precedes c because it was inserted first.
  addSegment(1, 500, "b");
  addSegment(2, 0, "other recording");
  addSegment(1, 0, "a");
  addSegment(1, 500, "c");
  addSegment(1, 200, "a2");
  EXPECT_EQ(texts(awaitTask(transcripts_->getSegmentsByRecording(1))), QStringList({"a", "a2", "b", "c"}));
  EXPECT_TRUE(awaitTask(transcripts_->getSegmentsByRecording(9)).empty());
}

TEST_F(RepositoryTest, SegmentUpdateAndDelete) {
  const qint64 first = addSegment(1, 0, "helo");
  const qint64 second = addSegment(1, 1000, "world");
  TranscriptSegmentsCompanion edit;
  edit.originalText = QStringLiteral("hello");
  EXPECT_EQ(awaitTask(transcripts_->updateSegment(first, edit)), 1);
  // No segment has this id, so the count is 0 and the edit is lost without an error.
  EXPECT_EQ(awaitTask(transcripts_->updateSegment(second + 10, edit)), 0);
  EXPECT_EQ(awaitTask(transcripts_->deleteSegment(second)), 1);
  // Deleting the same segment again gives 0, so a repeated call does no harm.
  EXPECT_EQ(awaitTask(transcripts_->deleteSegment(second)), 0);
  EXPECT_EQ(texts(awaitTask(transcripts_->getSegmentsByRecording(1))), QStringList({"hello"}));
}

TEST_F(RepositoryTest, SpeakerNamesAreWrittenAndUnknownIdsSkipped) {
  const qint64 first = addSegment(1, 0, "a");
  addSegment(1, 100, "b");
  const qint64 third = addSegment(1, 200, "c");
  // The third id belongs to no segment. It must neither raise an error nor keep the other two
  // names from being written.
  const std::map<qint64, QString> names = {{first, "Speaker A"}, {third, "Speaker B"}, {third + 50, "Speaker C"}};
  awaitTask(transcripts_->updateSpeakerNames(names));
  // The middle segment was not in the map and keeps its default name.
  EXPECT_EQ(speakers(1), QStringList({"Speaker A", "Unknown", "Speaker B"}));
}

// Both batches are all or nothing: a statement that fails inside one (refused here by a trigger) leaves
// every row as it was.
TEST_F(RepositoryTest, FailingBatchesWriteNothing) {
  const qint64 first = addSegment(1, 0, "a");
  const qint64 second = addSegment(1, 100, "b");
  // RAISE(ABORT) fails just the statement that fired the trigger and undoes no earlier one, so
  // restoring the rest is up to the batch.
  awaitTask(db_->customStatement("CREATE TRIGGER refuse_name BEFORE UPDATE ON transcript_segments "
                                 "WHEN NEW.speaker_name = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  awaitTask(db_->customStatement("CREATE TRIGGER refuse_text BEFORE INSERT ON transcript_segments "
                                 "WHEN NEW.original_text = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  // A std::map runs in key order, so the valid name comes before the refused one and there is an
  // earlier write to undo.
  const std::map<qint64, QString> names = {{first, "Speaker A"}, {second, "refused"}};
  EXPECT_ANY_THROW(awaitTask(transcripts_->updateSpeakerNames(names)));
  EXPECT_EQ(speakers(1), QStringList({"Unknown", "Unknown"}));

  std::vector<TranscriptSegmentsCompanion> batch;
  batch.push_back(TranscriptSegmentsCompanion::insert(1, 300, "x"));
  // Placed after a valid segment for the same reason: the first insert has to be taken back.
  batch.push_back(TranscriptSegmentsCompanion::insert(1, 400, "refused"));
  EXPECT_ANY_THROW(awaitTask(transcripts_->batchInsertSegments(batch)));
  // The two segments from the start of the test; "x" didn't stay.
  EXPECT_EQ(rowCount(*db_, "transcript_segments"), 2);
}

TEST_F(RepositoryTest, BatchInsertKeepsListOrder) {
  std::vector<TranscriptSegmentsCompanion> batch;
  // Every segment starts at 0, so the start time can't decide the order and the texts 0 to 4 show
  // the order of insertion.
  for (int i = 0; i < 5; ++i) batch.push_back(TranscriptSegmentsCompanion::insert(3, 0, QString::number(i)));
  awaitTask(transcripts_->batchInsertSegments(batch));
  // Equal starts come back in insert order, so the list order is the id order.
  EXPECT_EQ(texts(awaitTask(transcripts_->getSegmentsByRecording(3))), QStringList({"0", "1", "2", "3", "4"}));
}

TEST_F(RepositoryTest, InvalidSegmentInBatchIsRefusedAndNothingOfTheBatchStays) {
  std::vector<TranscriptSegmentsCompanion> batch;
  batch.push_back(TranscriptSegmentsCompanion::insert(1, 0, "fine"));
  // The text is required and left out, so validation must refuse this companion although the one
  // before it is fine.
  TranscriptSegmentsCompanion missingText;
  missingText.recordingId = qint64(1);
  missingText.startMs = qint64(10);
  batch.push_back(missingText);
  // The exception type shows that validation stopped the batch, not the database.
  EXPECT_THROW(awaitTask(transcripts_->batchInsertSegments(batch)), InvalidDataException);
  EXPECT_EQ(rowCount(*db_, "transcript_segments"), 0);
}

// ---- minute counter ----

TEST_F(RepositoryTest, DeductMinutesStaysWithinTheTotal) {
  // User 7 starts with 22 of 120 minutes used and user 8 with none.
  UsageQuotasCompanion::InsertOptions used;
  used.usedMinutes = qint64(22);
  awaitTask(db_->usageQuotas().insert(UsageQuotasCompanion::insert(7, 120, at(30), used)));
  awaitTask(db_->usageQuotas().insert(UsageQuotasCompanion::insert(8, 120, at(30))));

  struct Step {
    qint64 minutes;
    qint64 userId;
    bool added;
    qint64 usedAfter;
  };
  // The minutes come first and the user second, as in deductMinutes(). For user 7, 22 + 98 = 120
  // just fits, 1 more is refused, and 0 passes even at the limit. For user 8, 121 is over 120 and
  // nothing is charged, not even a part. The order matters, since the steps of user 7 build on
  // each other.
  const Step steps[] = {{98, 7, true, 120}, {1, 7, false, 120}, {0, 7, true, 120}, {121, 8, false, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "+" << step.minutes << " for user " << step.userId);
    EXPECT_EQ(awaitTask(quotas_->deductMinutes(step.minutes, step.userId)), step.added);
    EXPECT_EQ(awaitTask(quotas_->getQuotaByUser(step.userId))->usedMinutes(), step.usedAfter);
  }
  // A user without a quota row is refused, and the next check shows that no row was made for them.
  EXPECT_FALSE(awaitTask(quotas_->deductMinutes(1, 99)));
  EXPECT_FALSE(awaitTask(quotas_->getQuotaByUser(99)).has_value());
}

// Overlapping charges cannot both pass against the same old value.
TEST_F(RepositoryTest, OverlappingDeductionsNeverExceedTheTotal) {
  UsageQuotasCompanion::InsertOptions used;
  used.usedMinutes = qint64(100);
  awaitTask(db_->usageQuotas().insert(UsageQuotasCompanion::insert(7, 120, at(30), used)));
  // A QCoro task starts when it is called, so both charges are under way before either result is
  // awaited.
  QCoro::Task<bool> first = quotas_->deductMinutes(15, 7);
  QCoro::Task<bool> second = quotas_->deductMinutes(15, 7);
  // Each true counts as 1, so the sum is the number of charges that passed, whichever of them came
  // first.
  const int added = int(awaitTask(std::move(first))) + int(awaitTask(std::move(second)));
  EXPECT_EQ(added, 1);
  // 100 + 15 = 115 fits into 120, but a second 15 would make 130. Had both charges checked against
  // the old 100, both would have passed.
  EXPECT_EQ(awaitTask(quotas_->getQuotaByUser(7))->usedMinutes(), 115);
}

}  // namespace
