// The generated record classes on a real SQLite file: validation and its message, the write and read
// operations, the text and JSON forms, equality and hash, and how stored values are read back.

#include "data/data_exceptions.h"
#include "data/database_fixtures.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QSet>

#include <sqlite3.h>

#include <unordered_set>

using test_support::awaitTask;
using test_support::runSql;

namespace {

// Gives every test its own database file under the temp directory. Tests go through db() for the
// generated table classes, look at sent() to see which SQL left those classes, and use direct()
// for raw SQL that checks or prepares rows without them.
class RecordClassesTest : public test_support::TempDirTest {
 protected:
  // The base set-up has to come first, because tempPath() is asked for the database file right
  // after it.
  void SetUp() override {
    TempDirTest::SetUp();
    db_ = std::make_unique<test_support::SchemaDatabase>(tempPath("records.sqlite"));
  }

  DatabaseTables& db() { return *db_->tables; }
  SqlExecutor& direct() { return *db_->direct; }
  std::vector<SqlStatement>& sent() { return db_->recorder->sent; }

  // The table name is pasted between identifier quotes because SQLite can't bind a name as a
  // parameter. count(*) gives one row even for an empty table, so both at(0) calls hold and an
  // empty table reads as 0.
  qint64 count(const QString& table) {
    return runSql(direct(), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).rows.at(0).at(0).integer();
  }

  // Yields the id of the new row. Creator, title and type are fixed, so two calls with the same
  // arguments make rows that differ in nothing but their id; the equality test depends on that.
  qint64 addRecording(qint64 workspace, const QDateTime& createdAt, std::optional<QDateTime> deletedAt = std::nullopt) {
    RecordingsCompanion::InsertOptions options;
    options.deletedAt = deletedAt;
    return awaitTask(db().recordings().insert(RecordingsCompanion::insert(workspace, 1, "Lecture", "audio", createdAt, options)));
  }

  std::unique_ptr<test_support::SchemaDatabase> db_;
};

// A whole second, because the database keeps no fraction and a value with milliseconds wouldn't
// compare equal after reading back. It is in local time so that the text form shows 13:39 in
// whatever zone the test runs.
const QDateTime kJuly4 = QDateTime(QDate(2026, 7, 4), QTime(13, 39), Qt::LocalTime);

// Keeps the order of the rows, so comparing the result checks the sorting as well as the choice of
// rows.
std::vector<qint64> idsOf(const std::vector<Recording>& rows) {
  std::vector<qint64> ids;
  for (const Recording& row : rows) ids.push_back(row.id());
  return ids;
}

}  // namespace

TEST_F(RecordClassesTest, ValidationListsEachMissingFieldInColumnOrderAndSendsNothing) {
  KnowledgeNodesCompanion companion;
  // One field is set so that the message has to show a present slot among absent ones.
  companion.status = "confirmed";
  try {
    awaitTask(db().knowledgeNodes().insert(companion));
    FAIL() << "the insert was sent";
  } catch (const InvalidDataException& error) {
    // All eight slots are printed in column order, present or not, but just two bullets follow.
    // The other absent slots, such as id and parentId, may be left out of an insert and draw no
    // complaint.
    const QString expected = QStringLiteral(
        "Sorry, KnowledgeNodesCompanion(id: Value.absent(), courseId: Value.absent(), parentId: Value.absent(), "
        "domainId: Value.absent(), title: Value.absent(), status: Value(confirmed), sourceSegmentId: Value.absent(), "
        "sourceMs: Value.absent()) cannot be used for that because: \n"
        "• courseId: This value was required, but isn't present\n"
        "• title: This value was required, but isn't present\n");
    EXPECT_EQ(error.message(), expected);
    EXPECT_EQ(error.toString(), "InvalidDataException: " + expected);
  }
  // Checked before count() runs its own query. The list isn't cleared first, so this also relies
  // on the creation of the schema leaving it empty.
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(count("knowledge_nodes"), 0);

  // The same companion is fine as an update: an update requires nothing.
  EXPECT_NO_THROW(db().knowledgeNodes().validateIntegrity(companion, false));
}

