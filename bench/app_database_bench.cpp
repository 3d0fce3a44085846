// The local database against the same statements run directly through the SQLite C API in one
// transaction on the calling thread: opening and creating a new file with its seed, upgrading a
// version-1 file, batch-inserting 10,000 transcript segments and listing 5,000 recordings of a
// workspace. Each benchmark's time is the database's; "sqlite_ms" is the direct run and "ratio" the
// database's time over the direct one (the goal is 1.3 or less). Files live in a temporary folder that
// also serves as the data root.

#include "bench_await.h"
#include "data/app_database.h"
#include "data/database/book_paths.h"
#include "data/database/schema_upgrade.h"
#include "data/database_seed.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"
#include "data/schema_info.h"
#include "services/storage/app_data_dir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace {

using bench::await;

// The temporary folder, with the platform's Documents and support folders inside it.
class BenchFolder {
 public:
  BenchFolder() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    const QString documents = dir_.filePath(QStringLiteral("Documents"));
    const QString support = dir_.filePath(QStringLiteral("Support"));
    QDir().mkpath(documents);
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting([documents, support] { return PlatformFolders{documents, support}; });
  }
  ~BenchFolder() {
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

QCoro::Task<QString> givenPath(QString path) { co_return path; }

// The Documents folder and the data root, as the application's own database re-bases material paths
// between them at every open (the direct run does the same).
QCoro::Task<std::optional<BookFolders>> benchBookFolders() {
  const QString root = co_await AppDataDir::path();
  co_return BookFolders{AppDataDir::platformFolders().documents, root};
}

std::shared_ptr<AppDatabase> databaseAt(const QString& path) {
  AppDatabase::PathSource source = [path] { return givenPath(path); };
  BookFoldersSource folders = benchBookFolders;
  return std::make_shared<AppDatabase>(std::move(source), std::move(folders));
}

// Builds statements from the table classes without running them.
class NoExecutor final : public SqlExecutor {
 public:
  QCoro::Task<SqlResult> execute(SqlStatement) override { throw std::logic_error("not for running"); }
  QCoro::Task<void> executeBatch(std::vector<SqlStatement>) override { throw std::logic_error("not for running"); }
};

// One connection used directly through the C API; statements are prepared once and reused.
class DirectSqlite {
 public:
  explicit DirectSqlite(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      throw std::runtime_error("open failed");
    }
  }
  ~DirectSqlite() {
    for (sqlite3_stmt* statement : std::as_const(statements_)) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  sqlite3_stmt* prepared(const QString& sql) {
    sqlite3_stmt*& statement = statements_[sql];
    if (statement == nullptr) {
      const QByteArray utf8 = sql.toUtf8();
      if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                             nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db_));
      }
    }
    return statement;
  }

  static void bind(sqlite3_stmt* statement, const std::vector<SqlValue>& args) {
    for (int i = 0; i < int(args.size()); ++i) {
      const SqlValue& value = args[std::size_t(i)];
      switch (value.type()) {
        case SqlValue::Type::Null: sqlite3_bind_null(statement, i + 1); break;
        case SqlValue::Type::Integer: sqlite3_bind_int64(statement, i + 1, value.integer()); break;
        case SqlValue::Type::Real: sqlite3_bind_double(statement, i + 1, value.real()); break;
        case SqlValue::Type::Text: {
          const QByteArray utf8 = value.text().toUtf8();
          sqlite3_bind_text64(statement, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
          break;
        }
        case SqlValue::Type::Blob:
          sqlite3_bind_blob64(statement, i + 1, value.bytes().constData(), sqlite3_uint64(value.bytes().size()),
                              SQLITE_TRANSIENT);
          break;
      }
    }
  }

  // Runs a write (or a query whose rows are skipped) and yields the last inserted row id.
  qint64 run(const SqlStatement& statement) {
    sqlite3_stmt* compiled = prepared(statement.sql);
    bind(compiled, statement.args);
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) code = sqlite3_step(compiled);
    sqlite3_reset(compiled);
    sqlite3_clear_bindings(compiled);
    if (code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    return sqlite3_last_insert_rowid(db_);
  }
  qint64 run(const QString& sql) { return run(SqlStatement{sql, {}}); }

 private:
  sqlite3* db_ = nullptr;
  QHash<QString, sqlite3_stmt*> statements_;
};

