// The local database on its worker: opening a new file, upgrading files of every earlier version,
// files of a newer version, failures during the open, transactions and batches.

#include "data/app_database.h"
#include "data/data_exceptions.h"
#include "data/schema_info.h"
#include "data/sqlite_connection.h"
#include "data/sync_sqlite_executor.h"
#include "services/storage/app_data_dir.h"
#include "services/storage/app_data_root.h"
#include "support/await.h"
#include "support/gate.h"
#include "support/temp_database.h"
#include "support/test_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

using test_support::awaitTask;
using test_support::Gate;

namespace {

// A data root in a temporary folder (Documents and the support folder apart), and databases on files
// inside it.
class AppDatabaseTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    documents_ = dataRoot().documents();
    support_ = dataRoot().support();
  }

  QString file(const QString& name = QStringLiteral("db.sqlite")) const { return tempPath(name); }

  static std::shared_ptr<AppDatabase> open(const QString& path) { return test_support::databaseAt(path); }

  static std::vector<std::vector<SqlValue>> rows(SqlExecutor& executor, const QString& sql) {
    return awaitTask(executor.execute(SqlStatement{sql, {}})).rows;
  }

  // Table name → column names in stored order, read straight from the file.
  static std::map<QString, QStringList> columnsOf(const QString& path) {
    SyncSqliteExecutor direct(path);
    std::map<QString, QStringList> tables;
    for (const auto& row : rows(direct, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
      const QString table = row[0].text();
      QStringList columns;
      const SqlStatement info{"SELECT name FROM pragma_table_info(?)", {table}};
      for (const auto& column : awaitTask(direct.execute(info)).rows) columns << column[0].text();
      tables[table] = columns;
    }
    return tables;
  }

  static QSet<QString> indicesOf(const QString& path) {
    SyncSqliteExecutor direct(path);
    QSet<QString> names;
    for (const auto& row : rows(direct, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'")) {
      names.insert(row[0].text());
    }
    return names;
  }

  static qint64 storedVersion(const QString& path) {
    SyncSqliteExecutor direct(path);
    return rows(direct, "PRAGMA user_version")[0][0].integer();
  }

  // A file as a build of schema version `version` left it: its tables with the columns of that
  // version, the indices its upgrade steps made, and a few rows.
  static void writeFixture(const QString& path, int version) {
    std::vector<SqlStatement> statements;
    for (const TableInfo& table : schemaTables()) {
      if (table.sinceVersion <= version) statements.push_back({createTableSql(table, version), {}});
    }
    for (const IndexInfo& index : schemaIndices()) {
      if (index.upgradeStep != 0 && index.upgradeStep <= version) statements.push_back({createIndexSql(index), {}});
    }
    statements.push_back({"INSERT INTO users (uid, email, display_name, created_at) VALUES ('u1', 'a@example.com', 'Ann', 1)", {}});
    statements.push_back({"INSERT INTO workspaces (name, owner_id, created_at) VALUES ('Home', 1, 1)", {}});
    statements.push_back({"INSERT INTO recordings (workspace_id, creator_id, title, type, created_at) VALUES (1, 1, 'Old lecture', 'audio', 5)", {}});
    if (version >= 2) {
      statements.push_back({"INSERT INTO courses (workspace_id, name, created_at) VALUES (1, 'Biology', 7)", {}});
    }
    statements.push_back({QStringLiteral("PRAGMA user_version = %1").arg(version), {}});
    // One transaction: a single sync of the file instead of one per statement.
    SyncSqliteExecutor direct(path);
    awaitTask(direct.executeBatch(std::move(statements)));
  }

  QString documents_;
  QString support_;
};

TEST_F(AppDatabaseTest, NewFileGetsEveryTableAndIndexAtTheCurrentVersion) {
  const QString path = file();
  {
    auto database = open(path);
    EXPECT_TRUE(awaitTask(database->users().select()).empty());
    EXPECT_EQ(database->openedFromVersion(), 0);
    EXPECT_EQ(database->filePath(), path);
  }
  const auto tables = columnsOf(path);
  EXPECT_EQ(tables.size(), 33u);
  for (const TableInfo& table : schemaTables()) {
    QStringList expected;
    for (const ColumnInfo& column : table.columns) expected << column.name;
    EXPECT_EQ(tables.at(table.name), expected) << table.name.toStdString();
  }
  EXPECT_EQ(indicesOf(path).size(), 7);
  EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
}

TEST_F(AppDatabaseTest, DefaultFileLiesInTheDataRoot) {
  AppDatabase database(std::make_shared<AppDataRoot>());
  awaitTask(database.plans().select());
  EXPECT_EQ(database.filePath(), QDir(support_).filePath("penwick.sqlite"));
  EXPECT_TRUE(QFileInfo::exists(QDir(support_).filePath("penwick.sqlite")));
}

TEST_F(AppDatabaseTest, OlderFilesUpgradeToTheTablesAndColumnsOfANewFileWithTheirRows) {
  const QString fresh = file("fresh.sqlite");
  { awaitTask(open(fresh)->plans().select()); }
  const auto freshTables = columnsOf(fresh);
  QSet<QString> upgradeIndices;
  for (const IndexInfo& index : schemaIndices()) {
    if (index.upgradeStep != 0) upgradeIndices.insert(index.name);
  }

  for (const int version : {1, 4, 8}) {
    SCOPED_TRACE(version);
    const QString path = file(QStringLiteral("v%1.sqlite").arg(version));
    writeFixture(path, version);
    {
      auto database = open(path);
      const auto recordings = awaitTask(database->recordings().select());
      ASSERT_EQ(recordings.size(), 1u);
      EXPECT_EQ(recordings[0].title(), "Old lecture");
      EXPECT_EQ(database->openedFromVersion(), version);
      const auto courses = awaitTask(database->courses().select());
      ASSERT_EQ(courses.size(), version >= 2 ? 1u : 0u);
      if (!courses.empty()) {
        EXPECT_EQ(courses[0].name(), "Biology");
        EXPECT_EQ(courses[0].syllabusText(), "");
      }
    }
    const auto upgraded = columnsOf(path);
    ASSERT_EQ(upgraded.size(), freshTables.size());
    for (const auto& [table, columns] : freshTables) {
      ASSERT_TRUE(upgraded.contains(table)) << table.toStdString();
      QStringList sortedFresh = columns;
      QStringList sortedUpgraded = upgraded.at(table);
      sortedFresh.sort();
      sortedUpgraded.sort();
      EXPECT_EQ(sortedUpgraded, sortedFresh) << table.toStdString();
    }
    EXPECT_EQ(indicesOf(path), upgradeIndices);
    EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
  }

  // A file of version 4 had "courses" and "knowledge_nodes" without the columns of versions 5 and 6:
  // the upgrade appends them.
  const auto fromFour = columnsOf(file("v4.sqlite"));
  EXPECT_EQ(fromFour.at("courses").last(), "syllabus_text");
  EXPECT_EQ(fromFour.at("knowledge_nodes").last(), "domain_id");
}

TEST_F(AppDatabaseTest, FileOfANewerVersionRunsNoStepAndKeepsItsVersion) {
  // Stamped by a newer build over the tables of version 8: step 9 would add "recording_materials".
  const int newer = AppDatabase::schemaVersion + 3;
  const QString path = file();
  writeFixture(path, 8);
  {
    SyncSqliteExecutor direct(path);
    awaitTask(direct.execute({QStringLiteral("PRAGMA user_version = %1").arg(newer), {}}));
  }
  {
    auto database = open(path);
    EXPECT_EQ(awaitTask(database->recordings().select()).size(), 1u);
    EXPECT_EQ(database->openedFromVersion(), newer);
  }
  EXPECT_EQ(storedVersion(path), newer);
  EXPECT_FALSE(columnsOf(path).contains("recording_materials"));
}

TEST_F(AppDatabaseTest, CurrentFileWithoutTablesIsCreatedAndCurrentFileRunsOnlyTheBeforeOpenStep) {
  // Version 0 with tables already present: the create statements skip what exists.
  const QString path = file();
  writeFixture(path, AppDatabase::schemaVersion);
  {
    SyncSqliteExecutor direct(path);
    awaitTask(direct.execute({"PRAGMA user_version = 0", {}}));
    const SqlStatement book{
        "INSERT INTO course_books (course_id, title, source, source_id, format, local_path, created_at) "
        "VALUES (1, 'Notes', 'local', 'n1', 'pdf', ?, 3)",
        {QDir(documents_).filePath("course_books/1/n1.pdf")}};
    awaitTask(direct.execute(book));
  }
  for (int run = 0; run < 2; ++run) {
    // The database of the data root gets both folders at its open.
    BookFoldersSource folders = [this]() -> QCoro::Task<std::optional<BookFolders>> {
      co_return BookFolders{documents_, support_};
    };
    auto database = std::make_shared<AppDatabase>([path]() -> QCoro::Task<QString> { co_return path; }, folders);
    const auto books = awaitTask(database->courseBooks().select());
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].localPath(), QDir(support_).filePath("course_books/1/n1.pdf"));
    EXPECT_EQ(database->openedFromVersion(), run == 0 ? 0 : AppDatabase::schemaVersion);
    EXPECT_EQ(awaitTask(database->recordings().select()).size(), 1u);
  }
  EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
}