TEST_F(RecordClassesTest, LectureCourseInsertRequiresTheRecording) {
  // Without the recording id the row would take the next row id and attach the course to whatever
  // recording has that id.
  LectureCoursesCompanion companion;
  // The course is set and the key is left out, which is the mistake the validation has to catch.
  companion.courseId = 2;
  try {
    awaitTask(db().lectureCourses().insert(companion));
    FAIL() << "the insert was sent";
  } catch (const InvalidDataException& error) {
    // The key column gets a bullet although SQLite itself would accept the insert and choose a
    // number for an integer primary key.
    EXPECT_EQ(error.message(),
              "Sorry, LectureCoursesCompanion(recordingId: Value.absent(), courseId: Value(2)) cannot be used for that "
              "because: \n• recordingId: This value was required, but isn't present\n");
  }
  EXPECT_EQ(count("lecture_courses"), 0);
}

TEST_F(RecordClassesTest, UpdateWithoutPresentValueYieldsZeroAndSendsNoStatement) {
  // Two rows with equal contents: the first is the target, the second shows whether the WHERE
  // clause holds the update back.
  const qint64 id = addRecording(1, kJuly4);
  addRecording(1, kJuly4);
  // Drops the two inserts from the list, so what is found there later comes from the updates
  // alone.
  sent().clear();
  // The id does exist, so 0 here means that nothing was written, not that no row matched.
  EXPECT_EQ(awaitTask(db().recordings().update(RecordingsCompanion(), db().recordings().id.equals(id))), 0);
  EXPECT_TRUE(sent().empty());

  // With a present value it writes that column alone to the matching rows.
  RecordingsCompanion rename;
  rename.title = "Renamed";
  EXPECT_EQ(awaitTask(db().recordings().update(rename, db().recordings().id.equals(id))), 1);
  ASSERT_EQ(sent().size(), 1U);
  // The new title and the id both stand as placeholders, and no other column is named. Naming more
  // columns would overwrite values that the caller never set.
  EXPECT_EQ(sent()[0].sql, "UPDATE \"recordings\" SET \"title\" = ? WHERE \"id\" = ?;");
  // Sorted by id, so index 0 is the renamed row and index 1 the one that must stay as it was.
  const auto rows = awaitTask(db().recordings().select(SelectQuery().orderBy(db().recordings().id.asc())));
  EXPECT_EQ(rows.at(0).title(), "Renamed");
  EXPECT_EQ(rows.at(1).title(), "Lecture");
  // Both rows were made with the same time, so equality shows that the update left createdAt
  // alone.
  EXPECT_EQ(rows.at(0).createdAt(), rows.at(1).createdAt());
}

TEST_F(RecordClassesTest, UpdateOfOneColumnLeavesTheOthers) {
  // 0.75 has an exact binary form, so the JSON text further down shows it without rounding digits.
  awaitTask(db().emphasisMarks().insert(EmphasisMarksCompanion::insert(3, 10, "keyword", {.score = 0.75})));
  EmphasisMarksCompanion move;
  move.recordingId = 9;
  // The filter tests the same column that the update writes. SQLite evaluates it on the old value
  // 3, so the row is found and then gets 9.
  EXPECT_EQ(awaitTask(db().emphasisMarks().update(move, db().emphasisMarks().recordingId.equals(3))), 1);
  const EmphasisMark mark = awaitTask(db().emphasisMarks().getSingle(SelectQuery()));
  // Comparing the whole dump checks the untouched fields together with the order of the keys.
  EXPECT_EQ(mark.toJson().dump(), R"({"id":1,"recordingId":9,"segmentId":10,"reason":"keyword","score":0.75})");
}

