// The demo data set of a new database and the default workspace, on real database files.

#include "data/database_seed.h"

#include "data/app_database.h"
#include "data/data_exceptions.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

using test_support::awaitTask;
using test_support::rowCount;

namespace {

// No time zone is given, so QDateTime takes the values as local time and the expected times hold
// in whatever zone the tests run.
QDateTime localTime(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The tables the demo data set writes.
const QStringList kSeededTables = {"plans",      "users",           "subscriptions", "usage_quotas",
                                   "workspaces", "workspace_members", "user_settings", "recordings",
                                   "transcript_segments"};

class DatabaseSeedTest : public test_support::TempDatabaseTest {
 protected:
  // The base class is set up first because openDatabase() comes from it. The tables exist but hold
  // no demo rows until a test runs the seed.
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
  }

  // Logs every insert into the seeded tables, in order, into "insert_log".
  void logInserts() {
    // Call this before the seed, since triggers see only later inserts. The rising seq keeps the
    // order across tables, which the tables' own ids could not show.
    awaitTask(db_->customStatement(
        "CREATE TABLE insert_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, table_name TEXT NOT NULL)"));
    for (const QString& table : kSeededTables) {
      // A single arg() call fills in each %1, so the trigger name, the watched table and the
      // logged text agree.
      awaitTask(db_->customStatement(QStringLiteral("CREATE TRIGGER log_%1 AFTER INSERT ON %1 BEGIN "
                                                    "INSERT INTO insert_log (table_name) VALUES ('%1'); END")
                                         .arg(table)));
    }
  }
  QStringList loggedInserts() {
    const SqlResult result = awaitTask(db_->customSelect("SELECT table_name FROM insert_log ORDER BY seq"));
    QStringList tables;
    for (const auto& row : result.rows) tables << row.at(0).text();
    return tables;
  }

  // Rows in each of the 33 tables, by name.
  std::map<QString, qint64> rowCounts() {
    // The map is keyed by table name, so two snapshots can be compared with == and a changed count
    // in one table is enough to make them differ.
    std::map<QString, qint64> counts;
    for (TableBase* table : db_->allTables()) counts[table->sqlName()] = rowCount(*db_, table->sqlName());
    return counts;
  }

  qint64 insertUser(const QString& uid) {
    const UsersCompanion user = UsersCompanion::insert(uid, uid + "@example.com", uid, localTime(2025, 5, 1, 9, 0));
    return awaitTask(db_->users().insert(user));
  }
  // One plan row is enough to make the seed treat the database as already started and skip the
  // demo rows.
  void insertPlan() { awaitTask(db_->plans().insert(PlansCompanion::insert("Free", "free", 120))); }

  std::shared_ptr<AppDatabase> db_;
};

TEST_F(DatabaseSeedTest, NewDatabaseGetsTheTenDemoRowsInOrder) {
  logInserts();
  awaitTask(seedDatabase(*db_));

  // Rows that others refer to come first: the plan and user before the subscription, the workspace
  // before its member and recordings, the recordings before the segment. "recordings" appears
  // twice because two are inserted.
  const QStringList expectedOrder = {"plans",      "users",         "subscriptions", "usage_quotas",
                                     "workspaces", "workspace_members", "user_settings", "recordings",
                                     "recordings", "transcript_segments"};
  EXPECT_EQ(loggedInserts(), expectedOrder);

  const std::vector<Plan> plans = awaitTask(db_->plans().select());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].name(), "Free");
  EXPECT_EQ(plans[0].tier(), "free");
  EXPECT_EQ(plans[0].monthlyMinutes(), 120);

  const std::vector<User> users = awaitTask(db_->users().select());
  ASSERT_EQ(users.size(), 1u);
  const User& user = users[0];
  EXPECT_EQ(user.uid(), seed_data::kDemoUserUid);
  EXPECT_EQ(user.uid().size(), 19);
  // all_of is also true for an empty string, so the size check before it is what rules out an
  // empty uid.
  EXPECT_TRUE(std::all_of(user.uid().begin(), user.uid().end(), [](QChar c) { return c.isDigit(); }));
  EXPECT_EQ(user.email(), seed_data::kDemoUserEmail);
  EXPECT_EQ(user.displayName(), seed_data::kDemoUserName);
  EXPECT_EQ(user.nickname(), seed_data::kDemoUserName);
  EXPECT_EQ(user.createdAt(), localTime(2026, 1, 1, 0, 0));

  const std::vector<Subscription> subscriptions = awaitTask(db_->subscriptions().select());
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].userId(), user.id());
  EXPECT_EQ(subscriptions[0].planId(), plans[0].id());
  EXPECT_EQ(subscriptions[0].status(), "active");
  EXPECT_EQ(subscriptions[0].startAt(), localTime(2026, 1, 1, 0, 0));

  const std::vector<UsageQuota> quotas = awaitTask(db_->usageQuotas().select());
  ASSERT_EQ(quotas.size(), 1u);
  EXPECT_EQ(quotas[0].userId(), user.id());
  EXPECT_EQ(quotas[0].usedMinutes(), 22);
  EXPECT_EQ(quotas[0].totalMinutes(), 120);
  // The reset falls one calendar month after the time of the demo recordings: 4 July 13:39 becomes
  // 4 August 13:39.
  EXPECT_EQ(quotas[0].resetAt(), localTime(2026, 8, 4, 13, 39));

  const std::vector<Workspace> workspaces = awaitTask(db_->workspaces().select());
  ASSERT_EQ(workspaces.size(), 1u);
  // The name is built from the demo user's name and uses the typographic apostrophe U+2019, so a
  // plain ' would not match.
  EXPECT_EQ(workspaces[0].name(), seed_data::kDemoUserName + QStringLiteral("\u2019s workspace"));
  EXPECT_EQ(workspaces[0].ownerId(), user.id());
  EXPECT_EQ(workspaces[0].createdAt(), localTime(2026, 1, 1, 0, 0));

  const std::vector<WorkspaceMember> members = awaitTask(db_->workspaceMembers().select());
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].workspaceId(), workspaces[0].id());
  EXPECT_EQ(members[0].userId(), user.id());
  EXPECT_EQ(members[0].role(), "creator");
  EXPECT_EQ(members[0].joinedAt(), localTime(2026, 1, 1, 0, 0));

  const std::vector<UserSetting> settings = awaitTask(db_->userSettings().select());
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0], UserSetting(user.id(), "zh-TW", "zh-TW", "", true));

  const RecordingsTable& recordingsTable = db_->recordings();
  // The checks below go by index, so the order is fixed by id: the recording inserted first is at
  // 0.
  const std::vector<Recording> recordings = awaitTask(recordingsTable.select(SelectQuery().orderBy(recordingsTable.id.asc())));
  ASSERT_EQ(recordings.size(), 2u);
  const QDateTime recorded = localTime(2026, 7, 4, 13, 39);
  // The database assigns the row's own id, so it is taken from the row just read. The comparison
  // is really about the other values, including the links to the workspace and user.
  EXPECT_EQ(recordings[0], Recording(recordings[0].id(), workspaces[0].id(), user.id(), "New recording", "audio", 0, "",
                                     "zh-TW", false, "", "draft", recorded, std::nullopt));
  EXPECT_EQ(recordings[1], Recording(recordings[1].id(), workspaces[0].id(), user.id(),
                                     "Mirel quick guide: get transcription a...", "video", 81, "", "zh-TW", false, "",
                                     "draft", recorded, std::nullopt));

  const std::vector<TranscriptSegment> segments = awaitTask(db_->transcriptSegments().select());
  ASSERT_EQ(segments.size(), 1u);
  // The segment must belong to the second recording, the "video" one; the first has no transcript.
  EXPECT_EQ(segments[0],
            TranscriptSegment(segments[0].id(), recordings[1].id(), "Unknown", 0, 0,
                              "Hello everyone, today we will go over the progress of this project.", "", 0.0));

  EXPECT_EQ(rowCount(*db_, "auth_tokens"), 0);
  EXPECT_EQ(rowCount(*db_, "devices"), 0);
}

