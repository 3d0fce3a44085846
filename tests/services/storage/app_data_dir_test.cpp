// The data root and the one-time move of old data out of the Documents folder, on temporary folders.

#include "services/storage/app_data_dir.h"

#include "data/data_exceptions.h"
#include "data/database_fixtures.h"
#include "data/sync_sqlite_executor.h"
#include "support/await.h"
#include "support/env_guard.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/read_only_mount.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <functional>
#include <memory>

#include <stdexcept>

using test_support::awaitTask;
using test_support::LogCapture;
using test_support::runSql;

namespace {

// Runs the data-root code on a Documents and a support folder below the test's temporary folder.
// The fixture points the folder lookup at both; tests write files there, then start the move
// directly through move() or ask path() for the root, which moves the data first when Documents
// holds a database, and compare both trees. The chosen root, the lock and the lookup outlive a
// fixture object, so each test resets them before and after. The lookup survives
// resetForTesting(), which lets a test play the next run of the program. The model-root tests at
// the end need no fixture.
class AppDataDirTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    documents_ = tempPath("Documents");
    support_ = tempPath("Support/Tallowin");
    // Only Documents is created. The support folder stays absent until a test or the code under
    // test makes it, as on a first start.
    QDir().mkpath(documents_);
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting([this] { return PlatformFolders{documents_, support_}; });
  }
  void TearDown() override {
    AppDataDir::resetForTesting();
    // The lookup captures this fixture, so it must be dropped before the object goes away.
    AppDataDir::setFolderLookupForTesting({});
  }

  QString doc(const QString& relative) const { return documents_ + QLatin1Char('/') + relative; }
  QString sup(const QString& relative) const { return support_ + QLatin1Char('/') + relative; }

  // Creates the parent folders as well, so tests can name nested files directly. A failed open
  // ends only this helper, not the calling test.
  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file apart from an empty one, so a comparison of contents also
    // proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Calls the move itself, without the root that path() remembers, so it can run repeatedly within
  // one test.
  bool move() { return awaitTask(AppDataDir::migrateLegacyData(documents_, support_)); }
  // A folder that does not exist gives an empty list too.
  static QStringList filesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
  }

  QString documents_;
  QString support_;
};

}  // namespace

TEST_F(AppDataDirTest, MovesTheOwnedFilesAndLeavesTheRest) {
  write(doc("penwick.sqlite"), "database");
  write(doc("penwick.sqlite-wal"), "log");
  write(doc("recordings/rec_1.wav"), "rec");
  write(doc("recordings/merged_2.wav"), "merged");
  write(doc("recordings/notes.txt"), "mine");
  write(doc("recordings/sub/rec_9.wav"), "not moved: a subfolder");
  write(doc("uploads/upload_2.m4a"), "upload");
  write(doc("course_books/3/a.pdf"), "book");
  write(doc("course_books/3/deep/b.md"), "deep book");
  write(doc("exports/recording_1.txt"), "export");
  // An index left by an earlier database in the support folder. It does not belong to the database
  // about to arrive, so the move has to remove it rather than leave it beside the new file.
  write(sup("penwick.sqlite-shm"), "stale index");

  EXPECT_TRUE(move());

  EXPECT_EQ(read(sup("penwick.sqlite")), "database");
  EXPECT_EQ(read(sup("penwick.sqlite-wal")), "log");
  EXPECT_FALSE(QFileInfo::exists(sup("penwick.sqlite-shm")));
  EXPECT_EQ(read(sup("recordings/rec_1.wav")), "rec");
  EXPECT_EQ(read(sup("recordings/merged_2.wav")), "merged");
  EXPECT_EQ(read(sup("uploads/upload_2.m4a")), "upload");
  EXPECT_EQ(read(sup("course_books/3/a.pdf")), "book");
  EXPECT_EQ(read(sup("course_books/3/deep/b.md")), "deep book");
  EXPECT_FALSE(QFileInfo::exists(sup("recordings/notes.txt")));
  EXPECT_FALSE(QFileInfo::exists(sup("exports")));
  // Copies are written under a ".migrating" name first; none may be left once the move succeeded.
  EXPECT_TRUE(filesIn(sup("recordings"), "*.migrating").isEmpty());

  EXPECT_FALSE(QFileInfo::exists(doc("penwick.sqlite")));
  EXPECT_FALSE(QFileInfo::exists(doc("penwick.sqlite-wal")));
  EXPECT_FALSE(QFileInfo::exists(doc("recordings/rec_1.wav")));
  EXPECT_EQ(read(doc("recordings/notes.txt")), "mine");
  EXPECT_EQ(read(doc("recordings/sub/rec_9.wav")), "not moved: a subfolder");
  // Folders emptied by the move go too, while recordings stays because notes.txt and the subfolder
  // are still in it.
  EXPECT_FALSE(QFileInfo::exists(doc("uploads")));
  EXPECT_FALSE(QFileInfo::exists(doc("course_books")));
  EXPECT_EQ(read(doc("exports/recording_1.txt")), "export");

  // The trigger is gone: a second run moves nothing.
  write(doc("recordings/rec_5.wav"), "later");
  // True also means that there was nothing to do: without penwick.sqlite in Documents the
  // recording is left alone.
  EXPECT_TRUE(move());
  EXPECT_TRUE(QFileInfo::exists(doc("recordings/rec_5.wav")));
  EXPECT_FALSE(QFileInfo::exists(sup("recordings/rec_5.wav")));
}