TEST_F(RecordClassesTest, TextAndJsonFormsOfARow) {
  RecordingsCompanion::InsertOptions options;
  options.durationSec = 95;
  options.audioPath = "recordings/rec_1.wav";
  options.translateEnabled = true;
  options.status = "completed";
  // Language and translation target are not given, so the zh-TW and the empty text expected below
  // are defaults.
  awaitTask(db().recordings().insert(RecordingsCompanion::insert(1, 2, "Week 1", "audio", kJuly4, options)));
  const Recording row = awaitTask(db().recordings().getSingle(SelectQuery()));
  // The text form leaves strings unquoted, so an empty one shows as nothing between the colon and
  // the comma, while a missing date shows as null. The time is written with milliseconds, which
  // are zero after reading back.
  EXPECT_EQ(row.toString(),
            "Recording(id: 1, workspaceId: 1, creatorId: 2, title: Week 1, type: audio, durationSec: 95, "
            "audioPath: recordings/rec_1.wav, language: zh-TW, translateEnabled: true, translateTargetLang: , "
            "status: completed, createdAt: 2026-07-04 13:39:00.000, deletedAt: null)");
  // JSON carries the time as milliseconds since the epoch, although the column holds seconds. The
  // number is computed from kJuly4 because it changes with the local time zone.
  EXPECT_EQ(row.toJson().dump(),
            R"({"id":1,"workspaceId":1,"creatorId":2,"title":"Week 1","type":"audio","durationSec":95,)"
            R"("audioPath":"recordings/rec_1.wav","language":"zh-TW","translateEnabled":true,"translateTargetLang":"",)"
            R"("status":"completed","createdAt":)" +
                std::to_string(kJuly4.toMSecsSinceEpoch()) + R"(,"deletedAt":null})");

  awaitTask(db().transcriptSegments().insert(TranscriptSegmentsCompanion::insert(1, 0, "Hi", {.confidence = 0.5})));
  EXPECT_EQ(awaitTask(db().transcriptSegments().getSingle(SelectQuery())).toString(),
            "TranscriptSegment(id: 1, recordingId: 1, speakerName: Unknown, startMs: 0, endMs: 0, originalText: Hi, "
            "translatedText: , confidence: 0.5)");

  // A row class whose name differs from its table's, and a companion with the row id slot.
  runSql(direct(), "INSERT INTO sync_queue (entity_type, entity_id, operation) VALUES ('recording', 1, 'insert')");
  // The INSERT above doesn't name payload_json, so the {} comes from the default in the schema and
  // not from a companion.
  EXPECT_EQ(awaitTask(db().syncQueue().getSingle(SelectQuery())).toString(),
            "SyncQueueData(id: 1, entityType: recording, entityId: 1, operation: insert, payloadJson: {}, syncedAt: null)");
  // The rowid slot comes on top of the two real columns and stays absent unless somebody sets it.
  EXPECT_EQ(RecordingMaterialsCompanion::insert(3, 4).toString(),
            "RecordingMaterialsCompanion(recordingId: Value(3), courseBookId: Value(4), rowid: Value.absent())");
  KnowledgeNodesCompanion parent;
  // Assigning nullopt makes the slot present with the value null, which is different from leaving
  // it absent. It therefore yields one column holding null, whereas the untouched slots yield
  // none.
  parent.parentId = std::nullopt;
  EXPECT_TRUE(parent.toString().contains("parentId: Value(null)"));
  EXPECT_EQ(parent.toColumns().size(), 1U);
  EXPECT_TRUE(parent.toColumns().at(0).second.isNull());
}

TEST_F(RecordClassesTest, PointInTimeKeepsWholeSeconds) {
  // 1234 ms is one second and 234 ms; the second must survive and the 234 ms must go.
  const QDateTime withFraction = kJuly4.addMSecs(1234);
  awaitTask(db().bookmarks().insert(BookmarksCompanion::insert(1, 0, withFraction)));
  // Reads the raw column past the row class, which shows that the fraction is already gone in
  // storage: the value is the epoch second of kJuly4 plus 1.
  EXPECT_EQ(runSql(direct(), "SELECT created_at FROM bookmarks").rows[0][0], SqlValue(kJuly4.toSecsSinceEpoch() + 1));
  const Bookmark row = awaitTask(db().bookmarks().getSingle(SelectQuery()));
  EXPECT_EQ(row.createdAt(), kJuly4.addSecs(1));
  EXPECT_NE(row.createdAt(), withFraction);
  // The column stores a bare number without a zone, so the row class decides the zone, and it
  // hands out local time.
  EXPECT_EQ(row.createdAt().timeSpec(), Qt::LocalTime);
}

