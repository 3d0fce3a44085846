#include "data/database/database_core.h"

#include "core/log_categories.h"
#include "data/data_exceptions.h"
#include "data/database/connection_executor.h"
#include "data/database/schema_upgrade.h"

#include <QCoroTask>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// SQLite's temporary folder is set once per process, before the first database opens.
std::atomic<bool> temporaryFolderSet = false;

void setTemporaryFolderOnce() {
  if (temporaryFolderSet.exchange(true)) return;
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) return;
  // SQLite owns the string from here on (it is freed with sqlite3_free when replaced).
  sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(folder).toUtf8().constData());
}

// Whether `failure` is SQLite's "database is locked": another connection held the file's lock.
bool isBusy(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SqlException& error) {
    return error.code() == SQLITE_BUSY;
  } catch (...) {
  }
  return false;
}

const QString kBegin = QStringLiteral("BEGIN");
const QString kCommit = QStringLiteral("COMMIT");
const QString kRollback = QStringLiteral("ROLLBACK");
const QString kSavepoint = QStringLiteral("SAVEPOINT tallowin_tx");
const QString kRelease = QStringLiteral("RELEASE tallowin_tx");
const QString kRollbackTo = QStringLiteral("ROLLBACK TO tallowin_tx");

// Ends the connection's transaction, if SQLite has not ended it already.
void rollBackQuietly(SqliteConnection& connection) {
  if (!connection.inTransaction()) return;
  try {
    connection.run({kRollback, {}});
  } catch (...) {
    // The failure that led here is the one to report.
  }
}

}  // namespace

DatabaseCore::DatabaseCore(AppDatabase::PathSource path, BookFoldersSource bookFolders)
    : pathSource_(std::move(path)), bookFolders_(std::move(bookFolders)) {}

DatabaseCore::~DatabaseCore() { worker_.stop(); }

void DatabaseCore::prepare() { runPreparation(shared_from_this()); }

QCoro::Task<void> DatabaseCore::runPreparation(std::shared_ptr<DatabaseCore> self) {
  // `self` keeps the core alive until the preparation has finished.
  (void)self;
  try {
    setTemporaryFolderOnce();
    QString path = co_await pathSource_();
    filePath_ = QDir(path).absolutePath();
    worker_.start();
  } catch (...) {
    preparationError_ = std::current_exception();
  }
  prepared_ = true;
  notifyChanged();
}

void DatabaseCore::notifyChanged() {
  // Once closed, close() itself resumes whoever waits.
  if (waiters_.empty() || closed_) return;
  // Resumed from the event loop, not from inside the coroutine that changed the state. Until the timer
  // fires they stay listed here too: a close that comes first (the loop may never run again) wakes them
  // itself, and the timer then finds them gone.
  std::erase_if(handedOver_, [](const std::shared_ptr<Waiters>& batch) { return batch->empty(); });
  auto batch = std::make_shared<Waiters>(std::exchange(waiters_, {}));
  handedOver_.push_back(batch);
  QTimer::singleShot(0, [batch] {
    for (std::coroutine_handle<> handle : std::exchange(*batch, {})) handle.resume();
  });
}

void DatabaseCore::checkUsable() const {
  if (closed_) std::rethrow_exception(databaseClosedError());
}

QCoro::Task<bool> DatabaseCore::ensureOpen(FirstRequest first) {
  for (;;) {
    checkUsable();
    if (!prepared_) {
      co_await changed();
      continue;
    }
    if (preparationError_) std::rethrow_exception(preparationError_);
    if (openState_ == OpenState::Open) co_return false;
    if (openState_ == OpenState::Failed) std::rethrow_exception(openError_);
    if (openState_ == OpenState::Opening) {
      co_await changed();
      continue;
    }

    openState_ = OpenState::Opening;
    std::exception_ptr failure;
    OpenOutcome outcome;
    try {
      auto opening = openSequence(first);
      outcome = co_await std::move(opening);
      openedFrom_ = outcome.storedVersion;
      // The file opened. A failed step is kept for the rest of the run; the stored version is unchanged,
      // so the next run repeats the whole sequence.
      failure = outcome.stepFailure;
      openError_ = failure;
      openState_ = failure ? OpenState::Failed : OpenState::Open;
      // A step that only met another connection's lock did nothing; the next statement tries again.
      if (failure && isBusy(failure)) openState_ = OpenState::NotOpen;
      if (!failure && outcome.storedVersion > kSchemaVersion) {
        // A newer build made this file; its own steps may already have changed what ours would create.
        qCWarning(lcDb).noquote()
            << QStringLiteral("[db] the file's schema version %1 is newer than %2: no upgrade step runs")
                   .arg(outcome.storedVersion)
                   .arg(kSchemaVersion);
      }
    } catch (...) {
      failure = std::current_exception();
      openState_ = OpenState::NotOpen;  // the file did not open: the next statement tries again
    }
    notifyChanged();
    if (failure) std::rethrow_exception(failure);
    if (outcome.firstFailure) std::rethrow_exception(outcome.firstFailure);
    // Without a failure of the open, a request handed to it has run.
    co_return first.job != nullptr;
  }
}