TEST_F(AppDataDirTest, TheMoveRemovesOnlyTheBookFilesItCopiedFromDocuments) {
  write(doc("penwick.sqlite"), "database");
  write(doc("course_books/3/a.pdf"), "book");
  write(doc("course_books/4/b.pdf"), "other book");
  // Entries the move does not copy: a link to a file elsewhere that no longer exists, and a folder link.
  ASSERT_TRUE(QFile::link(tempPath("gone.pdf"), doc("course_books/3/dangling.pdf")));
  write(tempPath("elsewhere/c.pdf"), "outside");
  ASSERT_TRUE(QFile::link(tempPath("elsewhere"), doc("course_books/linked")));

  EXPECT_TRUE(move());

  EXPECT_EQ(read(sup("course_books/3/a.pdf")), "book");
  EXPECT_EQ(read(sup("course_books/4/b.pdf")), "other book");
  EXPECT_FALSE(QFileInfo::exists(doc("course_books/3/a.pdf")));
  EXPECT_FALSE(QFileInfo::exists(doc("course_books/4")));  // emptied, so removed
  // exists() follows links and would report false for this dangling one, so the link itself is
  // asked for. It also keeps folder 3 from being empty, unlike folder 4.
  EXPECT_TRUE(QFileInfo(doc("course_books/3/dangling.pdf")).isSymLink());
  EXPECT_TRUE(QFileInfo(doc("course_books/linked")).isSymLink());
  EXPECT_EQ(read(tempPath("elsewhere/c.pdf")), "outside");
}

TEST_F(AppDataDirTest, OnlyOneCopyAtATimeHoldsTheDataRoot) {
  // Another copy holds the lock file of the data root.
  QDir().mkpath(support_);
  // A second QLockFile in this process can play the other copy: the lock belongs to the object,
  // and the process id in the file is that of a running process, so the lock is not taken for a
  // stale one.
  auto other = std::make_unique<QLockFile>(sup("penwick.lock"));
  ASSERT_TRUE(other->tryLock(0));
  EXPECT_EQ(AppDataDir::lockDataRoot(), AppDataDir::RootLock::heldByAnotherCopy);
  other->unlock();
  EXPECT_EQ(AppDataDir::lockDataRoot(), AppDataDir::RootLock::taken);
  EXPECT_EQ(AppDataDir::lockDataRoot(), AppDataDir::RootLock::taken);  // held already: held still
  // Now this copy holds it: another one is refused.
  QLockFile second(sup("penwick.lock"));
  EXPECT_FALSE(second.tryLock(0));
  // The reset must also release the lock, or the attempt below would still be refused.
  AppDataDir::resetForTesting();
  EXPECT_TRUE(second.tryLock(0));
}

