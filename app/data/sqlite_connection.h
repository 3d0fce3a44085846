#pragma once

#include "data/sql_value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection, used from one thread at a time. Statements are prepared once and kept for
// reuse (the most recently used kStatementCacheLimit of them); arguments are bound by type. The database worker and the direct executor both run on it.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens (and creates when absent) the database file, creating its folder with missing parents.
  // Throws SqlException when the file cannot be opened.
  void open(const QString& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  // Whether a transaction is open on the connection (SQLite ends one by itself after some errors).
  bool inTransaction() const;

  // Runs one statement (exactly one: trailing statements in the text are refused).
  SqlResult run(const SqlStatement& statement);

  // Runs one query the same way and hands each row to `read` as it is stepped to; the row (its names and
  // values) is valid during the call only. An exception of `read` ends the query and is rethrown.
  void forEachRow(const SqlStatement& statement, const std::function<void(const SqlRow&)>& read);

  // Runs the statements as one unit (a savepoint: its own transaction when none is open, nested in an
  // open one otherwise); a failure rolls all of them back and is rethrown.
  void runBatch(const std::vector<SqlStatement>& statements);

  // Runs `work` (statements on this connection) as one unit in the same way: all of its changes stay, or,
  // when it throws, none do and the error is rethrown.
  void runAsUnit(const std::function<void()>& work);

  // The thread check: once bound to a thread (the database worker binds its connection on its own
  // thread), a statement run on any other thread is refused with SqlException and counted, so that a
  // read from the UI thread fails loudly instead of racing the worker. A connection never bound (a
  // direct executor, a tool) runs on whichever thread calls it.
  void bindToCurrentThread() { thread_ = std::this_thread::get_id(); }
  // Statements of bound connections in this process: run on their thread, and refused on another one.
  static qint64 statementsOnBoundThread();
  static qint64 statementsRefusedOffThread();

  // Whether the statement text is prepared and kept for reuse.
  bool holdsPrepared(const QString& sql) const { return statements_.contains(sql); }
  // The number of statements kept; at most kStatementCacheLimit.
  qsizetype preparedCount() const { return statements_.size(); }

  static constexpr qsizetype kStatementCacheLimit = 256;
  // How long a statement waits for a lock another connection holds on the file before it fails with
  // SQLITE_BUSY.
  static constexpr int kBusyTimeoutMs = 5000;

 private:
  sqlite3_stmt* prepared(const QString& sql);
  // The statement prepared (or taken from the cache) with its arguments bound, on the thread that may
  // run it; the caller resets it when it is done.
  sqlite3_stmt* bound(const SqlStatement& statement);
  // Steps the statement once: true on a row, false when it is done; throws on an error.
  bool step(sqlite3_stmt* compiled);
  [[noreturn]] void fail(int code, const QString& context) const;
  void finalizeAll();

  struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    quint64 lastUse = 0;  // the value of uses_ when it last ran
  };

  sqlite3* db_ = nullptr;
  // Kept statements by text. When the cache is full the one unused for longest goes, so the statements
  // that run again and again (inserts, the listings) stay prepared while one-off statements (the schema
  // steps, VACUUM) make room.
  QHash<QString, CachedStatement> statements_;
  quint64 uses_ = 0;
  std::optional<std::thread::id> thread_;
};
