// The start-up's sweep of what an earlier run left (leftoverFilesProvider): it runs once per process. A
// later change of what it reads (the data root, the database) does not run it again with a later start
// time, which would take the file of a merge of this run, not yet named by its row, for a leftover.

#include "composition/startup/leftover_files.h"
#include "data/database_providers.h"
#include "services/speech/models/live_stt_settling.h"

#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

using test_support::awaitTask;

namespace {

class LeftoverFilesTest : public test_support::TempDatabaseTest {
 protected:
  QString root() const { return tempPath(QStringLiteral("root")); }

  // A merge file in the data root's "recordings" folder, last written at `written`.
  QString writeMergeFile(const QString& name, const QDateTime& written) const {
    const QString path = root() + QStringLiteral("/recordings/") + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    file.flush();
    EXPECT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    return path;
  }
};

TEST_F(LeftoverFilesTest, TheSweepRunsOnceAndSparesTheMergeFilesOfThisRun) {
  auto models = std::make_shared<LiveSttSettlingGate>();
  models->open();  // nothing to settle in the model root here
  rx::ProviderContainer container({
      dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root())),
      databaseProvider.overrideWithValue(openDatabase()),
      liveSttSettlingProvider.overrideWithValue(models),
  });
  const QString earlier = writeMergeFile(QStringLiteral("merged_1.wav"), QDateTime::currentDateTime().addDays(-1));
  awaitTask(container.future(leftoverFilesProvider));
  EXPECT_FALSE(QFile::exists(earlier)) << "the sweep did not run";

  // A merge of this run writes its file; then what the sweep read changes.
  const QString ours = writeMergeFile(QStringLiteral("merged_2.wav"), QDateTime::currentDateTime());
  test_support::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  container.invalidate(dataRootProvider);
  container.invalidate(databaseProvider);
  awaitTask(container.future(leftoverFilesProvider));
  EXPECT_TRUE(QFile::exists(ours)) << "the sweep ran again and took this run's merge for a leftover";
}

}  // namespace