TEST_F(AppDatabaseTest, UpgradeThatFailsPartWayLeavesTheFileAsItWasAndTheNextRunCompletesIt) {
  const QString path = file();
  writeFixture(path, 1);
  {
    // A table of the same name but other columns: step 8's index on it cannot be made.
    SyncSqliteExecutor direct(path);
    awaitTask(direct.execute({"CREATE TABLE recording_audio_parts (x INTEGER)", {}}));
  }
  {
    auto database = open(path);
    EXPECT_THROW(awaitTask(database->users().select()), SqlException);
    // The run keeps the failure: later statements fail the same way without touching the file.
    EXPECT_THROW(awaitTask(database->recordings().select()), SqlException);
  }
  EXPECT_EQ(storedVersion(path), 1);
  EXPECT_FALSE(columnsOf(path).contains("courses"));

  {
    SyncSqliteExecutor direct(path);
    awaitTask(direct.execute({"DROP TABLE recording_audio_parts", {}}));
  }
  {
    auto database = open(path);
    EXPECT_EQ(awaitTask(database->recordings().select()).size(), 1u);
  }
  EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
  EXPECT_EQ(columnsOf(path).size(), 33u);
}

TEST_F(AppDatabaseTest, FileThatCannotBeOpenedFailsOnlyThatStatement) {
  // A folder where the file should be: SQLite cannot open it. Once it is gone the next statement opens.
  const QString path = file();
  QDir().mkpath(path);
  auto database = open(path);
  EXPECT_THROW(awaitTask(database->plans().select()), SqlException);
  QDir(path).removeRecursively();
  EXPECT_TRUE(awaitTask(database->plans().select()).empty());
}