// Writes out every dirty page of the machine before a timed part, so that neither side pays for what
// the other side, an earlier benchmark or a file copy left to write (a sync of one file can wait for the
// file system's whole journal).
void settleDisk() { ::sync(); }

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Reports the database's and the direct run's time of each iteration.
class Comparison {
 public:
  explicit Comparison(benchmark::State& state) : state_(state) {}
  void add(double appMs, double directMs) {
    appMs_ += appMs;
    directMs_ += directMs;
    state_.SetIterationTime(appMs / 1e3);
  }
  ~Comparison() {
    const double iterations = double(state_.iterations());
    if (iterations == 0) return;
    state_.counters["app_ms"] = appMs_ / iterations;
    state_.counters["sqlite_ms"] = directMs_ / iterations;
    state_.counters["ratio"] = appMs_ / directMs_;
  }

 private:
  benchmark::State& state_;
  double appMs_ = 0;
  double directMs_ = 0;
};

// The creation step's statements: every table and index, then the version.
std::vector<SqlStatement> creationStatements() {
  std::vector<SqlStatement> statements;
  for (const QString& sql : schema_upgrade::creationStatements()) statements.push_back({sql, {}});
  statements.push_back({QStringLiteral("PRAGMA user_version = 9"), {}});
  return statements;
}

// The seed's statements, built by the table classes with the demo values, run directly.
void seedDirectly(DirectSqlite& direct, DatabaseTables& tables) {
  direct.run(tables.plans().selectStatement(SelectQuery()));
  const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
  const QDateTime recorded(QDate(2026, 7, 4), QTime(13, 39));
  const qint64 planId = direct.run(tables.plans().insertStatement(PlansCompanion::insert("Free", "free", 120)));
  const qint64 userId = direct.run(tables.users().insertStatement(UsersCompanion::insert(
      seed_data::kDemoUserUid, seed_data::kDemoUserEmail, seed_data::kDemoUserName, start,
      {.nickname = seed_data::kDemoUserName})));
  direct.run(tables.subscriptions().insertStatement(SubscriptionsCompanion::insert(userId, planId, "active", start)));
  direct.run(tables.usageQuotas().insertStatement(
      UsageQuotasCompanion::insert(userId, 120, QDateTime(QDate(2026, 8, 4), QTime(13, 39)), {.usedMinutes = qint64(22)})));
  const qint64 workspaceId = direct.run(tables.workspaces().insertStatement(
      WorkspacesCompanion::insert(seed_data::kDemoUserName + QStringLiteral("\u2019s workspace"), userId, start)));
  direct.run(tables.workspaceMembers().insertStatement(
      WorkspaceMembersCompanion::insert(workspaceId, userId, "creator", start)));
  direct.run(tables.userSettings().insertStatement(UserSettingsCompanion::insert({.userId = userId})));
  direct.run(tables.recordings().insertStatement(
      RecordingsCompanion::insert(workspaceId, userId, "New recording", "audio", recorded)));
  const qint64 videoId = direct.run(tables.recordings().insertStatement(RecordingsCompanion::insert(
      workspaceId, userId, "Mirel quick guide: get transcription a...", "video", recorded, {.durationSec = qint64(81)})));
  direct.run(tables.transcriptSegments().insertStatement(TranscriptSegmentsCompanion::insert(
      videoId, 0, "Hello everyone, today we will go over the progress of this project.")));
}

// What the open sequence runs on every open besides creating or upgrading: the re-basing of course
// material paths, here directly.
void rewriteBookPathsDirectly(DirectSqlite& direct) {
  SqlStatementRunner runner = [&direct](SqlStatement statement) -> QCoro::Task<void> {
    direct.run(statement);
    co_return;
  };
  const QString root = await(AppDataDir::path());
  await(book_paths::rewrite(runner, {AppDataDir::platformFolders().documents, root}));
}

// Times the database opening `appFile` with `first` as its first request, and closing it; then the
// direct run on `directFile` in one transaction: the version read, the statements `statements` builds
// (built in the timed part, as the database builds its own), the material-path rewrite and `more`.
void compareOpens(Comparison& comparison, const QString& appFile,
                  const std::function<QCoro::Task<void>(AppDatabase&)>& first, const QString& directFile,
                  std::vector<SqlStatement> (*statements)(), const std::function<void(DirectSqlite&)>& more) {
  QElapsedTimer timer;
  settleDisk();
  timer.start();
  {
    std::shared_ptr<AppDatabase> database = databaseAt(appFile);
    await(first(*database));
    database->close();
  }
  const double appMs = elapsedMs(timer);

  settleDisk();
  timer.restart();
  {
    DirectSqlite direct(directFile);
    direct.run(QStringLiteral("BEGIN"));
    direct.run(QStringLiteral("PRAGMA user_version"));
    for (const SqlStatement& statement : statements()) direct.run(statement);
    rewriteBookPathsDirectly(direct);
    more(direct);
    direct.run(QStringLiteral("COMMIT"));
  }
  comparison.add(appMs, elapsedMs(timer));
}