// A data folder that cannot be written is no other copy's: the lock tells the two apart.
TEST_F(AppDataDirTest, AFolderThatCannotBeWrittenIsNotTakenForAnotherCopy) {
  // Each case makes the lock file impossible to create for a reason other than a running copy. The
  // process id 999999999 is above the highest one Linux hands out, so that lock counts as
  // abandoned; the answer must still be folderNotWritable, because the abandoned file cannot be
  // replaced.
  const struct {
    const char* name;
    bool mount;  // the folder is on a read-only file system
    std::function<void(const QString& support)> prepare;
  } cases[] = {
      {"a file where the folder should be", false,
       [](const QString& support) { write(support, "not a folder"); }},
      {"a read-only folder", true, {}},
      {"a read-only folder with the lock of a copy that died", true,
       [](const QString& support) {
         // A lock file of a process that no longer runs: taken over where the folder can be written.
         write(support + QStringLiteral("/penwick.lock"), "999999999\npenwick\n" + QSysInfo::machineHostName().toUtf8() + "\n");
       }},
  };
  QStringList unmounted;
  for (const auto& c : cases) {
    AppDataDir::resetForTesting();
    // The previous case may have left either a folder or a plain file at this path, and each call
    // removes only one of the two.
    QDir(support_).removeRecursively();
    QFile::remove(support_);
    std::unique_ptr<test_support::ReadOnlyMount> mount;
    if (c.mount) {
      // Permission bits would not stop a test running as root; a read-only file system does. The
      // preparation is handed over instead of called here, since nothing can be written once the
      // folder is read-only.
      mount = std::make_unique<test_support::ReadOnlyMount>(support_, c.prepare);
      if (!mount->mounted()) {
        unmounted << QString::fromLatin1(c.name);
        // Without the right to mount, only this case is left out; the others still run and can
        // fail the test. The skip is reported after the loop.
        continue;
      }
    } else if (c.prepare) {
      c.prepare(support_);
    }
    EXPECT_EQ(AppDataDir::lockDataRoot(), AppDataDir::RootLock::folderNotWritable) << c.name;
  }
  if (!unmounted.isEmpty()) GTEST_SKIP() << "no right to mount a read-only folder here: " << unmounted.join(", ").toStdString();
}