TEST_F(AppDatabaseTest, ConcurrentFirstStatementsShareOneOpen) {
  auto database = open(file());
  auto first = database->plans().select();
  auto second = database->users().select();
  auto third = database->customSelect("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  EXPECT_TRUE(awaitTask(std::move(first)).empty());
  EXPECT_TRUE(awaitTask(std::move(second)).empty());
  EXPECT_EQ(awaitTask(std::move(third)).rows[0][0].integer(), 33);
  EXPECT_EQ(database->openedFromVersion(), 0);
}

QCoro::Task<void> insertPlan(AppDatabase& database, const char* name) {
  auto plan = PlansCompanion::insert(QString::fromUtf8(name), "free", 120);
  co_await database.plans().insert(std::move(plan));
}

// Another program's connection to a file, holding the file's write lock until it is released.
class ForeignWriter {
 public:
  explicit ForeignWriter(const QString& path) {
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~ForeignWriter() {
    release();
    sqlite3_close(db_);
  }
  void release() {
    if (!holding_) return;
    holding_ = false;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  bool holding() const { return holding_; }
  void releaseAfter(std::chrono::milliseconds delay) {
    QTimer::singleShot(delay, [this] { release(); });
  }

 private:
  sqlite3* db_ = nullptr;
  bool holding_ = true;
};

TEST_F(AppDatabaseTest, AnotherConnectionsLockIsWaitedForAndAnOpenThatMetItTriesAgain) {
  struct Case {
    const char* name;
    bool fileExists;                      // a current file, or one the open must create
    std::chrono::milliseconds holdFor;    // how long the other connection keeps its lock
    bool firstStatementFails;             // held past the wait: only the first statement fails
  };
  const Case cases[] = {
      {"a write waits for a short lock", true, std::chrono::milliseconds(300), false},
      {"the creation step waits for a short lock", false, std::chrono::milliseconds(300), false},
      {"a creation step held past the wait is tried again", false,
       std::chrono::milliseconds(SqliteConnection::kBusyTimeoutMs + 700), true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(QStringLiteral("locked_%1.sqlite").arg(++number));
    if (c.fileExists) {
      auto first = open(path);
      EXPECT_TRUE(awaitTask(first->plans().select()).empty());
    }
    auto other = std::make_unique<ForeignWriter>(path);
    other->releaseAfter(c.holdFor);
    auto database = open(path);
    if (c.firstStatementFails) {
      try {
        awaitTask(insertPlan(*database, "basic"));
        ADD_FAILURE() << "the statement went ahead under the other connection's lock";
      } catch (const SqlException& error) {
        EXPECT_EQ(error.code(), SQLITE_BUSY);
      }
      ASSERT_TRUE(test_support::waitUntil([&] { return !other->holding(); }));
    }
    // Once the lock is gone every statement works: nothing of the wait is kept for the run.
    awaitTask(insertPlan(*database, "pro"));
    EXPECT_EQ(awaitTask(database->plans().select()).size(), 1u);
    EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
  }
}

TEST_F(AppDatabaseTest, TransactionSpansAwaitsWhileOutsideStatementsWait) {
  struct Case {
    const char* name;
    bool fail;
  };
  for (const Case& c : {Case{"commit", false}, Case{"throw", true}}) {
    SCOPED_TRACE(c.name);
    auto database = open(file(QString::fromLatin1(c.name) + ".sqlite"));
    awaitTask(database->plans().select());

    Gate gate;
    bool bodyDone = false;
    auto body = [&](AppDatabase& tx) -> QCoro::Task<void> {
      co_await insertPlan(tx, "Inside");
      co_await gate;
      // The transaction sees its own row.
      const auto seen = co_await tx.plans().select();
      EXPECT_EQ(seen.size(), 1u);
      bodyDone = true;
      if (c.fail) throw std::runtime_error("body failed");
    };
    auto transaction = database->transaction(body);
    test_support::waitUntil([&] { return gate.waiting() == 1; });

    // Issued while the transaction is open: waits for its end.
    bool outsideDone = false;
    std::size_t outsideCount = 99;
    auto outsideBody = [&]() -> QCoro::Task<void> {
      outsideCount = (co_await database->plans().select()).size();
      outsideDone = true;
    };
    auto outside = outsideBody();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(outsideDone);

    gate.open();
    if (c.fail) {
      EXPECT_THROW(awaitTask(std::move(transaction)), std::runtime_error);
    } else {
      awaitTask(std::move(transaction));
    }
    EXPECT_TRUE(bodyDone);
    awaitTask(std::move(outside));
    EXPECT_EQ(outsideCount, c.fail ? 0u : 1u);
  }
}

TEST_F(AppDatabaseTest, NestedTransactionRollsBackAlone) {
  auto database = open(file());
  auto inner = [&](AppDatabase& tx) -> QCoro::Task<void> {
    co_await insertPlan(tx, "Inner");
    throw std::runtime_error("inner failed");
  };
  auto outer = [&](AppDatabase& tx) -> QCoro::Task<void> {
    co_await insertPlan(tx, "Outer");
    bool innerFailed = false;
    try {
      co_await tx.transaction(inner);
    } catch (const std::runtime_error&) {
      innerFailed = true;
    }
    EXPECT_TRUE(innerFailed);
  };
  awaitTask(database->transaction(outer));
  const auto plans = awaitTask(database->plans().select());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].name(), "Outer");
}

TEST_F(AppDatabaseTest, BatchIsAtomic) {
  auto database = open(file());
  awaitTask(database->plans().select());
  std::vector<SqlStatement> statements;
  statements.push_back(database->plans().insertStatement(PlansCompanion::insert("A", "free", 1)));
  statements.push_back({"INSERT INTO plans (name, tier) VALUES ('no minutes', 'free')", {}});
  EXPECT_THROW(awaitTask(database->batch(statements)), SqlException);
  EXPECT_TRUE(awaitTask(database->plans().select()).empty());

  statements.pop_back();
  statements.push_back(database->plans().insertStatement(PlansCompanion::insert("B", "free", 1)));
  awaitTask(database->batch(statements));
  EXPECT_EQ(awaitTask(database->plans().select()).size(), 2u);
}

TEST_F(AppDatabaseTest, RawStatementsBindTheirArgumentsAndClosedDatabaseRefusesStatements) {
  auto database = open(file());
  awaitTask(database->customStatement("INSERT INTO plans (name, tier, monthly_minutes) VALUES (?, 'free', ?)", {"x'); DROP TABLE plans; --", 30}));
  EXPECT_EQ(awaitTask(database->customUpdate("UPDATE plans SET monthly_minutes = monthly_minutes + ?", {5})), 1);
  const SqlResult result = awaitTask(database->customSelect("SELECT name, monthly_minutes FROM plans"));
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0][0].text(), "x'); DROP TABLE plans; --");
  EXPECT_EQ(result.rows[0][1].integer(), 35);

  database->close();
  EXPECT_THROW(awaitTask(database->plans().select()), DataException);
}