// The database opens a new file when the seed, its first request, arrives, and commits the creation and
// the seed together (the seed as a savepoint of its own); the direct run makes the same statements one
// transaction.
void BM_CreateAndSeed(benchmark::State& state) {
  BenchFolder folder;
  NoExecutor none;
  DatabaseTables tables(none);
  Comparison comparison(state);
  int round = 0;
  for (auto _ : state) {
    const QString appFile = folder.file(QStringLiteral("app_%1.sqlite").arg(round));
    const QString directFile = folder.file(QStringLiteral("direct_%1.sqlite").arg(round));
    ++round;

    compareOpens(
        comparison, appFile, [](AppDatabase& database) { return seedDatabase(database); }, directFile,
        creationStatements, [&tables](DirectSqlite& direct) { seedDirectly(direct, tables); });
  }
}

// A version-1 file: the first 18 tables as they stood then, with a few rows.
void writeVersionOneFile(const QString& path) {
  QFile::remove(path);
  DirectSqlite direct(path);
  direct.run(QStringLiteral("BEGIN"));
  for (const TableInfo& table : schemaTables()) {
    if (table.sinceVersion == 1) direct.run(createTableSql(table, 1));
  }
  NoExecutor none;
  DatabaseTables tables(none);
  seedDirectly(direct, tables);
  direct.run(QStringLiteral("PRAGMA user_version = 1"));
  direct.run(QStringLiteral("COMMIT"));
}

// The upgrade's statements from version 1, as a direct run makes them: every later table in its current
// form (so no column is left to add), the upgrade's three indices, then the version.
std::vector<SqlStatement> upgradeStatements() {
  std::vector<SqlStatement> statements;
  for (const TableInfo& table : schemaTables()) {
    if (table.sinceVersion > 1) statements.push_back({createTableSql(table), {}});
  }
  for (const IndexInfo& index : schemaIndices()) {
    if (index.upgradeStep > 0) statements.push_back({createIndexSql(index), {}});
  }
  statements.push_back({QStringLiteral("PRAGMA user_version = 9"), {}});
  return statements;
}

QCoro::Task<void> readVersion(AppDatabase& database) {
  auto reading = database.customSelect(QStringLiteral("PRAGMA user_version"));
  co_await std::move(reading);
}

void BM_UpgradeFromVersionOne(benchmark::State& state) {
  BenchFolder folder;
  const QString original = folder.file(QStringLiteral("version1.sqlite"));
  writeVersionOneFile(original);
  const QString appFile = folder.file(QStringLiteral("app.sqlite"));
  const QString directFile = folder.file(QStringLiteral("direct.sqlite"));
  Comparison comparison(state);
  for (auto _ : state) {
    QFile::remove(appFile);
    QFile::remove(directFile);
    QFile::copy(original, appFile);
    QFile::copy(original, directFile);

    compareOpens(comparison, appFile, readVersion, directFile, upgradeStatements, [](DirectSqlite&) {});
  }
}

constexpr int kSegments = 10000;
constexpr int kRecordings = 5000;

std::vector<TranscriptSegmentsCompanion> segmentsOfALecture() {
  std::vector<TranscriptSegmentsCompanion> segments;
  segments.reserve(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    segments.push_back(TranscriptSegmentsCompanion::insert(
        1, qint64(i) * 3000,
        QStringLiteral("Segment %1: the Calvin cycle fixes carbon dioxide into sugar, 光合作用的暗反應。").arg(i),
        {.speakerName = QStringLiteral("Speaker A"), .endMs = qint64(i) * 3000 + 2900, .confidence = 0.87}));
  }
  return segments;
}

