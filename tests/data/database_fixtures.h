#pragma once

// Helpers for tests that run the table classes on a real SQLite file.

#include "data/database/schema_upgrade.h"
#include "data/schema/database_tables.h"
#include "data/sync_sqlite_executor.h"
#include "support/await.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <ostream>
#include <vector>

// Readable GoogleTest output for stored values.
inline void PrintTo(const SqlValue& value, std::ostream* out) { *out << value.debugText().toStdString(); }

namespace test_support {

inline SqlResult runSql(SqlExecutor& executor, const QString& sql, std::vector<SqlValue> args = {}) {
  return awaitTask(executor.execute(SqlStatement{sql, std::move(args)}));
}

// Creates every table and index of the schema, as the creation step of a new file does (in one
// transaction, which keeps it fast on a real disk).
inline void createSchema(SqlExecutor& executor) {
  std::vector<SqlStatement> statements;
  for (const QString& sql : schema_upgrade::creationStatements()) statements.push_back({sql, {}});
  awaitTask(executor.executeBatch(std::move(statements)));
}

// Passes statements on to another executor and keeps a copy of each, so a test can tell what was sent.
class RecordingExecutor : public SqlExecutor {
 public:
  explicit RecordingExecutor(SqlExecutor& inner) : inner_(inner) {}

  QCoro::Task<SqlResult> execute(SqlStatement statement) override {
    sent.push_back(statement);
    co_return co_await inner_.execute(std::move(statement));
  }
  QCoro::Task<void> executeBatch(std::vector<SqlStatement> statements) override {
    sent.insert(sent.end(), statements.begin(), statements.end());
    co_await inner_.executeBatch(std::move(statements));
  }

  std::vector<SqlStatement> sent;

 private:
  SqlExecutor& inner_;
};

// A fresh database file with the whole schema, its executor, a recording executor over it and the
// table objects bound to the recording one.
struct SchemaDatabase {
  explicit SchemaDatabase(const QString& path) {
    QFile::remove(path);
    direct = std::make_unique<SyncSqliteExecutor>(path);
    createSchema(*direct);
    recorder = std::make_unique<RecordingExecutor>(*direct);
    tables = std::make_unique<DatabaseTables>(*recorder);
  }

  std::unique_ptr<SyncSqliteExecutor> direct;
  std::unique_ptr<RecordingExecutor> recorder;
  std::unique_ptr<DatabaseTables> tables;
};

}  // namespace test_support