TEST_F(AppDataDirTest, IdenticalTargetIsNotCopiedAgainButItsSourceGoes) {
  write(doc("penwick.sqlite"), "database");
  write(doc("recordings/rec_1.wav"), "same bytes");
  write(sup("recordings/rec_1.wav"), "same bytes");
  // A time well in the past shows whether the target was written again: a fresh copy would not
  // carry a date 30 days old.
  const QDateTime old = QDateTime::currentDateTime().addDays(-30);
  {
    QFile target(sup("recordings/rec_1.wav"));
    // setFileTime needs an open file; ReadWrite without Truncate leaves the bytes equal to the
    // source.
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    ASSERT_TRUE(target.setFileTime(old, QFileDevice::FileModificationTime));
  }

  EXPECT_TRUE(move());
  EXPECT_EQ(QFileInfo(sup("recordings/rec_1.wav")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
  EXPECT_FALSE(QFileInfo::exists(doc("recordings/rec_1.wav")));
  EXPECT_TRUE(filesIn(sup("recordings"), "*.replaced-*").isEmpty());
}

TEST_F(AppDataDirTest, TargetOfTheSameLengthButOtherBytesIsKeptAside) {
  write(doc("penwick.sqlite"), "database");
  write(doc("recordings/rec_1.wav"), "new take");
  // Both contents are 8 bytes long, so a comparison by size alone would take them for equal and
  // lose the old take.
  write(sup("recordings/rec_1.wav"), "old take");  // same length
  LogCapture log;

  EXPECT_TRUE(move());
  EXPECT_EQ(read(sup("recordings/rec_1.wav")), "new take");
  const QStringList kept = filesIn(sup("recordings"), "rec_1.wav.replaced-*");
  // Stops here if nothing was kept, because kept[0] below would be out of range.
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(QRegularExpression("^rec_1\\.wav\\.replaced-\\d{13}$").match(kept[0]).hasMatch()) << kept[0].toStdString();
  EXPECT_EQ(read(sup("recordings/" + kept[0])), "old take");
  EXPECT_TRUE(LogCapture::lines().join('\n').contains("[app-data] kept a differing"));
}

TEST_F(AppDataDirTest, WithoutADatabaseInDocumentsNothingMovesAndTheSupportFolderIsTheRoot) {
  write(doc("recordings/rec_1.wav"), "rec");
  EXPECT_EQ(awaitTask(AppDataDir::path()), support_);
  EXPECT_TRUE(QFileInfo::exists(doc("recordings/rec_1.wav")));
  EXPECT_FALSE(QFileInfo::exists(sup("recordings/rec_1.wav")));
  // resolvedPath() gives the root without waiting, once path() has settled it.
  EXPECT_EQ(AppDataDir::resolvedPath(), std::optional<QString>(support_));
}

TEST_F(AppDataDirTest, FailedMoveKeepsDocumentsAsTheRootDeletesNothingAndIsRetried) {
  write(doc("penwick.sqlite"), "database");
  write(doc("recordings/rec_1.wav"), "rec");
  write(doc("uploads/upload_2.m4a"), "upload");
  // A folder where the copy of an upload must go makes that copy fail.
  write(sup("uploads/upload_2.m4a.migrating/blocker"), "x");
  LogCapture log;

  // Concurrent first callers share one resolution.
  QCoro::Task<QString> first = AppDataDir::path();
  // Both tasks exist before either is awaited. The single failure line in the log shows that the
  // move ran once for the two of them.
  QCoro::Task<QString> second = AppDataDir::path();
  EXPECT_EQ(awaitTask(std::move(first)), documents_);
  EXPECT_EQ(awaitTask(std::move(second)), documents_);
  EXPECT_EQ(LogCapture::lines().filter("[app-data] migrate failed: ").size(), 1) << LogCapture::lines().join('\n').toStdString();
  // filter() matches anywhere in a line; this check adds that the message begins with the tag.
  EXPECT_TRUE(LogCapture::lines().filter("[app-data] migrate failed: ").first().startsWith("[app-data] migrate failed: "));

  EXPECT_EQ(read(doc("penwick.sqlite")), "database");
  EXPECT_EQ(read(doc("recordings/rec_1.wav")), "rec");
  EXPECT_EQ(read(doc("uploads/upload_2.m4a")), "upload");
  EXPECT_EQ(read(sup("recordings/rec_1.wav")), "rec");  // copies made so far stay
  // The database must not have arrived when another file failed. Its presence in Documents is what
  // triggers the move, so the next run finds it there and tries again.
  EXPECT_FALSE(QFileInfo::exists(sup("penwick.sqlite")));

  // The root of this run stays Documents even when asked again.
  EXPECT_EQ(awaitTask(AppDataDir::path()), documents_);

  // The next run tries again and succeeds once the obstacle is gone.
  QDir(sup("uploads/upload_2.m4a.migrating")).removeRecursively();
  // Plays a restart: the remembered root is forgotten, and path() resolves it anew.
  AppDataDir::resetForTesting();
  EXPECT_EQ(awaitTask(AppDataDir::path()), support_);
  EXPECT_EQ(read(sup("uploads/upload_2.m4a")), "upload");
  EXPECT_EQ(read(sup("penwick.sqlite")), "database");
  EXPECT_FALSE(QFileInfo::exists(doc("penwick.sqlite")));
}

TEST_F(AppDataDirTest, NewerDocumentsDatabaseWinsAndTheDifferingSupportCopyIsKept) {
  // The support folder holds the copy an earlier attempt made, with a write-ahead log of its own;
  // the run whose move failed went on writing to the database in Documents.
  const QString scratch = tempPath("scratch/penwick.sqlite");
  QDir().mkpath(tempPath("scratch"));
  {
    SyncSqliteExecutor older(scratch);
    runSql(older, "PRAGMA journal_mode = WAL");
    // Without automatic checkpoints the table and its row stay in the write-ahead log. The main
    // file alone would therefore lack them, and losing the log would lose the data.
    runSql(older, "PRAGMA wal_autocheckpoint = 0");
    runSql(older, "CREATE TABLE notes (text TEXT)");
    runSql(older, "INSERT INTO notes VALUES ('older')");
    // Snapshot the file and its log while the connection is open, as a crash would leave them.
    QDir().mkpath(support_);
    // Copied before the scope ends: closing the last connection would write the log back into the
    // database and delete it.
    ASSERT_TRUE(QFile::copy(scratch, sup("penwick.sqlite")));
    ASSERT_TRUE(QFile::copy(scratch + "-wal", sup("penwick.sqlite-wal")));
  }
  {
    // Closed at the end of its scope, so the database in Documents is complete before the move
    // reads it.
    SyncSqliteExecutor newer(doc("penwick.sqlite"));
    runSql(newer, "CREATE TABLE notes (text TEXT)");
    runSql(newer, "INSERT INTO notes VALUES ('newer')");
  }
  LogCapture log;

  EXPECT_EQ(awaitTask(AppDataDir::path()), support_);

  {
    SyncSqliteExecutor current(sup("penwick.sqlite"));
    // Reading "newer" also shows that the older log no longer lies beside this database, where
    // SQLite would look for the log by name.
    EXPECT_EQ(runSql(current, "SELECT text FROM notes").rows, (std::vector<std::vector<SqlValue>>{{"newer"}}));
  }
  const QStringList kept = filesIn(support_, "penwick.sqlite.replaced-*");
  ASSERT_EQ(kept.size(), 2) << kept.join(", ").toStdString();  // the database and its log
  // The anchored pattern picks the database and not its log, whose name goes on with "-wal".
  // value(0) gives an empty string when nothing matches, which the next check catches.
  const QString keptDatabase = kept.filter(QRegularExpression("^penwick\\.sqlite\\.replaced-\\d{13}$")).value(0);
  ASSERT_FALSE(keptDatabase.isEmpty());
  EXPECT_TRUE(kept.contains(keptDatabase + "-wal"));
  {
    // SQLite finds a log by the database's name plus "-wal". The row "older" exists only in that
    // log, so it can be read only if both files were renamed with the same suffix.
    SyncSqliteExecutor replaced(sup(keptDatabase));
    EXPECT_EQ(runSql(replaced, "SELECT text FROM notes").rows, (std::vector<std::vector<SqlValue>>{{"older"}}));
  }
  EXPECT_TRUE(LogCapture::lines().join('\n').contains("[app-data] kept the differing database"));
  EXPECT_FALSE(QFileInfo::exists(doc("penwick.sqlite")));
}

TEST_F(AppDataDirTest, IdenticalSupportDatabaseIsOverwrittenWithoutACopyKept) {
  write(doc("penwick.sqlite"), "database");
  write(sup("penwick.sqlite"), "database");
  EXPECT_TRUE(move());
  EXPECT_EQ(read(sup("penwick.sqlite")), "database");
  // Equal bytes look the same whether overwritten or not; the absence of a ".replaced-" file is
  // what tells this case from the differing one.
  EXPECT_TRUE(filesIn(support_, "*.replaced-*").isEmpty());
}

TEST_F(AppDataDirTest, FailingFolderLookupFailsEveryCallOfTheRun) {
  AppDataDir::setFolderLookupForTesting([]() -> PlatformFolders { throw std::runtime_error("no folders"); });
  EXPECT_THROW(awaitTask(AppDataDir::path()), std::runtime_error);
  // The lookup works again, but there is no reset in between: the next call must still throw,
  // because the failure is remembered for the whole run instead of the root changing midway.
  AppDataDir::setFolderLookupForTesting([this] { return PlatformFolders{documents_, support_}; });
  EXPECT_THROW(awaitTask(AppDataDir::path()), std::runtime_error);
  EXPECT_FALSE(AppDataDir::resolvedPath().has_value());
}

TEST(ModelRoot, FollowsTheSupportPathUnlessItIsNotAscii) {
  const QString ascii = "C:/Users/ann/AppData/Roaming/Tallowin";
  const QString nonAscii = QString::fromUtf8("C:/Users/安/AppData/Roaming/Tallowin");
  struct Case {
    std::optional<QString> programData;
    QString support;
    QString expected;
  };
  // An ASCII support path is used whatever ProgramData says. Otherwise the folder below
  // ProgramData is chosen, but only when that variable is set, not empty and ASCII itself;
  // "D:/Données" would bring back the same problem, so the support path stays.
  const std::vector<Case> cases = {
      {"C:/ProgramData", ascii, ascii},
      {std::nullopt, ascii, ascii},
      {"C:/ProgramData", nonAscii, "C:/ProgramData/Tallowin/penwick"},
      {std::nullopt, nonAscii, nonAscii},
      {"", nonAscii, nonAscii},
      {QString::fromUtf8("D:/Données"), nonAscii, nonAscii},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppDataDir::windowsModelRoot(c.programData, c.support), c.expected)
        << c.programData.value_or("<none>").toStdString() << " " << c.support.toStdString();
  }
}

// The root under ProgramData is the one every user of the computer shares; a user's own support folder,
// or any other folder, is not.
TEST(ModelRoot, OnlyTheRootUnderProgramDataIsShared) {
  // The variable is read at each call, so these checks work on any platform, with no Windows
  // folder present.
  const test_support::EnvGuard programData("ProgramData", QByteArray("/srv/programdata"));
  EXPECT_TRUE(AppDataDir::isSharedModelRoot(QStringLiteral("/srv/programdata/Tallowin/penwick")));
  // A trailing slash must not change the answer.
  EXPECT_TRUE(AppDataDir::isSharedModelRoot(QStringLiteral("/srv/programdata/Tallowin/penwick/")));
  EXPECT_FALSE(AppDataDir::isSharedModelRoot(QStringLiteral("/home/ann/.local/share/Tallowin")));
  // The parent folder does not count; only the full path down to penwick does.
  EXPECT_FALSE(AppDataDir::isSharedModelRoot(QStringLiteral("/srv/programdata/Tallowin")));
  EXPECT_FALSE(AppDataDir::isSharedModelRoot(QString()));
  // Overrides the first guard for the rest of the test. The path that was shared above no longer
  // is, so the answer depends on the variable and not on the look of the path.
  const test_support::EnvGuard none("ProgramData", std::nullopt);
  EXPECT_FALSE(AppDataDir::isSharedModelRoot(QStringLiteral("/srv/programdata/Tallowin/penwick")));
}
