/*
 * Runs SQL on one SQLite handle, from text and arguments to decoded values. Each run passes the
 * thread check, takes its compiled statement from the cache or prepares it, binds the arguments,
 * steps through the rows and resets the statement for the next use. The cache owns the compiled
 * statements, so code that runs one resets it and leaves finalizing to eviction or close. Units of
 * work are built from savepoint statements that take the same path. A connection must be opened
 * before it can run anything, and opening again closes the previous handle first.
 */
#include "data/sqlite_connection.h"

#include "data/data_exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

#include <sqlite3.h>

namespace {

// One fixed name also serves nested units: SQLite matches ROLLBACK TO and RELEASE with the most
// recent savepoint of that name, which is the innermost unit's.
const QString kBatchBegin = QStringLiteral("SAVEPOINT tallowin_batch");
const QString kBatchRollback = QStringLiteral("ROLLBACK TO tallowin_batch");
const QString kBatchRelease = QStringLiteral("RELEASE tallowin_batch");

// Resets a statement when a run ends, whether it ended normally or by an exception.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementReset() {
    if (statement_ == nullptr) return;
    // The code returned here only repeats an error of the last step, which has been thrown by
    // then. Clearing the bindings also frees SQLite's copies of long texts and blobs while the
    // statement waits in the cache.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // Leaves the statement as it is: another reset takes over.
  void release() { statement_ = nullptr; }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// SQLite's error for `code` on `db` (which may be null), prefixed by `context` when one is given.
SqlException sqliteError(sqlite3* db, int code, const QString& context) {
  const QString detail = db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : code;
  // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5
  // (SQLITE_BUSY).
  return SqlException(code & 0xff, extended, context.isEmpty() ? detail : context + QStringLiteral(": ") + detail);
}

SqlValue readColumn(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return SqlValue(static_cast<qint64>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return SqlValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // The text must be fetched before its size: this call converts the value to UTF-8 if needed,
      // and the byte count then refers to that form. Passing the size keeps text after an embedded
      // zero character.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      return SqlValue::blob(QByteArray(bytes, sqlite3_column_bytes(statement, column)));
    }
    default:
      return {};
  }
}

