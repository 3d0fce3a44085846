// The database providers: one database per container, seeded once, closed with the container.

#include "data/database_providers.h"

#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using test_support::awaitTask;
using test_support::rowCount;

namespace {

class DatabaseProvidersTest : public test_support::TempDatabaseTest {
 protected:
  // A container whose data root is the temporary support folder.
  std::unique_ptr<rx::ProviderContainer> makeContainer() {
    // The container takes its data root from this override; the last test shows that reading the
    // database without one throws.
    return std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{dataRootProvider.overrideWithValue(
        std::make_shared<test_support::FixedDataRoot>(dataRoot().support(), dataRoot().documents()))});
  }
};

TEST_F(DatabaseProvidersTest, ConcurrentAwaitsSeedOnceAndLaterReadersDoNotSeedAgain) {
  auto owner = makeContainer();
  rx::ProviderContainer& container = *owner;
  // Both futures are requested before either is awaited, so the second request does not wait for
  // the first to finish. The counts below must still be those of a single demo data set.
  QCoro::Task<void> first = container.future(databaseInitProvider);
  QCoro::Task<void> second = container.future(databaseInitProvider);
  awaitTask(std::move(first));
  awaitTask(std::move(second));

  // This is a plain reference, so it relies on the container to keep the database alive and must
  // not be used after `owner` is gone.
  AppDatabase& database = *container.read(databaseProvider);
  EXPECT_EQ(rowCount(database, "plans"), 1);
  EXPECT_EQ(rowCount(database, "users"), 1);
  EXPECT_EQ(rowCount(database, "workspaces"), 1);
  EXPECT_EQ(rowCount(database, "recordings"), 2);
  EXPECT_TRUE(container.read(databaseInitProvider).hasValue());

  // A seed run now would fill the emptied tables again; a later reader gets the kept result instead.
  for (TableBase* table : database.allTables()) awaitTask(table->deleteAll());
  awaitTask(container.future(databaseInitProvider));
  EXPECT_EQ(rowCount(database, "plans"), 0);
  EXPECT_EQ(rowCount(database, "workspaces"), 0);
}

TEST_F(DatabaseProvidersTest, RepositoriesShareTheOneDatabaseInTheDataRoot) {
  auto owner = makeContainer();
  rx::ProviderContainer& container = *owner;
  // The database is built on demand: a new container has none until a repository or a direct read
  // asks for it.
  EXPECT_FALSE(container.exists(databaseProvider));
  const std::shared_ptr<RecordingRepository> recordings = container.read(recordingRepositoryProvider);
  const std::shared_ptr<TranscriptRepository> transcripts = container.read(transcriptRepositoryProvider);
  const std::shared_ptr<QuotaRepository> quotas = container.read(quotaRepositoryProvider);
  const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);

  // Comparing shared pointers compares addresses, so these checks demand the very same database
  // object, not just another one open on the same file.
  EXPECT_EQ(recordings->database(), database);
  EXPECT_EQ(transcripts->database(), database);
  EXPECT_EQ(quotas->database(), database);
  EXPECT_EQ(container.read(recordingRepositoryProvider), recordings);

  awaitTask(container.future(databaseInitProvider));
  // Seeding has already made a workspace, so this call finds that one, and the two demo recordings
  // must be reachable through its id.
  const Workspace workspace = awaitTask(ensureDefaultWorkspace(*database));
  EXPECT_EQ(awaitTask(recordings->getRecordingsByWorkspace(workspace.id())).size(), 2u);
  const QString expectedFile = QDir(dataRoot().support()).filePath(AppDatabase::kFileName);
  ASSERT_TRUE(database->filePath().has_value());
  EXPECT_EQ(QFileInfo(*database->filePath()).absoluteFilePath(), QFileInfo(expectedFile).absoluteFilePath());
  EXPECT_TRUE(QFileInfo::exists(expectedFile));
}

TEST_F(DatabaseProvidersTest, DisposingTheContainerClosesTheDatabase) {
  // Declared outside the block so that the object outlives its container. The throw below then
  // comes from a live but closed database, not from a dangling pointer.
  std::shared_ptr<AppDatabase> database;
  {
    auto owner = makeContainer();
  rx::ProviderContainer& container = *owner;
    database = container.read(databaseProvider);
    awaitTask(container.future(databaseInitProvider));
    EXPECT_EQ(rowCount(*database, "plans"), 1);
  }
  EXPECT_ANY_THROW(rowCount(*database, "plans"));
}

TEST_F(DatabaseProvidersTest, WithoutAHandedInDataRootTheDatabaseIsNotBuilt) {
  rx::ProviderContainer container;
  // The missing data root must reach the reader as a DataException, so another exception type
  // fails the test.
  EXPECT_THROW(container.read(databaseProvider), DataException);
}

}  // namespace