TEST_F(RecordClassesTest, EqualRowsAndHashes) {
  addRecording(1, kJuly4);
  addRecording(1, kJuly4);
  const auto first = awaitTask(db().recordings().select());
  // A second query builds separate objects, so the comparison below is about field values and not
  // about identity.
  const auto again = awaitTask(db().recordings().select());
  EXPECT_EQ(first[0], again[0]);
  EXPECT_EQ(qHash(first[0]), qHash(again[0]));
  EXPECT_FALSE(first[0] == first[1]);  // ids differ
  // Three entries shrink to two: the copies of the first row fall together, and the second row
  // stays apart by its id. This needs the std::hash support of the row class to agree with its
  // equality.
  const std::unordered_set<Recording> set = {first[0], again[0], first[1]};
  EXPECT_EQ(set.size(), 2U);
  // The Qt container goes through qHash instead, so it is checked separately.
  QSet<Recording> qset = {first[0], again[0]};
  EXPECT_EQ(qset.size(), 1);
  // Points in time compare by instant.
  const QDateTime utc = kJuly4.toUTC();
  // Spells out the values that addRecording() and the defaults produce, in column order, so that
  // the time given in UTC is the one thing that could differ.
  const Recording same(first[0].id(), 1, 1, "Lecture", "audio", 0, "", "zh-TW", false, "", "draft", utc, std::nullopt);
  EXPECT_EQ(same, first[0]);
  // Equal rows must have equal hashes. If the hash took in the time zone, a set could hold the
  // same row twice.
  EXPECT_EQ(same.hash(), first[0].hash());
}

TEST_F(RecordClassesTest, SelectFiltersOrdersAndLimits) {
  const auto& t = db().recordings();
  const qint64 older = addRecording(1, kJuly4);
  const qint64 newer = addRecording(1, kJuly4.addDays(1));
  // The latest recording of workspace 1, but with a deletion time. It would head the list if the
  // isNull() filter failed.
  const qint64 merged = addRecording(1, kJuly4.addDays(2), kJuly4.addDays(3));
  const qint64 elsewhere = addRecording(2, kJuly4.addDays(4));

  // Kept const and used twice: limit(1) has to return a new query, since it can't change this one.
  const SelectQuery listed = SelectQuery(t.workspaceId.equals(1) && t.deletedAt.isNull()).orderBy(t.createdAt.desc());
  EXPECT_EQ(idsOf(awaitTask(t.select(listed))), (std::vector<qint64>{newer, older}));
  EXPECT_EQ(idsOf(awaitTask(t.select(listed.limit(1)))), (std::vector<qint64>{newer}));
  const std::vector<qint64> wanted = {older, merged, elsewhere};
  // All three ids exist, but merged alone has a deletion time, so both halves of the condition are
  // needed for this result.
  EXPECT_EQ(idsOf(awaitTask(t.select(SelectQuery(t.id.isIn(wanted) && t.deletedAt.isNotNull())))), (std::vector<qint64>{merged}));
  // An empty list is a valid condition that matches no row; it must not turn into broken SQL or
  // into no filter.
  EXPECT_EQ(idsOf(awaitTask(t.select(SelectQuery(t.id.isIn(std::vector<qint64>{}))))), std::vector<qint64>{});

  // Exactly one, one or none.
  EXPECT_EQ(awaitTask(t.getSingle(t.id.equals(merged))).deletedAt(), kJuly4.addDays(3));
  // No match is an error for getSingle().
  EXPECT_THROW(awaitTask(t.getSingle(t.id.equals(99))), RowReadException);
  // Workspace 1 has three rows here. More than one match is an error too, and no first row is
  // picked.
  EXPECT_THROW(awaitTask(t.getSingle(t.workspaceId.equals(1))), RowReadException);
  EXPECT_FALSE(awaitTask(t.getSingleOrNull(t.id.equals(99))).has_value());
  EXPECT_EQ(awaitTask(t.getSingleOrNull(t.workspaceId.equals(2)))->id(), elsewhere);
  // The OrNull form forgives a missing row but not several, so it can't hide a filter that is too
  // wide.
  EXPECT_THROW(awaitTask(t.getSingleOrNull(t.workspaceId.equals(1))), RowReadException);

  // Values travel as arguments, never in the statement text.
  sent().clear();
  // The quote in the text would end a string literal if the value were pasted into the statement.
  const QString hostile = QStringLiteral("x'); DROP TABLE recordings; --");
  awaitTask(t.select(t.title.equals(hostile)));
  ASSERT_EQ(sent().size(), 1U);
  EXPECT_EQ(sent()[0].sql, "SELECT * FROM \"recordings\" WHERE \"title\" = ?;");
  EXPECT_EQ(sent()[0].args, std::vector<SqlValue>{hostile});

  // Three rows: older, newer and merged. The table class deletes the row with a deletion time as
  // well, since hiding such rows is up to the filter of the caller.
  EXPECT_EQ(awaitTask(t.deleteWhere(t.workspaceId.equals(1))), 3);
  EXPECT_EQ(awaitTask(t.deleteAll()), 1);
  EXPECT_EQ(count("recordings"), 0);
}

