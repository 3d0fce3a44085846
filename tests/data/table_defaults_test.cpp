// Per table: an insert of only the columns an insert requires reads back with the defaults the tables
// are specified with; and the UNIQUE, primary-key, CHECK and NOT NULL constraints refuse what they must.
// Tables that something writes are written through their companion's insert form, so a wrong set of
// required arguments fails to compile; the others through a plain statement.

#include "data/data_exceptions.h"
#include "data/database_fixtures.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using test_support::awaitTask;
using test_support::runSql;
using Json = nlohmann::ordered_json;

namespace {

// 2026-07-04 is far from any zone change; whole seconds, so it reads back unchanged.
const QDateTime kWhen = QDateTime::fromSecsSinceEpoch(1783172340);
// The same moment as kWhen in milliseconds, the form in which toJson() writes dates: 1783172340 *
// 1000. The two constants must be changed together.
const std::string kWhenMs = "1783172340000";

// Uses an empty query, so it relies on the table holding just the row that the case inserted. The
// table is taken by reference and must outlive the task; the test below keeps its database until
// the task is done.
template <typename Table>
QCoro::Task<Json> onlyRow(const Table& table) {
  const auto row = co_await table.getSingle(SelectQuery());
  co_return row.toJson();
}

// Inserts a row through a plain statement naming just `columns`. (Synchronous: the direct executor
// finishes at once, and a braced list cannot stand in a statement that co_awaits with GCC 12; docs/toolchain-notes.md.)
void rawInsert(SqlExecutor& executor, const QString& table, const QStringList& columns, std::vector<SqlValue> values) {
  QStringList marks;
  // One mark per column, so `values` must have as many entries as `columns`, in the same order.
  for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // The table and column names are joined into the text and only the values are bound, so the
  // names must be plain identifiers. For recording_folders this gives INSERT INTO
  // "recording_folders" (recording_id, folder_id) VALUES (?, ?).
  runSql(executor, "INSERT INTO \"" + table + "\" (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")",
         std::move(values));
}

// One case per table. The table name also ends the test name and the database file's name, so it
// must be unique and fit both.
struct DefaultsCase {
  QString table;
  // Gets the typed tables and the raw executor, because a case inserts through one or the other
  // but reads back through the typed table either way.
  std::function<QCoro::Task<Json>(DatabaseTables&, SqlExecutor&)> insertAndRead;
  // The JSON text of the row, compared character by character: key order and number form count.
  // WHEN stands where kWhen is expected.
  std::string expected;
};

std::string withWhen(std::string text) {
  // Each search starts again from the front; this ends because the digits put in never contain
  // WHEN. The deleted_items text, for one, has two places to fill.
  for (std::size_t at = text.find("WHEN"); at != std::string::npos; at = text.find("WHEN")) text.replace(at, 4, kWhenMs);
  return text;
}

