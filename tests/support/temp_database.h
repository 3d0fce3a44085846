#pragma once

// Tests and benchmarks on a real database file in a temporary folder.
//
// A database opened by path needs no data root. The services that resolve the data root themselves
// (AppDataDir::path: the wipe, the audio paths) need the platform's Documents and support folders
// pointed at temporary ones: TempDataRoot does that while it lives, and TempDatabaseTest combines it
// with a temporary folder and databases opened in it. Code that takes the data root from the container
// gets test_support::FixedDataRoot through dataRootProvider instead.

#include "data/app_database.h"
#include "services/storage/app_data_dir.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QDir>
#include <QString>

#include <memory>
#include <vector>

namespace test_support {

// Points the data root at "<base>/Documents" and "<base>/Support" while it lives, forgetting any data
// root resolved before and after.
class TempDataRoot {
 public:
  explicit TempDataRoot(const QString& base)
      : documents_(QDir(base).filePath(QStringLiteral("Documents"))),
        support_(QDir(base).filePath(QStringLiteral("Support"))) {
    QDir().mkpath(documents_);
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting([documents = documents_, support = support_] {
      return PlatformFolders{documents, support};
    });
  }
  ~TempDataRoot() {
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }
  TempDataRoot(const TempDataRoot&) = delete;
  TempDataRoot& operator=(const TempDataRoot&) = delete;

  const QString& documents() const { return documents_; }
  const QString& support() const { return support_; }

 private:
  QString documents_;
  QString support_;
};

namespace detail {
inline QCoro::Task<QString> givenPath(QString path) { co_return path; }
}  // namespace detail

// A database over `path`, opened (and created or upgraded) at its first statement.
inline std::shared_ptr<AppDatabase> databaseAt(const QString& path) {
  AppDatabase::PathSource source = [path] { return detail::givenPath(path); };
  return std::make_shared<AppDatabase>(std::move(source));
}

// A test with a temporary folder, the data root inside it, and databases opened there; every database
// it opened is closed after the test.
class TempDatabaseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    dataRoot_ = std::make_unique<TempDataRoot>(tempPath());
  }
  void TearDown() override {
    for (const std::shared_ptr<AppDatabase>& database : databases_) database->close();
    databases_.clear();
    dataRoot_.reset();
  }

  // A database over the file of that name in the temporary folder.
  std::shared_ptr<AppDatabase> openDatabase(const QString& fileName = QStringLiteral("test.sqlite")) {
    std::shared_ptr<AppDatabase> database = databaseAt(tempPath(fileName));
    databases_.push_back(database);
    return database;
  }

  const TempDataRoot& dataRoot() const { return *dataRoot_; }

 private:
  std::unique_ptr<TempDataRoot> dataRoot_;
  std::vector<std::shared_ptr<AppDatabase>> databases_;
};

// The number of rows in a table of the schema.
inline qint64 rowCount(AppDatabase& database, const QString& table) {
  const SqlResult result =
      awaitTask(database.customSelect(QStringLiteral("SELECT COUNT(*) FROM \"") + table + QStringLiteral("\"")));
  return result.rows.at(0).at(0).integer();
}

}  // namespace test_support