void BM_BatchInsertSegments(benchmark::State& state) {
  BenchFolder folder;
  std::shared_ptr<AppDatabase> database = databaseAt(folder.file(QStringLiteral("app.sqlite")));
  TranscriptRepository repository(database);
  DirectSqlite direct(folder.file(QStringLiteral("direct.sqlite")));
  for (const SqlStatement& statement : creationStatements()) direct.run(statement);
  NoExecutor none;
  DatabaseTables tables(none);
  const std::vector<TranscriptSegmentsCompanion> segments = segmentsOfALecture();
  await(database->customStatement(QStringLiteral("DELETE FROM transcript_segments")));

  Comparison comparison(state);
  for (auto _ : state) {
    QElapsedTimer timer;
    settleDisk();
    timer.start();
    await(repository.batchInsertSegments(segments));
    const double appMs = elapsedMs(timer);

    settleDisk();
    timer.restart();
    direct.run(QStringLiteral("BEGIN"));
    for (const TranscriptSegmentsCompanion& segment : segments) {
      direct.run(tables.transcriptSegments().insertStatement(segment));
    }
    direct.run(QStringLiteral("COMMIT"));
    comparison.add(appMs, elapsedMs(timer));

    await(database->customStatement(QStringLiteral("DELETE FROM transcript_segments")));
    direct.run(QStringLiteral("DELETE FROM transcript_segments"));
  }
  database->close();
}

void BM_ListWorkspaceRecordings(benchmark::State& state) {
  BenchFolder folder;
  std::shared_ptr<AppDatabase> database = databaseAt(folder.file(QStringLiteral("app.sqlite")));
  RecordingRepository repository(database);
  DirectSqlite direct(folder.file(QStringLiteral("direct.sqlite")));
  for (const SqlStatement& statement : creationStatements()) direct.run(statement);
  NoExecutor none;
  DatabaseTables tables(none);

  // 5,000 recordings of workspace 1, a tenth of them hidden by a merge, and as many of workspace 2.
  std::vector<SqlStatement> rows;
  const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
  int listed = 0;
  for (int i = 0; listed < kRecordings; ++i) {
    const bool hidden = i % 10 == 9;
    if (!hidden) ++listed;
    RecordingsCompanion::InsertOptions options{.durationSec = qint64(3600), .audioPath = QStringLiteral("recordings/rec_%1.wav").arg(i),
                                               .status = QStringLiteral("completed")};
    if (hidden) options.deletedAt = std::optional<QDateTime>(base.addDays(400));
    rows.push_back(tables.recordings().insertStatement(
        RecordingsCompanion::insert(1, 1, QStringLiteral("Lecture %1").arg(i), "audio", base.addSecs(i * 3600), options)));
    rows.push_back(tables.recordings().insertStatement(
        RecordingsCompanion::insert(2, 1, QStringLiteral("Other %1").arg(i), "audio", base.addSecs(i * 3600))));
  }
  await(database->batch(rows));
  direct.run(QStringLiteral("BEGIN"));
  for (const SqlStatement& row : rows) direct.run(row);
  direct.run(QStringLiteral("COMMIT"));

  const RecordingsTable& recordings = tables.recordings();
  const SqlStatement select = recordings.selectStatement(
      SelectQuery(recordings.workspaceId.equals(1) && recordings.deletedAt.isNull()).orderBy(recordings.createdAt.desc()));

  Comparison comparison(state);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const std::vector<Recording> listedRows = await(repository.getRecordingsByWorkspace(1));
    const double appMs = elapsedMs(timer);
    if (listedRows.size() != std::size_t(kRecordings)) state.SkipWithError("wrong number of recordings");

    // The direct run reads the same rows into the same row objects.
    timer.restart();
    std::vector<Recording> directRows;
    direct.run(QStringLiteral("BEGIN"));
    sqlite3_stmt* statement = direct.prepared(select.sql);
    DirectSqlite::bind(statement, select.args);
    const auto text = [statement](int column) {
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                               sqlite3_column_bytes(statement, column));
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::optional<QDateTime> deletedAt;
      if (sqlite3_column_type(statement, 12) != SQLITE_NULL) {
        deletedAt = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement, 12));
      }
      directRows.emplace_back(sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1),
                              sqlite3_column_int64(statement, 2), text(3), text(4), sqlite3_column_int64(statement, 5),
                              text(6), text(7), sqlite3_column_int64(statement, 8) != 0, text(9), text(10),
                              QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement, 11)), deletedAt);
    }
    sqlite3_reset(statement);
    direct.run(QStringLiteral("COMMIT"));
    comparison.add(appMs, elapsedMs(timer));
    if (directRows != listedRows) state.SkipWithError("the direct run read other rows");
  }
  database->close();
}

BENCHMARK(BM_CreateAndSeed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpgradeFromVersionOne)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BatchInsertSegments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListWorkspaceRecordings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