// Fields are found by column name wherever the result puts them: in the table's order, in another order
// (a file whose columns were added later has them at the end), or missing (a nullable field reads empty).
TEST_F(RecordClassesTest, RowsMapByColumnNameWhateverTheColumnOrder) {
  const auto& t = db().recordings();
  const qint64 id = addRecording(3, kJuly4, kJuly4.addDays(1));
  const Recording stored = awaitTask(t.getSingle(t.id.equals(id)));
  // Everything below needs a deletion time. Without one, stored and withoutDeletion would be equal
  // and the case with the missing column would prove nothing.
  ASSERT_EQ(stored.deletedAt(), kJuly4.addDays(1));
  // The same row with an empty deletedAt, which is what the mapping must give when the query
  // doesn't return that column.
  const Recording withoutDeletion(stored.id(), stored.workspaceId(), stored.creatorId(), stored.title(), stored.type(),
                                  stored.durationSec(), stored.audioPath(), stored.language(), stored.translateEnabled(),
                                  stored.translateTargetLang(), stored.status(), stored.createdAt(), std::nullopt);
  // A null expected marks the case with swapped names, which equals neither of the prepared rows.
  struct Case {
    const char* columns;
    const Recording* expected;
  };
  const Case cases[] = {
      {"*", &stored},
      {"deleted_at, created_at, status, translate_target_lang, translate_enabled, language, audio_path, duration_sec, "
       "type, title, creator_id, workspace_id, id",
       &stored},
      {"title AS status, status AS title, id, workspace_id, creator_id, type, duration_sec, audio_path, language, "
       "translate_enabled, translate_target_lang, created_at, deleted_at",
       nullptr},
      {"id, workspace_id, creator_id, title, type, duration_sec, audio_path, language, translate_enabled, "
       "translate_target_lang, status, created_at",
       &withoutDeletion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    // arg() fills the lowest marker first, so the column list goes into %1. The lists contain no
    // percent sign, so the id then lands in %2.
    const SqlResult result = runSql(direct(), QStringLiteral("SELECT %1 FROM recordings WHERE id = %2").arg(c.columns).arg(id));
    ASSERT_EQ(result.rows.size(), 1U);
    const Recording mapped = t.mapRow(SqlRow(result, 0));
    // In the swapped case the stored title "Lecture" arrives as status and the stored status
    // "draft" arrives as title.
    if (c.expected != nullptr) {
      EXPECT_EQ(mapped, *c.expected);
    } else {
      // The names decide, not the positions: the swapped texts land in each other's fields.
      EXPECT_EQ(mapped.title(), stored.status());
      EXPECT_EQ(mapped.status(), stored.title());
    }
  }
}

TEST_F(RecordClassesTest, InsertOrUpdateMovesALectureToAnotherCourse) {
  const auto& t = db().lectureCourses();
  // The yielded number is the recording id, because that column is the key and serves as the row
  // id.
  EXPECT_EQ(awaitTask(t.insertOnConflictUpdate(LectureCoursesCompanion::insert(7, 1))), 7);
  // The key 7 is taken, so the row is changed in place from course 1 to course 2. The result is 7
  // again, although no row was added.
  EXPECT_EQ(awaitTask(t.insertOnConflictUpdate(LectureCoursesCompanion::insert(7, 2))), 7);
  const auto rows = awaitTask(t.select());
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].toJson().dump(), R"({"recordingId":7,"courseId":2})");
  // A plain insert of the same recording is refused by the key.
  try {
    awaitTask(t.insert(LectureCoursesCompanion::insert(7, 3)));
    FAIL() << "a second row for one recording was accepted";
  } catch (const SqlException& error) {
    // The extended code tells a clash of the primary key from other constraint failures, which
    // share the same basic code.
    EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }
}