TEST_F(DatabaseSeedTest, SeededDatabaseIsNotSeededAgain) {
  awaitTask(seedDatabase(*db_));
  // Counts are taken over all tables, not just the seeded ones, so a second run that adds a row
  // anywhere is noticed.
  const std::map<QString, qint64> before = rowCounts();
  awaitTask(seedDatabase(*db_));
  EXPECT_EQ(rowCounts(), before);
}

// A seed that fails part-way (here: the workspace insert is refused) leaves no row behind, and the
// next run seeds the whole demo data set.
TEST_F(DatabaseSeedTest, FailedSeedLeavesNothingAndTheNextRunSeedsAgain) {
  // By the insert order checked above, the plan, user, subscription and quota are already written
  // when the workspace is refused. RAISE(ABORT) undoes only the failing statement, so those rows
  // vanish only if the seed rolls back its whole transaction.
  awaitTask(db_->customStatement("CREATE TRIGGER refuse_workspace BEFORE INSERT ON workspaces "
                                 "BEGIN SELECT RAISE(ABORT, 'workspace refused'); END"));
  EXPECT_ANY_THROW(awaitTask(seedDatabase(*db_)));
  // The table name is added to the failure message, because the loop would otherwise not tell
  // which table kept a row.
  for (const auto& [table, count] : rowCounts()) EXPECT_EQ(count, 0) << table.toStdString();

  awaitTask(db_->customStatement("DROP TRIGGER refuse_workspace"));
  // A plan left over from the failed run would send this run down the default workspace path, and
  // the two recordings below would be missing.
  awaitTask(seedDatabase(*db_));
  EXPECT_EQ(rowCount(*db_, "plans"), 1);
  EXPECT_EQ(rowCount(*db_, "users"), 1);
  EXPECT_EQ(rowCount(*db_, "workspaces"), 1);
  EXPECT_EQ(rowCount(*db_, "recordings"), 2);
  EXPECT_EQ(rowCount(*db_, "transcript_segments"), 1);
}