// The application closes its database after its event loop has ended, when nothing queued on the loop
// runs any more: close() itself ends every request still waiting, so no caller stays suspended for ever
// (holding the database with it). No event is processed here between the requests and close().
TEST_F(AppDatabaseTest, CloseEndsEveryWaitingRequestBeforeItReturns) {
  // A statement the worker has been given runs before the connection closes and gets its rows.
  {
    auto database = open(file(QStringLiteral("handed.sqlite")));
    awaitTask(database->customStatement("INSERT INTO plans (name, tier, monthly_minutes) VALUES ('A', 'free', 1)"));
    auto handed = database->customSelect("SELECT name FROM plans");
    database->close();
    ASSERT_TRUE(handed.isReady());
    const SqlResult result = awaitTask(std::move(handed));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0].text(), "A");
  }
  // A statement waiting for a transaction's end fails as closed; the transaction, resumed later, cannot
  // commit.
  {
    auto database = open(file(QStringLiteral("waiting.sqlite")));
    awaitTask(database->plans().select());
    Gate gate;
    auto body = [&](AppDatabase& tx) -> QCoro::Task<void> {
      co_await insertPlan(tx, "Inside");
      co_await gate;
    };
    auto transaction = database->transaction(body);
    ASSERT_TRUE(test_support::waitUntil([&] { return gate.waiting() == 1; }));
    auto waiting = database->plans().select();
    EXPECT_FALSE(waiting.isReady());
    database->close();
    ASSERT_TRUE(waiting.isReady());
    EXPECT_THROW(awaitTask(std::move(waiting)), DataException);
    gate.open();
    ASSERT_TRUE(transaction.isReady());
    EXPECT_THROW(awaitTask(std::move(transaction)), DataException);
  }
  // A statement waiting for the open is handed to the event loop when the open ends; a close that comes
  // before the loop turns again (here: at once, where the first statement's caller goes on) ends it too.
  {
    auto database = open(file(QStringLiteral("handed-over.sqlite")));
    auto opening = database->customSelect("SELECT name FROM plans");
    auto waiting = database->plans().select();
    EXPECT_FALSE(waiting.isReady());
    bool endedByClose = false;
    auto closeAfterTheOpen = [&]() -> QCoro::Task<void> {
      co_await std::move(opening);
      database->close();
      endedByClose = waiting.isReady();
    };
    auto closing = closeAfterTheOpen();
    awaitTask(std::move(closing));
    EXPECT_TRUE(endedByClose) << "the waiter handed to the event loop stayed suspended after close()";
    ASSERT_TRUE(waiting.isReady());
    EXPECT_THROW(awaitTask(std::move(waiting)), DataException);
  }
}

}  // namespace

