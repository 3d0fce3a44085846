/*
 * Puts the database's public calls in front of a shared DatabaseCore. An AppDatabase is a view
 * made of that core and a scope number. Table objects and raw statements go through the view's
 * ScopedExecutor, which adds the scope to each request; transactions and units of work hand the
 * scope to the core directly. The public constructors start the core's preparation, and only the
 * view with scope 0 closes it.
 */
#include "data/app_database.h"

#include "data/database/database_core.h"
#include "data/data_root.h"

#include <QDir>

namespace {

// The executor of one view: the database itself (scope 0) or a transaction's body.
class ScopedExecutor : public SqlExecutor {
 public:
  ScopedExecutor(std::shared_ptr<DatabaseCore> core, quint64 scope) : core_(std::move(core)), scope_(scope) {}

  QCoro::Task<SqlResult> execute(SqlStatement statement) override {
    return core_->execute(scope_, std::move(statement));
  }
  QCoro::Task<void> executeBatch(std::vector<SqlStatement> statements) override {
    return core_->executeBatch(scope_, std::move(statements));
  }
  QCoro::Task<void> readRows(SqlStatement statement, RowReader read) override {
    return core_->readRows(scope_, std::move(statement), std::move(read));
  }

 private:
  std::shared_ptr<DatabaseCore> core_;
  quint64 scope_;
};

// The tasks are named before they are awaited (docs/toolchain-notes.md).
QCoro::Task<QString> databasePathIn(std::shared_ptr<DataRoot> root) {
  auto resolving = root->path();
  const QString folder = co_await std::move(resolving);
  co_return QDir(folder).filePath(AppDatabase::kFileName);
}

// `root` is taken by value so that the coroutine's own frame keeps the data root alive across the
// wait; documentsFolder() is called after it.
QCoro::Task<std::optional<BookFolders>> bookFoldersOf(std::shared_ptr<DataRoot> root) {
  auto resolving = root->path();
  const QString folder = co_await std::move(resolving);
  co_return BookFolders{root->documentsFolder(), folder};
}

std::shared_ptr<DatabaseCore> makeCore(AppDatabase::PathSource path, BookFoldersSource bookFolders) {
  return std::make_shared<DatabaseCore>(std::move(path), std::move(bookFolders));
}

}  // namespace

AppDatabase::AppDatabase(std::shared_ptr<DataRoot> root)
    : AppDatabase(makeCore([root] { return databasePathIn(root); }, [root] { return bookFoldersOf(root); }), 0) {
  core_->prepare();
}

AppDatabase::AppDatabase(PathSource path, BookFoldersSource bookFolders)
    : AppDatabase(makeCore(std::move(path), std::move(bookFolders)), 0) {
  core_->prepare();
}

// `core` is copied into the executor and moved only into core_, because members are initialised
// after the base classes. Moving it already into the executor would leave core_ null, and every
// call made through it would fail.
AppDatabase::AppDatabase(std::shared_ptr<DatabaseCore> core, quint64 scope)
    : ExecutorHolder(std::make_unique<ScopedExecutor>(core, scope)),
      DatabaseTables(*ownExecutor_),
      core_(std::move(core)),
      scope_(scope) {}

AppDatabase::~AppDatabase() {
  // A transaction's view shares the core with the database, so its end must leave the connection
  // open.
  if (scope_ == 0) core_->close();
}

QCoro::Task<SqlResult> AppDatabase::customSelect(QString sql, std::vector<SqlValue> args) {
  return ownExecutor_->execute(SqlStatement{std::move(sql), std::move(args)});
}

QCoro::Task<qint64> AppDatabase::customUpdate(QString sql, std::vector<SqlValue> args) {
  SqlStatement statement{std::move(sql), std::move(args)};
  // The number of changed rows comes back in the same reply as the statement's result, so no
  // second request is needed.
  const SqlResult result = co_await ownExecutor_->execute(std::move(statement));
  co_return result.changes;
}

QCoro::Task<void> AppDatabase::customStatement(QString sql, std::vector<SqlValue> args) {
  SqlStatement statement{std::move(sql), std::move(args)};
  co_await ownExecutor_->execute(std::move(statement));
}

QCoro::Task<void> AppDatabase::batch(std::vector<SqlStatement> statements) {
  return ownExecutor_->executeBatch(std::move(statements));
}

QCoro::Task<void> AppDatabase::transaction(std::function<QCoro::Task<void>(AppDatabase&)> body) {
  return core_->transaction(scope_, std::move(body));
}

QCoro::Task<void> AppDatabase::runOnWorker(std::function<void(DatabaseTables&)> work) {
  return core_->runUnit(scope_, std::move(work));
}

void AppDatabase::close() {
  if (scope_ == 0) core_->close();
}

std::optional<QString> AppDatabase::filePath() const { return core_->filePath(); }

std::optional<int> AppDatabase::openedFromVersion() const { return core_->openedFromVersion(); }