// A database with a plan (seeded before, or by a run that stopped after its first row) but no workspace:
// the seed makes "Default workspace" owned by the first user, or by the placeholder user "Local" when
// there is no user, and inserts no demo row.
struct MissingWorkspaceCase {
  const char* name;
  QStringList users;     // uids inserted in this order before the seed
  QString expectedOwner;  // uid of the owner of the new workspace
  // Existing users are kept and none is added, so 2 stays 2; with no users the placeholder turns 0
  // into 1.
  qint64 usersAfter;
};

class MissingWorkspaceTest : public DatabaseSeedTest, public ::testing::WithParamInterface<MissingWorkspaceCase> {};

TEST_P(MissingWorkspaceTest, SeedMakesTheDefaultWorkspace) {
  const MissingWorkspaceCase& c = GetParam();
  // Without this plan the database would count as new and get the demo data set instead.
  insertPlan();
  for (const QString& uid : c.users) insertUser(uid);

  // The window is a second wider on each side, so a time stored in whole seconds still fits. A
  // workspace made at 10:00:05.7 and stored as 10:00:05 would be earlier than an exact start of
  // 10:00:05.6, but not earlier than 10:00:04.6.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  awaitTask(seedDatabase(*db_));
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);

  EXPECT_EQ(rowCount(*db_, "plans"), 1);
  EXPECT_EQ(rowCount(*db_, "recordings"), 0);
  EXPECT_EQ(rowCount(*db_, "users"), c.usersAfter);
  const std::vector<Workspace> workspaces = awaitTask(db_->workspaces().select());
  ASSERT_EQ(workspaces.size(), 1u);
  EXPECT_EQ(workspaces[0].name(), "Default workspace");
  EXPECT_GE(workspaces[0].createdAt(), before);
  EXPECT_LE(workspaces[0].createdAt(), after);

  const UsersTable& users = db_->users();
  // The owner is looked up through the workspace's ownerId, so the test checks the stored link and
  // not merely that a suitable user exists.
  const User owner = awaitTask(users.getSingle(SelectQuery(users.id.equals(workspaces[0].ownerId()))));
  EXPECT_EQ(owner.uid(), c.expectedOwner);
  // These details matter only for the placeholder, which the seed makes itself; other owners were
  // inserted by the test.
  if (c.expectedOwner == seed_data::kLocalUserUid) {
    EXPECT_EQ(owner.displayName(), "Local");
    EXPECT_EQ(owner.email(), seed_data::kLocalUserEmail);
    // The top-level domain .invalid is reserved, so the placeholder address can never belong to a
    // real mailbox.
    EXPECT_TRUE(owner.email().endsWith(".invalid"));
    EXPECT_GE(owner.createdAt(), before);
    EXPECT_LE(owner.createdAt(), after);
  }
}