int bindValue(sqlite3_stmt* statement, int position, const SqlValue& value) {
  switch (value.type()) {
    case SqlValue::Type::Null:
      return sqlite3_bind_null(statement, position);
    case SqlValue::Type::Integer:
      return sqlite3_bind_int64(statement, position, value.integer());
    case SqlValue::Type::Real:
      return sqlite3_bind_double(statement, position, value.real());
    case SqlValue::Type::Text: {
      // This buffer dies when the function returns, so SQLITE_TRANSIENT below makes SQLite take
      // its own copy.
      const QByteArray utf8 = value.text().toUtf8();
      return sqlite3_bind_text64(statement, position, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case SqlValue::Type::Blob:
      return sqlite3_bind_blob64(statement, position, value.bytes().constData(),
                                 static_cast<sqlite3_uint64>(value.bytes().size()), SQLITE_TRANSIENT);
  }
  return SQLITE_MISUSE;
}

// Statements of bound connections (the thread check): run on their thread, refused on another.
std::atomic<qint64> onBoundThread{0};
std::atomic<qint64> refusedOffThread{0};

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

// Relaxed order is enough, as the counters are plain tallies and no other data is published
// through them.
qint64 SqliteConnection::statementsOnBoundThread() { return onBoundThread.load(std::memory_order_relaxed); }

qint64 SqliteConnection::statementsRefusedOffThread() { return refusedOffThread.load(std::memory_order_relaxed); }

void SqliteConnection::open(const QString& path) {
  close();
  const QFileInfo file(path);
  // The result is not checked here: if the folder is still missing, opening the file fails and
  // reports it.
  QDir().mkpath(file.absolutePath());
  sqlite3* db = nullptr;
  // A connection is only ever used by one thread at a time (the worker, or the caller of a direct
  // executor), so SQLite's per-connection mutex, taken around every step and column read, is left out.
  const int code = sqlite3_open_v2(QFile::encodeName(file.absoluteFilePath()).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // The error is built before the handle is closed, because its message is read from the handle.
    // A failed open can still leave a handle that has to be closed.
    const SqlException error = sqliteError(db, code, QStringLiteral("cannot open the database"));
    sqlite3_close_v2(db);
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  // Another copy of the application (or a tool) may hold the file's lock for a moment: a statement that
  // meets it waits instead of failing at once.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Set last, so a failed open leaves the connection closed.
  db_ = db;
}

void SqliteConnection::close() {
  if (db_ == nullptr) return;
  // Statements go before their handle: sqlite3_close_v2 would otherwise keep the database alive
  // until the last of them is finalized. The thread binding is not cleared, so it still holds
  // after a reopen.
  finalizeAll();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Autocommit is off inside BEGIN and also inside an outermost savepoint, so a running unit counts
// as a transaction.
bool SqliteConnection::inTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

void SqliteConnection::finalizeAll() {
  for (const CachedStatement& cached : std::as_const(statements_)) sqlite3_finalize(cached.statement);
  statements_.clear();
}

void SqliteConnection::fail(int code, const QString& context) const { throw sqliteError(db_, code, context); }

sqlite3_stmt* SqliteConnection::prepared(const QString& sql) {
  if (auto found = statements_.find(sql); found != statements_.end()) {
    found->lastUse = ++uses_;
    return found->statement;
  }
  // Room is made before the insert, so the count never passes the limit: at 256 one goes, and the
  // new one brings it back to 256. The scan for the lowest `lastUse` happens only on a miss with a
  // full cache.
  if (statements_.size() >= kStatementCacheLimit) {
    auto oldest = statements_.begin();
    for (auto it = statements_.begin(); it != statements_.end(); ++it) {
      if (it->lastUse < oldest->lastUse) oldest = it;
    }
    sqlite3_finalize(oldest->statement);
    statements_.erase(oldest);
  }
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const int code = sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, &tail);
  if (code != SQLITE_OK) fail(code, QString());
  // Empty text, or text with only a comment, prepares without an error but gives no statement.
  if (statement == nullptr) {
    throw SqlException(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the statement text holds no statement"));
  }
  // `tail` points into `utf8` just past the first statement. White space there is accepted;
  // anything else is refused, even a comment.
  if (tail != nullptr && !QByteArray(tail).trimmed().isEmpty()) {
    sqlite3_finalize(statement);
    throw SqlException(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the statement text holds more than one statement"));
  }
  // Reached only after every check, so a refused text is never cached.
  statements_.insert(sql, CachedStatement{statement, ++uses_});
  return statement;
}

sqlite3_stmt* SqliteConnection::bound(const SqlStatement& statement) {
  // Checked before the handle or the cache is touched, so a call from the wrong thread cannot
  // disturb a statement running on the right one.
  if (thread_) {
    if (*thread_ != std::this_thread::get_id()) {
      refusedOffThread.fetch_add(1, std::memory_order_relaxed);
      throw SqlException(SQLITE_MISUSE, SQLITE_MISUSE,
                         QStringLiteral("a statement was run outside the database worker's thread"));
    }
    onBoundThread.fetch_add(1, std::memory_order_relaxed);
  }
  if (db_ == nullptr) throw SqlException(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the database is not open"));
  sqlite3_stmt* compiled = prepared(statement.sql);
  const int expected = sqlite3_bind_parameter_count(compiled);
  // SQLite reads an unbound parameter as NULL, so a missing argument would otherwise pass
  // silently.
  if (static_cast<std::size_t>(expected) != statement.args.size()) {
    throw SqlException(SQLITE_RANGE, SQLITE_RANGE,
                       QStringLiteral("the statement takes %1 arguments, %2 given").arg(expected).arg(statement.args.size()));
  }
  StatementReset resetOnFailure(compiled);
  for (int i = 0; i < expected; ++i) {
    // SQLite counts parameters from 1, the argument list from 0.
    const int code = bindValue(compiled, i + 1, statement.args[static_cast<std::size_t>(i)]);
    if (code != SQLITE_OK) fail(code, QStringLiteral("binding argument %1").arg(i + 1));
  }
  resetOnFailure.release();
  return compiled;
}

bool SqliteConnection::step(sqlite3_stmt* compiled) {
  const int code = sqlite3_step(compiled);
  if (code == SQLITE_ROW) return true;
  // The message is read from the connection here, before unwinding reaches the caller's reset.
  if (code != SQLITE_DONE) fail(code, QString());
  return false;
}

SqlResult SqliteConnection::run(const SqlStatement& statement) {
  sqlite3_stmt* compiled = bound(statement);
  const StatementReset reset(compiled);
  SqlResult result;
  const int columnCount = sqlite3_column_count(compiled);
  for (int c = 0; c < columnCount; ++c) result.columns << QString::fromUtf8(sqlite3_column_name(compiled, c));
  // The difference of totals gives 0 for a query, where sqlite3_changes64 would still show the
  // previous write. It includes rows changed by triggers and foreign key actions: 40 before and 43
  // after gives 3.
  const sqlite3_int64 changesBefore = sqlite3_total_changes64(db_);
  while (step(compiled)) {
    std::vector<SqlValue> row;
    row.reserve(static_cast<std::size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) row.push_back(readColumn(compiled, c));
    result.rows.push_back(std::move(row));
  }
  result.changes = sqlite3_total_changes64(db_) - changesBefore;
  // This belongs to the connection, not the statement: after anything but an insert it is still
  // the id of an earlier one.
  result.lastInsertRowId = sqlite3_last_insert_rowid(db_);
  return result;
}

void SqliteConnection::forEachRow(const SqlStatement& statement, const std::function<void(const SqlRow&)>& read) {
  sqlite3_stmt* compiled = bound(statement);
  const StatementReset reset(compiled);
  const int columnCount = sqlite3_column_count(compiled);
  QStringList columns;
  columns.reserve(columnCount);
  for (int c = 0; c < columnCount; ++c) columns << QString::fromUtf8(sqlite3_column_name(compiled, c));
  // One buffer for every row: each value is replaced in place by the next row's.
  std::vector<SqlValue> values(static_cast<std::size_t>(columnCount));
  // The row points at the buffer's storage, so `values` must not be resized during the loop; its
  // elements are only assigned.
  const SqlRow row(columns, values);
  while (step(compiled)) {
    for (int c = 0; c < columnCount; ++c) values[static_cast<std::size_t>(c)] = readColumn(compiled, c);
    read(row);
  }
}

void SqliteConnection::runBatch(const std::vector<SqlStatement>& statements) {
  runAsUnit([&] {
    for (const SqlStatement& statement : statements) run(statement);
  });
}

void SqliteConnection::runAsUnit(const std::function<void()>& work) {
  // Outside the try block: if the savepoint cannot be set, there is nothing to roll back.
  run({kBatchBegin, {}});
  try {
    work();
  } catch (...) {
    try {
      run({kBatchRollback, {}});
      // ROLLBACK TO undoes the changes but leaves the savepoint open; the release removes it and,
      // when it is the outermost, ends the transaction.
      run({kBatchRelease, {}});
    } catch (...) {
      // The statement's own error is the one to report.
    }
    throw;
  }
  // Releasing an outermost savepoint commits. Inside an open transaction the changes merge into it
  // and still depend on its commit.
  run({kBatchRelease, {}});
}