QCoro::Task<DatabaseCore::OpenOutcome> DatabaseCore::openSequence(FirstRequest first) {
  // The before-open step re-bases stored material paths; its statements do not depend on what the file
  // holds, so they are gathered first and run inside the open's transaction.
  auto statements = std::make_shared<std::vector<SqlStatement>>();
  SqlStatementRunner collect = [statements](SqlStatement statement) -> QCoro::Task<void> {
    statements->push_back(std::move(statement));
    co_return;
  };
  if (bookFolders_) {
    auto finding = bookFolders_();
    const std::optional<BookFolders> folders = co_await std::move(finding);
    if (folders) {
      auto gathering = book_paths::rewrite(std::move(collect), *folders);
      co_await std::move(gathering);
    }
  }

  // Opening the file, the creation or upgrade step, the path rewrite and the version write: one request
  // to the worker, and one transaction, so an interrupted upgrade leaves the file exactly as it was. The
  // request that started the open goes with it, without a round trip to the UI thread in between; a
  // batch or a unit runs in the same transaction as a savepoint of its own, so a new file and its seed
  // cost one commit (its journal and syncs) instead of two, and the request's failure still undoes only
  // its own changes.
  const QString path = *filePath_;
  auto open = worker_.call([path, statements, first](SqliteConnection& connection) {
    connection.open(path);  // a failure here is thrown: the next statement tries again
    // Read before the transaction begins: a write that starts from no transaction waits for another
    // connection's lock, one that starts from a read would fail at once.
    const SqlResult stored = connection.run({QStringLiteral("PRAGMA user_version"), {}});
    OpenOutcome outcome;
    outcome.storedVersion = static_cast<int>(stored.rows.at(0).at(0).integer());
    const int version = outcome.storedVersion;
    const auto steps = [&] {
      if (version == 0) {
        schema_upgrade::create(connection);
      } else if (version < kSchemaVersion) {
        schema_upgrade::upgrade(connection, version);
      }
      for (const SqlStatement& statement : *statements) connection.run(statement);
      if (version < kSchemaVersion) {
        connection.run({QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion), {}});
      }
    };
    try {
      connection.run({kBegin, {}});
      steps();
    } catch (...) {
      rollBackQuietly(connection);
      outcome.stepFailure = std::current_exception();
      return outcome;
    }
    const auto runFirst = [&] {
      try {
        (*first.job)(connection);
      } catch (...) {
        outcome.firstFailure = std::current_exception();
      }
    };
    if (first.job && first.sharesCommit) {
      runFirst();
      if (!connection.inTransaction()) {
        // The request's error ended the whole transaction (SQLite does so after a full disk or an I/O
        // error): the open's steps went with it, and run again on their own.
        try {
          connection.runAsUnit(steps);
        } catch (...) {
          outcome.stepFailure = std::current_exception();
        }
        return outcome;
      }
    }
    try {
      connection.run({kCommit, {}});
    } catch (...) {
      // Nothing of the open or of the request stays: the step failure reaches the request's caller.
      rollBackQuietly(connection);
      outcome.stepFailure = std::current_exception();
      return outcome;
    }
    if (first.job && !first.sharesCommit) runFirst();
    return outcome;
  });
  co_return co_await open;
}

QCoro::Task<SqlResult> DatabaseCore::rawSql(QString sql) {
  SqlStatement statement{std::move(sql), {}};
  co_return co_await raw(std::move(statement));
}

QCoro::Task<SqlResult> DatabaseCore::raw(SqlStatement statement) {
  auto call = worker_.call([statement = std::move(statement)](SqliteConnection& connection) {
    return connection.run(statement);
  });
  co_return co_await call;
}

QCoro::Task<void> DatabaseCore::awaitTurn(quint64 scope) {
  for (;;) {
    checkUsable();
    if (scope == 0) {
      if (transactions_.empty()) co_return;
    } else {
      if (std::find(transactions_.begin(), transactions_.end(), scope) == transactions_.end()) {
        throw DataException(QStringLiteral("the transaction has already ended"));
      }
      if (transactions_.back() == scope) co_return;
    }
    co_await changed();
  }
}