// The default workspace is made as one unit: when its insert is refused, the placeholder user made for
// it does not stay behind either.
TEST_F(DatabaseSeedTest, RefusedDefaultWorkspaceLeavesNoPlaceholderUser) {
  awaitTask(db_->customStatement("CREATE TRIGGER refuse_workspace BEFORE INSERT ON workspaces "
                                 "BEGIN SELECT RAISE(ABORT, 'workspace refused'); END"));
  // The refusal has to reach the caller as an SqlException and not be swallowed by the rollback.
  EXPECT_THROW(awaitTask(ensureDefaultWorkspace(*db_)), SqlException);
  EXPECT_EQ(rowCount(*db_, "users"), 0);
  EXPECT_EQ(rowCount(*db_, "workspaces"), 0);
}

// The second user in the first case shows that the earliest inserted one is chosen. The empty list
// in the other case forces the placeholder, whose uid is spelled out here so that a changed
// constant fails the test.
INSTANTIATE_TEST_SUITE_P(
    Seeds, MissingWorkspaceTest,
    ::testing::Values(MissingWorkspaceCase{"FirstUserOwnsIt", {"first-user", "second-user"}, "first-user", 2},
                      MissingWorkspaceCase{"PlaceholderUserWhenNoUser", {}, "local-default", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseSeedTest, EnsureDefaultWorkspaceYieldsTheFirstRowSqliteReturns) {
  const qint64 owner = insertUser("owner");
  WorkspacesCompanion::InsertOptions later;
  // The ids run against the insertion order and the creation dates: the row inserted first and
  // dated February gets 9, the later one dated March gets 3. Getting id 3 back therefore rules out
  // both of those orders.
  later.id = qint64(9);
  awaitTask(db_->workspaces().insert(WorkspacesCompanion::insert("Inserted first", owner, localTime(2026, 2, 1, 8, 0), later)));
  WorkspacesCompanion::InsertOptions earlier;
  earlier.id = qint64(3);
  awaitTask(db_->workspaces().insert(WorkspacesCompanion::insert("Lower id", owner, localTime(2026, 3, 1, 8, 0), earlier)));

  const Workspace first = awaitTask(ensureDefaultWorkspace(*db_));
  // Without an ordering SQLite walks the table by row id.
  EXPECT_EQ(first.id(), 3);
  EXPECT_EQ(first.name(), "Lower id");
  // Still two rows: an existing workspace is returned whatever its name, and no "Default
  // workspace" is added.
  EXPECT_EQ(rowCount(*db_, "workspaces"), 2);
}

TEST_F(DatabaseSeedTest, EnsureDefaultWorkspaceYieldsTheWorkspaceItMade) {
  const Workspace made = awaitTask(ensureDefaultWorkspace(*db_));
  const std::vector<Workspace> stored = awaitTask(db_->workspaces().select());
  ASSERT_EQ(stored.size(), 1u);
  // The returned workspace must match the row as read back from the table, with the id the
  // database assigned.
  EXPECT_EQ(made, stored[0]);
  EXPECT_EQ(made.name(), "Default workspace");

  // A second call finds it and makes nothing.
  EXPECT_EQ(awaitTask(ensureDefaultWorkspace(*db_)), made);
  // One user as well as one workspace shows that the second call made no further placeholder.
  EXPECT_EQ(rowCount(*db_, "workspaces"), 1);
  EXPECT_EQ(rowCount(*db_, "users"), 1);
}

}  // namespace