// The cases must stay in the order of schemaTables(), which the coverage test below compares.
std::vector<DefaultsCase> defaultsCases() {
  // Plain inserts pass dates as whole seconds, the stored form. The lambdas capture the number by
  // value because they run long after this function has returned.
  const qint64 s = kWhen.toSecsSinceEpoch();
  return {
      {"users",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The four arguments are what an insert must give. The nickname, avatar and password hash
         // fall back to empty text, while deletedAt has no default and stays null.
         co_await db.users().insert(UsersCompanion::insert("u-1", "ann@example.org", "Ann", kWhen));
         co_return co_await onlyRow(db.users());
       },
       R"({"id":1,"uid":"u-1","email":"ann@example.org","displayName":"Ann","nickname":"","avatarUrl":"","passwordHash":"","createdAt":WHEN,"deletedAt":null})"},
      {"auth_tokens",
       [s](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // The expiry goes in as seconds and comes back through the typed table as milliseconds,
         // so this also checks the conversion on reading.
         rawInsert(sql, "auth_tokens", {"user_id", "access_token", "refresh_token", "expires_at"}, {1, "a", "r", s});
         co_return co_await onlyRow(db.authTokens());
       },
       R"({"id":1,"userId":1,"accessToken":"a","refreshToken":"r","expiresAt":WHEN})"},
      {"plans",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The price is a floating-point column, so its default prints as 0.0; a plain 0 would
         // fail the text comparison.
         co_await db.plans().insert(PlansCompanion::insert("Free", "free", 600));
         co_return co_await onlyRow(db.plans());
       },
       R"({"id":1,"name":"Free","tier":"free","monthlyMinutes":600,"priceMonthly":0.0,"featuresJson":"[]"})"},
      {"subscriptions",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // User 1 and plan 1 are just numbers: a case fills its own table only, and the insert has
         // to pass without parent rows.
         co_await db.subscriptions().insert(SubscriptionsCompanion::insert(1, 1, "active", kWhen));
         co_return co_await onlyRow(db.subscriptions());
       },
       R"({"id":1,"userId":1,"planId":1,"status":"active","startAt":WHEN,"renewAt":null,"cancelAt":null})"},
      {"usage_quotas",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The total of 600 is given by the caller, while the used minutes start at 0 by default.
         co_await db.usageQuotas().insert(UsageQuotasCompanion::insert(1, 600, kWhen));
         co_return co_await onlyRow(db.usageQuotas());
       },
       R"({"id":1,"userId":1,"usedMinutes":0,"totalMinutes":600,"resetAt":WHEN})"},
      {"workspaces",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         co_await db.workspaces().insert(WorkspacesCompanion::insert("Home", 1, kWhen));
         co_return co_await onlyRow(db.workspaces());
       },
       R"({"id":1,"name":"Home","ownerId":1,"createdAt":WHEN})"},
      {"workspace_members",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The role has no default, so the insert form asks for it along with the pair of ids.
         co_await db.workspaceMembers().insert(WorkspaceMembersCompanion::insert(1, 1, "creator", kWhen));
         co_return co_await onlyRow(db.workspaceMembers());
       },
       R"({"id":1,"workspaceId":1,"userId":1,"role":"creator","joinedAt":WHEN})"},
      {"recordings",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Workspace 1 and creator 2 differ so that swapped arguments would show. translateEnabled
         // is stored as 0 but must read back as a JSON boolean, and a new recording starts as
         // "draft".
         co_await db.recordings().insert(RecordingsCompanion::insert(1, 2, "Lecture", "audio", kWhen));
         co_return co_await onlyRow(db.recordings());
       },
       R"({"id":1,"workspaceId":1,"creatorId":2,"title":"Lecture","type":"audio","durationSec":0,"audioPath":"","language":"zh-TW","translateEnabled":false,"translateTargetLang":"","status":"draft","createdAt":WHEN,"deletedAt":null})"},
      {"transcript_segments",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Only the start is required. The end defaults to 0 and does not follow the start, so a
         // fresh row here has endMs 0 with startMs 1500.
         co_await db.transcriptSegments().insert(TranscriptSegmentsCompanion::insert(1, 1500, "Hello"));
         co_return co_await onlyRow(db.transcriptSegments());
       },
       R"({"id":1,"recordingId":1,"speakerName":"Unknown","startMs":1500,"endMs":0,"originalText":"Hello","translatedText":"","confidence":0.0})"},
      {"bookmarks",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Without a segment the bookmark reads back with null and not 0, so code using the row
         // has to handle an absent segment.
         co_await db.bookmarks().insert(BookmarksCompanion::insert(1, 12000, kWhen));
         co_return co_await onlyRow(db.bookmarks());
       },
       R"({"id":1,"recordingId":1,"segmentId":null,"note":"","timestampMs":12000,"createdAt":WHEN})"},
      {"recording_shares",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // Three different ids make a column read into the wrong field visible. The permission
         // falls back to "view" and the live text flag to false.
         rawInsert(sql, "recording_shares", {"recording_id", "shared_by", "shared_to_user_id"}, {1, 2, 3});
         co_return co_await onlyRow(db.recordingShares());
       },
       R"({"id":1,"recordingId":1,"sharedBy":2,"sharedToUserId":3,"permission":"view","isLiveTextEnabled":false})"},
      {"folders",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // parentId is null when not given, so a folder inserted this way has no parent.
         rawInsert(sql, "folders", {"workspace_id", "name"}, {1, "Term 1"});
         co_return co_await onlyRow(db.folders());
       },
       R"({"id":1,"workspaceId":1,"name":"Term 1","parentId":null})"},
      {"recording_folders",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // The table has no id column and no default: the two values given are the whole row.
         rawInsert(sql, "recording_folders", {"recording_id", "folder_id"}, {1, 2});
         co_return co_await onlyRow(db.recordingFolders());
       },
       R"({"recordingId":1,"folderId":2})"},
      {"user_settings",
       // Nothing is required: the key takes the row id when absent.
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // In an empty table the first row id is 1, hence userId 1. The notification flag is the
         // one boolean here with a default of 1, so it reads back as true.
         co_await db.userSettings().insert(UserSettingsCompanion::insert());
         co_return co_await onlyRow(db.userSettings());
       },
       R"({"userId":1,"transcriptionLang":"zh-TW","aiNoteLang":"zh-TW","quickRecordPref":"","notificationEnabled":true})"},
      {"devices",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // Both dates stay null until something sets them, while the missing MAC address is empty
         // text and not null.
         rawInsert(sql, "devices", {"user_id", "device_type", "name"}, {1, "watch", "Wrist"});
         co_return co_await onlyRow(db.devices());
       },
       R"({"id":1,"userId":1,"deviceType":"watch","name":"Wrist","macAddress":"","pairedAt":null,"lastConnectedAt":null})"},
      {"templates",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         rawInsert(sql, "templates", {"workspace_id", "name"}, {1, "Notes"});
         co_return co_await onlyRow(db.templates());
       },
       R"({"id":1,"workspaceId":1,"name":"Notes","contentJson":"{}"})"},
      {"deleted_items",
       [s](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // Both dates are required and get the same second, so the expected text has WHEN twice.
         rawInsert(sql, "deleted_items", {"entity_type", "entity_id", "deleted_at", "purge_at"}, {"recording", 5, s, s});
         co_return co_await onlyRow(db.deletedItems());
       },
       R"({"id":1,"entityType":"recording","entityId":5,"deletedAt":WHEN,"purgeAt":WHEN})"},
      {"sync_queue",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // The payload defaults to an empty JSON object as text, and syncedAt to null.
         rawInsert(sql, "sync_queue", {"entity_type", "entity_id", "operation"}, {"recording", 5, "insert"});
         co_return co_await onlyRow(db.syncQueue());
       },
       R"({"id":1,"entityType":"recording","entityId":5,"operation":"insert","payloadJson":"{}","syncedAt":null})"},
      {"courses",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // syllabus_text joined the table later than its other columns; its empty default lets an
         // insert leave it out.
         co_await db.courses().insert(CoursesCompanion::insert(1, "Physics", kWhen));
         co_return co_await onlyRow(db.courses());
       },
       R"({"id":1,"workspaceId":1,"name":"Physics","professorName":"","semester":"","syllabusText":"","createdAt":WHEN})"},
      {"lecture_courses",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The row has no id of its own and is keyed by the recording, here 7, which differs from
         // course 1 so that a swap would show.
         co_await db.lectureCourses().insert(LectureCoursesCompanion::insert(7, 1));
         co_return co_await onlyRow(db.lectureCourses());
       },
       R"({"recordingId":7,"courseId":1})"},
      {"course_domains",
       [](DatabaseTables& db, SqlExecutor& sql) -> QCoro::Task<Json> {
         // The 0 for sort_order is passed in and is not a default; only the status is filled in by
         // the table.
         rawInsert(sql, "course_domains", {"course_id", "name", "sort_order"}, {1, "Mechanics", 0});
         co_return co_await onlyRow(db.courseDomains());
       },
       R"({"id":1,"courseId":1,"name":"Mechanics","sortOrder":0,"status":"suggested"})"},
      {"course_arguments",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The evidence defaults to an empty JSON list, stale to false and the domain to null. The
         // rank is given by the caller.
         co_await db.courseArguments().insert(CourseArgumentsCompanion::insert(1, "claim", 1, "Energy", kWhen));
         co_return co_await onlyRow(db.courseArguments());
       },
       R"({"id":1,"courseId":1,"domainId":null,"kind":"claim","rank":1,"title":"Energy","rationale":"","evidenceJson":"[]","stale":false,"updatedAt":WHEN})"},
      {"knowledge_nodes",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // A course and a title are enough. The parent, the domain and both source columns stay
         // null, and the status comes from the DEFAULT 'suggested' in the CREATE text.
         co_await db.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(1, "Root"));
         co_return co_await onlyRow(db.knowledgeNodes());
       },
       R"({"id":1,"courseId":1,"parentId":null,"domainId":null,"title":"Root","status":"suggested","sourceSegmentId":null,"sourceMs":null})"},
      {"quiz_items",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The two JSON defaults differ: the options are a list, "[]", and the answer an object,
         // "{}".
         co_await db.quizItems().insert(QuizItemsCompanion::insert(1, "single", "Why?", kWhen));
         co_return co_await onlyRow(db.quizItems());
       },
       R"({"id":1,"nodeId":1,"type":"single","question":"Why?","optionsJson":"[]","answerJson":"{}","createdAt":WHEN})"},
      {"emphasis_marks",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Recording 1 and segment 2 differ so that a swap would show; the score is floating-point
         // and prints as 0.0.
         co_await db.emphasisMarks().insert(EmphasisMarksCompanion::insert(1, 2, "keyword"));
         co_return co_await onlyRow(db.emphasisMarks());
       },
       R"({"id":1,"recordingId":1,"segmentId":2,"reason":"keyword","score":0.0})"},
      {"lecture_summaries",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The summary text is required, so the "{}" read back is the argument and not a default;
         // only the model name is filled in.
         co_await db.lectureSummaries().insert(LectureSummariesCompanion::insert(1, "{}", kWhen));
         co_return co_await onlyRow(db.lectureSummaries());
       },
       R"({"id":1,"recordingId":1,"summaryJson":"{}","model":"","createdAt":WHEN})"},
      {"quiz_attempts",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Whether the answer was correct has no default. It is passed as true, so a flag lost on
         // the way would read back as false.
         co_await db.quizAttempts().insert(QuizAttemptsCompanion::insert(1, true, kWhen));
         co_return co_await onlyRow(db.quizAttempts());
       },
       R"({"id":1,"quizItemId":1,"isCorrect":true,"answeredAt":WHEN})"},
      {"student_node_states",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The interval starts at 1 day while the streak starts at 0. The two dates are equal
         // here, so this case would not notice them being swapped.
         co_await db.studentNodeStates().insert(StudentNodeStatesCompanion::insert(1, kWhen, kWhen));
         co_return co_await onlyRow(db.studentNodeStates());
       },
       R"({"id":1,"nodeId":1,"mastery":0.0,"streak":0,"intervalDays":1,"dueAt":WHEN,"lastReviewedAt":WHEN})"},
      {"professor_insights",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         co_await db.professorInsights().insert(ProfessorInsightsCompanion::insert(1, "{}", kWhen));
         co_return co_await onlyRow(db.professorInsights());
       },
       R"({"id":1,"courseId":1,"insightJson":"{}","model":"","updatedAt":WHEN})"},
      {"course_previews",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         co_await db.coursePreviews().insert(CoursePreviewsCompanion::insert(1, "{}", kWhen));
         co_return co_await onlyRow(db.coursePreviews());
       },
       R"({"id":1,"courseId":1,"previewJson":"{}","model":"","updatedAt":WHEN})"},
      {"course_books",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The source and its id are required; the remaining text columns default to empty text
         // and not null, so readers test for an empty string.
         co_await db.courseBooks().insert(CourseBooksCompanion::insert(1, "Notes", "local", "uuid-1", kWhen));
         co_return co_await onlyRow(db.courseBooks());
       },
       R"({"id":1,"courseId":1,"title":"Notes","author":"","rationale":"","source":"local","sourceId":"uuid-1","coverUrl":"","readUrl":"","downloadUrl":"","format":"","license":"","localPath":"","createdAt":WHEN})"},
      {"recording_materials",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // Two key columns and nothing else, so this checks the order of the insert form's
         // arguments: recording first, then book.
         co_await db.recordingMaterials().insert(RecordingMaterialsCompanion::insert(1, 2));
         co_return co_await onlyRow(db.recordingMaterials());
       },
       R"({"recordingId":1,"courseBookId":2})"},
      {"recording_audio_parts",
       [](DatabaseTables& db, SqlExecutor&) -> QCoro::Task<Json> {
         // The position and the duration are both given by the caller; only the id is filled in by
         // the table.
         co_await db.recordingAudioParts().insert(RecordingAudioPartsCompanion::insert(1, 0, "recordings/merged_gap_1.wav", 60000));
         co_return co_await onlyRow(db.recordingAudioParts());
       },
       R"({"id":1,"recordingId":1,"sortOrder":0,"audioPath":"recordings/merged_gap_1.wav","durationMs":60000})"},
  };
}