QCoro::Task<SqlResult> DatabaseCore::execute(quint64 scope, SqlStatement statement) {
  auto self = shared_from_this();
  // Written on the worker, read here after the worker's reply has resumed this coroutine.
  auto result = std::make_shared<SqlResult>();
  auto job = std::make_shared<const Job>([statement = std::move(statement), result](SqliteConnection& connection) {
    *result = connection.run(statement);
  });
  auto running = runJob(scope, std::move(job), false);
  co_await std::move(running);
  co_return std::move(*result);
}

QCoro::Task<void> DatabaseCore::readRows(quint64 scope, SqlStatement statement, SqlExecutor::RowReader read) {
  auto job = std::make_shared<const Job>(
      [statement = std::move(statement), read = std::move(read)](SqliteConnection& connection) {
        connection.forEachRow(statement, read);
      });
  auto running = runJob(scope, std::move(job), false);
  co_await std::move(running);
}

QCoro::Task<void> DatabaseCore::executeBatch(quint64 scope, std::vector<SqlStatement> statements) {
  auto batch = std::make_shared<const std::vector<SqlStatement>>(std::move(statements));
  auto job = std::make_shared<const Job>([batch](SqliteConnection& connection) { connection.runBatch(*batch); });
  auto running = runJob(scope, std::move(job), true);
  co_await std::move(running);
}

QCoro::Task<void> DatabaseCore::runUnit(quint64 scope, std::function<void(DatabaseTables&)> work) {
  auto job = std::make_shared<const Job>([work = std::move(work)](SqliteConnection& connection) {
    ConnectionExecutor executor(connection);
    DatabaseTables tables(executor);
    connection.runAsUnit([&] { work(tables); });
  });
  auto running = runJob(scope, std::move(job), true);
  co_await std::move(running);
}

QCoro::Task<void> DatabaseCore::runJob(quint64 scope, std::shared_ptr<const Job> job, bool sharesCommit) {
  auto self = shared_from_this();
  // Only a request from outside any transaction can be the one that opens the database.
  FirstRequest first;
  if (scope == 0) first = FirstRequest{job, sharesCommit};
  auto opening = ensureOpen(std::move(first));
  if (co_await std::move(opening)) co_return;
  co_await awaitTurn(scope);
  auto call = worker_.call([job](SqliteConnection& connection) { (*job)(connection); });
  co_await call;
}

QCoro::Task<void> DatabaseCore::transaction(quint64 scope, std::function<QCoro::Task<void>(AppDatabase&)> body) {
  auto self = shared_from_this();
  auto opening = ensureOpen(FirstRequest());
  co_await std::move(opening);
  co_await awaitTurn(scope);
  const bool nested = scope != 0;
  const quint64 id = ++nextScope_;
  // Claimed before BEGIN is sent, so no statement from outside slips in behind it.
  transactions_.push_back(id);

  std::exception_ptr failure;
  bool begun = false;
  try {
    co_await rawSql(nested ? kSavepoint : kBegin);
    begun = true;
    AppDatabase view(self, id);
    co_await body(view);
    co_await rawSql(nested ? kRelease : kCommit);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && begun) {
    try {
      if (nested) {
        co_await rawSql(kRollbackTo);
        co_await rawSql(kRelease);
      } else {
        co_await rawSql(kRollback);
      }
    } catch (...) {
      // SQLite may have rolled back already (some errors end the transaction themselves).
    }
  }
  transactions_.erase(std::find(transactions_.begin(), transactions_.end(), id));
  notifyChanged();
  if (failure) std::rethrow_exception(failure);
}

void DatabaseCore::close() {
  if (closed_) return;
  closed_ = true;
  worker_.stop();
  // Whoever still waits gets its answer or the closed database's failure before close() returns, not on
  // a later turn of the event loop: an application closes its database after its loop has ended, and
  // would leave them suspended for ever (with the frames that hold this core). The requests the worker
  // ran before it stopped get their results; a waiter of a change finds the database closed, also one
  // that notifyChanged handed to the event loop and the loop has not resumed yet. What they do next is
  // refused at once, and a transaction that ends here may wake further waiters.
  worker_.resumeFinished();
  for (const std::shared_ptr<Waiters>& batch : std::exchange(handedOver_, {})) {
    for (std::coroutine_handle<> handle : std::exchange(*batch, {})) handle.resume();
  }
  while (!waiters_.empty()) {
    for (std::coroutine_handle<> handle : std::exchange(waiters_, {})) handle.resume();
  }
}