namespace {

// Inserts a plan and a user, then a subscription that needs both new ids; yields the subscription's id.
QCoro::Task<qint64> subscribeNewUser(DatabaseTables& tables) {
  const qint64 planId = co_await tables.plans().insert(PlansCompanion::insert("Unit", "free", 60));
  const qint64 userId = co_await tables.users().insert(UsersCompanion::insert("unit-user", "u@example.com", "U", QDateTime::fromSecsSinceEpoch(1)));
  const SubscriptionsCompanion subscription =
      SubscriptionsCompanion::insert(userId, planId, "active", QDateTime::fromSecsSinceEpoch(2));
  co_return co_await tables.subscriptions().insert(subscription);
}

}  // namespace

// A unit of work runs whole on the worker thread with the ids it needs, and keeps all of its changes or
// none of them: a thrown error, a statement SQLite refuses, or an await of anything but its tables.
// The plans table, noting the thread on which each row becomes a row object; a plan named "unreadable"
// fails as a row that cannot be read does.
class NotingPlansTable : public PlansTable {
 public:
  using PlansTable::PlansTable;
  Plan mapRow(const SqlRow& row, QStringView prefix = {}) const override {
    mappedOn.push_back(QThread::currentThread());
    Plan plan = PlansTable::mapRow(row, prefix);
    if (plan.name() == QStringLiteral("unreadable")) throw RowReadException(QStringLiteral("unreadable plan"));
    return plan;
  }
  mutable std::vector<QThread*> mappedOn;
};