TEST_F(RecordClassesTest, InsertOrIgnoreSkipsAPairAlreadyPresent) {
  const auto& t = db().recordingMaterials();
  const std::optional<qint64> first = awaitTask(t.insertOrIgnore(RecordingMaterialsCompanion::insert(1, 2)));
  EXPECT_TRUE(first.has_value());
  // The skipped insert raises nothing; the empty result is how the caller learns that no row was
  // written.
  EXPECT_FALSE(awaitTask(t.insertOrIgnore(RecordingMaterialsCompanion::insert(1, 2))).has_value());
  // The key is the pair, so the same recording with another book is a new row.
  EXPECT_TRUE(awaitTask(t.insertOrIgnore(RecordingMaterialsCompanion::insert(1, 3))).has_value());
  EXPECT_EQ(count("recording_materials"), 2);
}

TEST_F(RecordClassesTest, UniqueRefusalReachesTheWriter) {
  awaitTask(db().users().insert(UsersCompanion::insert("u-1", "a@example.org", "A", kJuly4)));
  try {
    // Mail and name differ from the first user, so the refusal can come from the repeated uid
    // alone.
    awaitTask(db().users().insert(UsersCompanion::insert("u-1", "b@example.org", "B", kJuly4)));
    FAIL() << "a second user with the same uid was accepted";
  } catch (const SqlException& error) {
    // The UNIQUE code and not the primary key one: uid has its own constraint beside the row's id.
    EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
  }
  EXPECT_EQ(count("users"), 1);
}

TEST_F(RecordClassesTest, BatchIsAtomic) {
  const auto& t = db().transcriptSegments();
  std::vector<SqlStatement> batch;
  // insertStatement() validates and builds the SQL without running it, so statements can be
  // collected and sent together.
  batch.push_back(t.insertStatement(TranscriptSegmentsCompanion::insert(1, 0, "one")));
  batch.push_back(t.insertStatement(TranscriptSegmentsCompanion::insert(1, 1000, "two")));
  awaitTask(direct().executeBatch(batch));
  EXPECT_EQ(count("transcript_segments"), 2);

  // A failing statement rolls back the ones before it.
  std::vector<SqlStatement> failing;
  failing.push_back(t.insertStatement(TranscriptSegmentsCompanion::insert(1, 2000, "three")));
  failing.push_back(db().users().insertStatement(UsersCompanion::insert("u", "e", "n", kJuly4)));
  // The same user a second time breaks the unique uid, so the batch fails at its third statement,
  // after two that would succeed.
  failing.push_back(db().users().insertStatement(UsersCompanion::insert("u", "e", "n", kJuly4)));
  EXPECT_THROW(awaitTask(direct().executeBatch(failing)), SqlException);
  // Still the two from the first batch; "three" had been inserted before the failure and was
  // undone.
  EXPECT_EQ(count("transcript_segments"), 2);
  // The first user insert was valid by itself and still has to go with the rest.
  EXPECT_EQ(count("users"), 0);

  // Validation happens while the batch is built, before anything is sent.
  EXPECT_THROW(t.insertStatement(TranscriptSegmentsCompanion()), InvalidDataException);
}

TEST_F(RecordClassesTest, TableObjectsAndAliases) {
  auto& recordings = db().recordings();
  EXPECT_EQ(&recordings, &db().recordings());  // made once
  EXPECT_EQ(recordings.aliasedName(), "recordings");
  // SQLite calls the row that an upsert failed to insert "excluded". The alias changes the name
  // used in expressions, while sqlName() stays the real table.
  const RecordingsTable excluded = recordings.createAlias("excluded");
  EXPECT_EQ(excluded.aliasedName(), "excluded");
  EXPECT_EQ(excluded.sqlName(), "recordings");
  // The alias counts in the comparison; otherwise a column of the new row could be mistaken for
  // one of the stored row.
  EXPECT_FALSE(excluded == recordings);
  // Two alias objects made separately are equal, so equality goes by value and not by address. The
  // hash has to follow the same rule.
  EXPECT_TRUE(excluded == recordings.createAlias("excluded"));
  EXPECT_EQ(qHash(excluded), qHash(recordings.createAlias("excluded")));
  // The cast picks the comparison of the common base, which takes tables of different classes.
  EXPECT_FALSE(static_cast<const TableBase&>(recordings) == db().bookmarks());
  EXPECT_EQ(recordings.primaryKey(), QStringList{"id"});
  // A list of keys, each a list of columns: this is one key over three columns, not three keys.
  EXPECT_EQ(db().courseBooks().uniqueKeys(), (std::vector<QStringList>{{"course_id", "source", "source_id"}}));
  EXPECT_EQ(db().recordingFolders().primaryKey(), (QStringList{"recording_id", "folder_id"}));
}