class TableDefaultsTest : public ::testing::TestWithParam<DefaultsCase> {};

}  // namespace

TEST_P(TableDefaultsTest, InsertOfTheRequiredColumnsReadsBackTheDefaults) {
  // Kept for inspection: build/test-artifacts/schema/defaults_<table>.sqlite.
  test_support::SchemaDatabase db(test_support::artifactDir(QStringLiteral("schema")) + "/defaults_" + GetParam().table + ".sqlite");
  // Runs the case to its end before comparing, so the database outlives the coroutine that uses
  // references to it.
  const Json row = awaitTask(GetParam().insertAndRead(*db.tables, *db.direct));
  // dump() without arguments writes compact JSON, and ordered_json keeps the keys in the order
  // toJson() added them, so the expected texts have no spaces and follow that order.
  EXPECT_EQ(row.dump(), withWhen(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(AllTables, TableDefaultsTest, ::testing::ValuesIn(defaultsCases()),
                         [](const ::testing::TestParamInfo<DefaultsCase>& info) { return info.param.table.toStdString(); });

// Compares lists and not sets, so a missing, doubled or misplaced case fails. A new table
// therefore needs a case at the same position as in the schema.
TEST(TableDefaultsCoverage, EveryTableHasACase) {
  std::vector<QString> covered;
  for (const DefaultsCase& entry : defaultsCases()) covered.push_back(entry.table);
  std::vector<QString> all;
  for (const TableInfo& table : schemaTables()) all.push_back(table.name);
  EXPECT_EQ(covered, all);
}

namespace {

// One refused insert. Both rows use the same `columns`, so each non-empty row must have a value
// for every one of them.
struct ConstraintCase {
  // Ends the test name, so it must be unique in the list and made of letters, digits and
  // underscores.
  const char* name;
  const char* table;
  QStringList columns;
  std::vector<SqlValue> first;   // accepted
  std::vector<SqlValue> second;  // refused (no first row when empty)
  // SQLite's detailed code, which tells the kinds of constraint apart. Its low byte is the general
  // code: SQLITE_CONSTRAINT_UNIQUE is 2067, which is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
  int extendedCode;
};

// TempDirTest already brings gtest's Test base, so the parameter comes from WithParamInterface;
// TestWithParam would add that base a second time.
class ConstraintTest : public test_support::TempDirTest, public ::testing::WithParamInterface<ConstraintCase> {};

}  // namespace

TEST_P(ConstraintTest, RefusesTheRow) {
  const ConstraintCase& c = GetParam();
  test_support::SchemaDatabase db(tempPath("constraints.sqlite"));
  // A UNIQUE or key violation needs an earlier row to collide with. CHECK and NOT NULL refuse a
  // row on its own, so those cases leave `first` empty. This insert is outside the try block: if
  // it is refused, the test fails rather than passing for the wrong row.
  if (!c.first.empty()) rawInsert(*db.direct, c.table, c.columns, c.first);
  try {
    rawInsert(*db.direct, c.table, c.columns, c.second);
    // FAIL() records the failure and returns, so the row count below is not reached when the row
    // was accepted.
    FAIL() << "the row was accepted";
  } catch (const SqlException& error) {
    EXPECT_EQ(error.code(), SQLITE_CONSTRAINT) << error.what();
    // The general code is the same for every case; this one shows that the intended constraint
    // refused the row, for instance the primary key and not a UNIQUE clause.
    EXPECT_EQ(error.extendedCode(), c.extendedCode) << error.what();
  }
  const qint64 rows = runSql(*db.direct, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(c.table)).rows[0][0].integer();
  // The refused row must leave nothing behind and the accepted one must remain, so the count is 1
  // with a first row and 0 without.
  EXPECT_EQ(rows, c.first.empty() ? 0 : 1);
}

// In the UNIQUE cases the second row repeats the key values and changes something else, such as
// the email beside uid "u-1". For lecture_courses, (7, 1) then (7, 2) shows that the recording
// alone is the key, so it can have one course. The flag cases use 2, -1 and 5, which are integers
// but outside the allowed 0 and 1. The last case passes nullptr as SQL NULL for a required name
// and gives the other required columns, so NOT NULL can fail on that name alone.
INSTANTIATE_TEST_SUITE_P(
    UniqueCheckAndNotNull, ConstraintTest,
    ::testing::Values(
        ConstraintCase{"users_uid", "users", {"uid", "email", "display_name", "created_at"}, {"u-1", "a@x", "A", 1}, {"u-1", "b@x", "B", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"workspace_member_pair", "workspace_members", {"workspace_id", "user_id", "role", "joined_at"}, {1, 1, "creator", 1}, {1, 1, "viewer", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"student_node_state_per_node", "student_node_states", {"node_id", "due_at", "last_reviewed_at"}, {4, 1, 1}, {4, 2, 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"professor_insight_per_course", "professor_insights", {"course_id", "insight_json", "updated_at"}, {3, "{}", 1}, {3, "{}", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"lecture_summary_per_recording", "lecture_summaries", {"recording_id", "summary_json", "created_at"}, {9, "{}", 1}, {9, "{}", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"course_preview_per_course", "course_previews", {"course_id", "preview_json", "updated_at"}, {3, "{}", 1}, {3, "{}", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"course_book_source", "course_books", {"course_id", "title", "source", "source_id", "created_at"}, {1, "A", "local", "x", 1}, {1, "B", "local", "x", 2}, SQLITE_CONSTRAINT_UNIQUE},
        ConstraintCase{"recording_folder_pair", "recording_folders", {"recording_id", "folder_id"}, {1, 2}, {1, 2}, SQLITE_CONSTRAINT_PRIMARYKEY},
        ConstraintCase{"recording_material_pair", "recording_materials", {"recording_id", "course_book_id"}, {1, 2}, {1, 2}, SQLITE_CONSTRAINT_PRIMARYKEY},
        ConstraintCase{"lecture_course_per_recording", "lecture_courses", {"recording_id", "course_id"}, {7, 1}, {7, 2}, SQLITE_CONSTRAINT_PRIMARYKEY},
        ConstraintCase{"translate_enabled_flag", "recordings", {"workspace_id", "creator_id", "title", "type", "created_at", "translate_enabled"}, {}, {1, 1, "T", "audio", 1, 2}, SQLITE_CONSTRAINT_CHECK},
        ConstraintCase{"is_correct_flag", "quiz_attempts", {"quiz_item_id", "is_correct", "answered_at"}, {}, {1, 2, 1}, SQLITE_CONSTRAINT_CHECK},
        ConstraintCase{"live_text_flag", "recording_shares", {"recording_id", "shared_by", "shared_to_user_id", "is_live_text_enabled"}, {}, {1, 2, 3, -1}, SQLITE_CONSTRAINT_CHECK},
        ConstraintCase{"notification_flag", "user_settings", {"user_id", "notification_enabled"}, {}, {1, 5}, SQLITE_CONSTRAINT_CHECK},
        ConstraintCase{"stale_flag", "course_arguments", {"course_id", "kind", "rank", "title", "updated_at", "stale"}, {}, {1, "k", 1, "t", 1, 2}, SQLITE_CONSTRAINT_CHECK},
        ConstraintCase{"not_null_name", "plans", {"name", "tier", "monthly_minutes"}, {}, {nullptr, "free", 600}, SQLITE_CONSTRAINT_NOTNULL}),
    [](const ::testing::TestParamInfo<ConstraintCase>& info) { return std::string(info.param.name); });