// A select's rows become row objects where the statement runs: on the worker for the database (the
// caller's thread does not decode them), on the caller's thread for a direct executor. A row that
// cannot be read fails the select with its own error and leaves the database usable.
TEST_F(AppDatabaseTest, SelectedRowsBecomeRowObjectsWhereTheStatementRuns) {
  auto database = open(file());
  for (const char* name : {"free", "student", "campus"}) {
    awaitTask(database->customStatement("INSERT INTO plans (name, tier, monthly_minutes) VALUES (?, 'tier', 60)", {name}));
  }
  NotingPlansTable plans(database->executor());
  const std::vector<Plan> rows = awaitTask(plans.select(SelectQuery().orderBy(plans.id.asc())));
  QStringList names;
  for (const Plan& plan : rows) names << plan.name();
  EXPECT_EQ(names, (QStringList{"free", "student", "campus"}));
  ASSERT_EQ(plans.mappedOn.size(), 3u);
  for (QThread* thread : plans.mappedOn) EXPECT_NE(thread, QThread::currentThread());

  awaitTask(database->customStatement("INSERT INTO plans (name, tier, monthly_minutes) VALUES ('unreadable', 'tier', 0)"));
  EXPECT_THROW(awaitTask(plans.select()), RowReadException);
  EXPECT_EQ(awaitTask(database->plans().select()).size(), 4u);

  SyncSqliteExecutor direct(file());
  NotingPlansTable directPlans(direct);
  EXPECT_EQ(awaitTask(directPlans.select(SelectQuery(directPlans.tier.equals(QStringLiteral("tier")) &&
                                                     directPlans.monthlyMinutes.equals(60))))
                .size(),
            3u);
  ASSERT_EQ(directPlans.mappedOn.size(), 3u);
  for (QThread* thread : directPlans.mappedOn) EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(AppDatabaseTest, UnitRunsWholeOnTheWorkerAndKeepsAllOrNothing) {
  struct Case {
    const char* name;
    int failure;  // 0 none, 1 throws, 2 refused statement, 3 awaits a gate
  };
  const Case cases[] = {{"succeeds", 0}, {"throws", 1}, {"refused statement", 2}, {"awaits something else", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto database = open(file(QString::fromLatin1(c.name).replace(' ', '_') + ".sqlite"));
    // Never opened and never destroyed: the unit that awaits it is given up while suspended (nothing
    // may resume it once its caller has failed), so its frames stay held here to the end of the process
    // instead of being dropped.
    static auto* const neverOpened = new test_support::Gate;
    QThread* ranOn = nullptr;
    AppDatabase::UnitOfWork<qint64> work = [&](DatabaseTables& tables) -> QCoro::Task<qint64> {
      ranOn = QThread::currentThread();
      const qint64 id = co_await subscribeNewUser(tables);
      if (c.failure == 1) throw std::runtime_error("unit failed");
      if (c.failure == 2) {
        SqlStatement refused{"INSERT INTO plans (name, tier) VALUES ('no minutes', 'free')", {}};
        co_await tables.plans().executor().execute(std::move(refused));
      }
      if (c.failure == 3) co_await *neverOpened;
      co_return id;
    };
    if (c.failure == 0) {
      const qint64 id = awaitTask(database->runUnit(work));
      const auto subscriptions = awaitTask(database->subscriptions().select());
      ASSERT_EQ(subscriptions.size(), 1u);
      EXPECT_EQ(subscriptions[0].id(), id);
      EXPECT_EQ(subscriptions[0].userId(), awaitTask(database->users().select()).at(0).id());
      EXPECT_EQ(subscriptions[0].planId(), awaitTask(database->plans().select()).at(0).id());
    } else if (c.failure == 1) {
      EXPECT_THROW(awaitTask(database->runUnit(work)), std::runtime_error);
    } else if (c.failure == 2) {
      EXPECT_THROW(awaitTask(database->runUnit(work)), SqlException);
    } else {
      EXPECT_THROW(awaitTask(database->runUnit(work)), DataException);
    }
    EXPECT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, QThread::currentThread());
    const qint64 expected = c.failure == 0 ? 1 : 0;
    for (const char* table : {"plans", "users", "subscriptions"}) {
      EXPECT_EQ(test_support::rowCount(*database, table), expected) << table;
    }
  }
}

// Inside a transaction a unit is a savepoint of it: its failure undoes only its own rows. A unit sent
// from outside while the transaction is open waits for the transaction's end.
TEST_F(AppDatabaseTest, UnitInsideATransactionRollsBackAloneAndOneFromOutsideWaits) {
  auto database = open(file());
  awaitTask(database->plans().select());
  AppDatabase::UnitOfWork<void> failing = [](DatabaseTables& tables) -> QCoro::Task<void> {
    co_await tables.plans().insert(PlansCompanion::insert("Inner", "free", 1));
    throw std::runtime_error("inner unit failed");
  };
  AppDatabase::UnitOfWork<std::size_t> counting = [](DatabaseTables& tables) -> QCoro::Task<std::size_t> {
    co_await tables.plans().insert(PlansCompanion::insert("Outside", "free", 1));
    co_return (co_await tables.plans().select()).size();
  };

  Gate gate;
  std::optional<QCoro::Task<std::size_t>> outside;
  auto body = [&](AppDatabase& tx) -> QCoro::Task<void> {
    co_await insertPlan(tx, "Outer");
    bool innerFailed = false;
    try {
      co_await tx.runUnit(failing);
    } catch (const std::runtime_error&) {
      innerFailed = true;
    }
    EXPECT_TRUE(innerFailed);
    co_await gate;
  };
  auto transaction = database->transaction(body);
  test_support::waitUntil([&] { return gate.waiting() == 1; });
  outside.emplace(database->runUnit(counting));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(outside->isReady());

  gate.open();
  awaitTask(std::move(transaction));
  // The outside unit ran after the commit: it saw the outer row and its own, not the inner one.
  EXPECT_EQ(awaitTask(std::move(*outside)), 2u);
  QStringList names;
  for (const Plan& plan : awaitTask(database->plans().select())) names << plan.name();
  EXPECT_EQ(names, (QStringList{"Outer", "Outside"}));
}

namespace {

// What the request that opens a new file does.
enum class FirstRequest {
  UnitSucceeds,
  UnitThrows,
  UnitEndsTheWholeTransaction,
  BatchWithARefusedStatement,
  StatementThatNoTransactionMayHold,
  RefusedStatement,
};

QCoro::Task<void> insertThenFinish(DatabaseTables& tables, FirstRequest kind) {
  co_await tables.plans().insert(PlansCompanion::insert("First", "free", 60));
  if (kind == FirstRequest::UnitThrows) throw std::runtime_error("first unit failed");
  if (kind == FirstRequest::UnitEndsTheWholeTransaction) {
    // As SQLite does by itself after a full disk or an I/O error.
    SqlStatement rollback{"ROLLBACK", {}};
    co_await tables.plans().executor().execute(std::move(rollback));
  }
}

}  // namespace

// The request that opens a new file runs with the open: a batch or a unit is committed with the open's
// steps as a savepoint of its own, a single statement runs after the open's commit. Whatever becomes of
// the request, the file keeps its tables and its version, only the request's own rows go, and the
// connection takes the next statement.
TEST_F(AppDatabaseTest, RequestThatOpensTheFileFailsAloneAndKeepsTheOpensSteps) {
  struct Case {
    const char* name;
    FirstRequest kind;
  };
  const Case cases[] = {
      {"unit succeeds", FirstRequest::UnitSucceeds},
      {"unit throws", FirstRequest::UnitThrows},
      {"unit ends the whole transaction", FirstRequest::UnitEndsTheWholeTransaction},
      {"batch with a refused statement", FirstRequest::BatchWithARefusedStatement},
      {"statement that no transaction may hold", FirstRequest::StatementThatNoTransactionMayHold},
      {"refused statement", FirstRequest::RefusedStatement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = file(QString::fromLatin1(c.name).replace(' ', '_') + ".sqlite");
    auto database = open(path);
    if (c.kind == FirstRequest::BatchWithARefusedStatement) {
      std::vector<SqlStatement> statements;
      statements.push_back(database->plans().insertStatement(PlansCompanion::insert("First", "free", 60)));
      statements.push_back({"INSERT INTO plans (name, tier) VALUES ('no minutes', 'free')", {}});
      EXPECT_THROW(awaitTask(database->batch(statements)), SqlException);
    } else if (c.kind == FirstRequest::StatementThatNoTransactionMayHold) {
      awaitTask(database->customStatement("VACUUM"));
    } else if (c.kind == FirstRequest::RefusedStatement) {
      EXPECT_THROW(awaitTask(database->customStatement("INSERT INTO plans (name, tier) VALUES ('no minutes', 'free')")),
                   SqlException);
    } else {
      const FirstRequest kind = c.kind;
      AppDatabase::UnitOfWork<void> work = [kind](DatabaseTables& tables) { return insertThenFinish(tables, kind); };
      if (kind == FirstRequest::UnitSucceeds) {
        awaitTask(database->runUnit(work));
      } else if (kind == FirstRequest::UnitThrows) {
        EXPECT_THROW(awaitTask(database->runUnit(work)), std::runtime_error);
      } else {
        EXPECT_THROW(awaitTask(database->runUnit(work)), SqlException);
      }
    }
    EXPECT_EQ(database->openedFromVersion(), 0);
    awaitTask(insertPlan(*database, "Next"));
    database->close();

    EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
    EXPECT_EQ(columnsOf(path).size(), 33u);
    SyncSqliteExecutor direct(path);
    QStringList names;
    for (const auto& row : rows(direct, "SELECT name FROM plans ORDER BY id")) names << row[0].text();
    EXPECT_EQ(names, c.kind == FirstRequest::UnitSucceeds ? QStringList({"First", "Next"}) : QStringList({"Next"}));
  }
}

// The shared commit needs every reader of the file gone. When another connection reads past the wait,
// neither the new tables nor the request's rows stay, the request fails with the lock, and the next
// statement opens the file again.
TEST_F(AppDatabaseTest, SharedCommitThatMeetsAReaderPastTheWaitLeavesNothingAndIsTriedAgain) {
  const QString path = file();
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &reader), SQLITE_OK);
  // Held until the request has failed: the wait for it runs out whatever the load of the machine.
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);

  auto database = open(path);
  AppDatabase::UnitOfWork<void> work = [](DatabaseTables& tables) {
    return insertThenFinish(tables, FirstRequest::UnitSucceeds);
  };
  try {
    awaitTask(database->runUnit(work));
    ADD_FAILURE() << "the commit went ahead while another connection was reading";
  } catch (const SqlException& error) {
    EXPECT_EQ(error.code(), SQLITE_BUSY);
  }
  EXPECT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(storedVersion(path), 0);

  awaitTask(insertPlan(*database, "Next"));
  database->close();
  sqlite3_close(reader);
  EXPECT_EQ(storedVersion(path), AppDatabase::schemaVersion);
  SyncSqliteExecutor direct(path);
  const auto plans = rows(direct, "SELECT name FROM plans");
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0][0].text(), "Next");
}