// Stored values of a file written by someone else: a table of the same name with loose columns.
TEST(RecordReadBack, ConvertsStoredValuesAndRefusesNullInANotNullColumn) {
  test_support::SchemaDatabase scratch(test_support::artifactDir(QStringLiteral("schema")) + "/read_back.sqlite");
  SqlExecutor& sql = *scratch.direct;
  runSql(sql, "DROP TABLE recording_shares");
  // Columns without a type have no affinity, so SQLite stores each value just as it is written.
  // With typed columns '42' would already become a number on the way in, and the conversion on
  // reading wouldn't be tested.
  runSql(sql, "CREATE TABLE recording_shares (id, recording_id, shared_by, shared_to_user_id, permission, is_live_text_enabled)");
  // Read back, 12.9 gives 12, '42' gives 42, -3.7 gives -3, the number 5 gives the text "5", and 7
  // gives true.
  runSql(sql, "INSERT INTO recording_shares VALUES (1, 12.9, '42', -3.7, 5, 7)");
  runSql(sql, "INSERT INTO recording_shares VALUES (2, 1, 1, 1, 'view', 0)");
  // 0.5 shows that the flag is compared with 0 before any truncation; cut to an integer first, it
  // would read as false.
  runSql(sql, "INSERT INTO recording_shares VALUES (3, 1, 1, 1, 'edit', 0.5)");
  const auto& shares = scratch.tables->recordingShares();
  const auto rows = awaitTask(shares.select(SelectQuery(shares.id.isIn({1, 2, 3})).orderBy(shares.id.asc())));
  ASSERT_EQ(rows.size(), 3U);
  // REAL in an INTEGER column is truncated toward zero; text is parsed; any number reads as text.
  EXPECT_EQ(rows[0].toJson().dump(),
            R"({"id":1,"recordingId":12,"sharedBy":42,"sharedToUserId":-3,"permission":"5","isLiveTextEnabled":true})");
  EXPECT_FALSE(rows[1].isLiveTextEnabled());
  EXPECT_TRUE(rows[2].isLiveTextEnabled());  // any value other than 0

  // permission may not be null in the row class, so reading has to fail instead of making up an
  // empty text.
  runSql(sql, "INSERT INTO recording_shares VALUES (4, 1, 1, 1, NULL, 0)");
  EXPECT_THROW(awaitTask(shares.getSingle(shares.id.equals(4))), RowReadException);
  // Text that isn't a number is an error and doesn't quietly become 0. The row is fetched by its
  // id, so the bad row 4 can't cause this failure.
  runSql(sql, "INSERT INTO recording_shares VALUES (5, 'not a number', 1, 1, 'view', 0)");
  EXPECT_THROW(awaitTask(shares.getSingle(shares.id.equals(5))), RowReadException);

  // A point in time stored as REAL is read as whole seconds; a nullable column reads NULL as empty.
  runSql(sql, "INSERT INTO sync_queue (entity_type, entity_id, operation, synced_at) VALUES ('r', 1, 'x', 1783172340.9)");
  // synced_at is left out, which leaves NULL in it for the second row.
  runSql(sql, "INSERT INTO sync_queue (entity_type, entity_id, operation) VALUES ('r', 2, 'x')");
  const auto queue = awaitTask(scratch.tables->syncQueue().select());
  ASSERT_EQ(queue.size(), 2U);
  // The fraction .9 is cut off; rounding would have given 1783172341.
  EXPECT_EQ(queue[0].syncedAt(), QDateTime::fromSecsSinceEpoch(1783172340));
  EXPECT_FALSE(queue[1].syncedAt().has_value());
}
