#pragma once

#include "data/app_database.h"
#include "data/database/book_paths.h"
#include "data/database/database_worker.h"

#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The shared state of one AppDatabase and the views its transactions hand out: the worker, the open
// sequence and the turn-taking between transactions and everything else. Lives on the UI thread.
class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
 public:
  // `bookFolders`, when given, re-bases stored material paths at the open.
  DatabaseCore(AppDatabase::PathSource path, BookFoldersSource bookFolders);
  ~DatabaseCore();

  // Starts the preparation: SQLite's temporary folder, the file's path, the worker.
  void prepare();

  QCoro::Task<SqlResult> execute(quint64 scope, SqlStatement statement);
  // Runs a query on the worker and hands its rows to `read` there, in the turn `execute` would take.
  QCoro::Task<void> readRows(quint64 scope, SqlStatement statement, SqlExecutor::RowReader read);
  QCoro::Task<void> executeBatch(quint64 scope, std::vector<SqlStatement> statements);
  // Runs `work` on the worker with table objects bound to its connection, as one unit (see
  // SqliteConnection::runAsUnit), in the same turn a batch of `scope` would take.
  QCoro::Task<void> runUnit(quint64 scope, std::function<void(DatabaseTables&)> work);
  QCoro::Task<void> transaction(quint64 scope, std::function<QCoro::Task<void>(AppDatabase&)> body);
  void close();

  std::optional<QString> filePath() const { return filePath_; }
  std::optional<int> openedFromVersion() const { return openedFrom_; }

 private:
  enum class OpenState { NotOpen, Opening, Open, Failed };

  // Suspends until some state of the core changes (preparation, open, a transaction's end).
  struct Change {
    DatabaseCore* core;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { core->waiters_.push_back(handle); }
    void await_resume() const noexcept {}
  };
  Change changed() { return Change{this}; }
  void notifyChanged();

  // A request that runs whole on the worker: a statement, a batch or a unit of work.
  using Job = std::function<void(SqliteConnection&)>;

  QCoro::Task<void> runPreparation(std::shared_ptr<DatabaseCore> self);
  // The request that starts the open, run by the open's own worker request instead of one of its own.
  struct FirstRequest {
    std::shared_ptr<const Job> job;
    // A batch or a unit: it runs in the open's transaction, as a savepoint of its own right after the
    // open's steps, so that a new or upgraded file and the request are committed together. Otherwise
    // (a single statement, which may be one that cannot run inside a transaction) it runs after the
    // open's commit, on its own.
    bool sharesCommit = false;
  };
  // Waits until the database is open, running the open sequence when no one has. When this call runs
  // it, `first` (when given) runs as part of it; yields whether it did. Its failure is rethrown, and
  // undoes only its own changes.
  QCoro::Task<bool> ensureOpen(FirstRequest first);
  struct OpenOutcome {
    int storedVersion = 0;
    std::exception_ptr stepFailure;   // a failure after the file opened
    std::exception_ptr firstFailure;  // the failure of the request that ran with the open
  };
  QCoro::Task<OpenOutcome> openSequence(FirstRequest first);
  // Runs `job` for `scope`: as part of the open when it starts the open, else in turn.
  QCoro::Task<void> runJob(quint64 scope, std::shared_ptr<const Job> job, bool sharesCommit);
  // Waits until a statement of `scope` may run: no transaction for scope 0, else its own transaction
  // is the innermost one. Fails for the view of a transaction that has ended.
  QCoro::Task<void> awaitTurn(quint64 scope);
  // One statement straight to the worker, for the transaction frame.
  QCoro::Task<SqlResult> raw(SqlStatement statement);
  // The same for a statement without arguments. (g++ 12 destroys a braced temporary in a co_await
  // operand twice, so statements are never built inside one; docs/toolchain-notes.md.)
  QCoro::Task<SqlResult> rawSql(QString sql);
  void checkUsable() const;

  AppDatabase::PathSource pathSource_;
  BookFoldersSource bookFolders_;
  DatabaseWorker worker_;
  using Waiters = std::vector<std::coroutine_handle<>>;
  Waiters waiters_;
  // Waiters handed to the event loop by notifyChanged and not yet resumed by it; close() resumes them.
  std::vector<std::shared_ptr<Waiters>> handedOver_;

  bool prepared_ = false;
  std::exception_ptr preparationError_;
  std::optional<QString> filePath_;

  OpenState openState_ = OpenState::NotOpen;
  std::exception_ptr openError_;
  std::optional<int> openedFrom_;
  bool closed_ = false;

  std::vector<quint64> transactions_;  // open transactions, innermost last
  quint64 nextScope_ = 0;
};
