// The lock file beside a folder that several users share: only a regular file serves, what else has its
// name is refused at once and never waited on, and the mode of a file made here follows who shares the
// folder.

#include "platform/files/process_lock_file.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#endif

namespace {

#if defined(Q_OS_UNIX)

using Result = ProcessLockFile::Result;
using Failure = ProcessLockFile::Failure;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// What one tryLock() gave, or nothing when it did not return within `limit`.
struct Outcome {
  Result result = Result::taken;
  Failure failure = Failure::none;
};

// Tries the lock on a thread of its own whose file-system user is `uid` (this process's when it is
// nullopt; only root can take another's), so that a try that waits is seen instead of hanging the test.
// A try still waiting after `limit` is freed by `release` before the thread is joined.
std::optional<Outcome> tryLockAs(ProcessLockFile& lock, std::optional<uid_t> uid, std::function<void()> release,
                                 std::chrono::milliseconds limit = std::chrono::seconds(3)) {
  std::promise<Outcome> done;
  std::future<Outcome> outcome = done.get_future();
  std::thread trying([&lock, uid, &done] {
    // The file-system user is the calling thread's own (and leaving 0 drops the file capabilities).
    if (uid) ::setfsuid(*uid);
    Outcome tried;
    tried.result = lock.tryLock();
    tried.failure = lock.failure();
    if (uid) ::setfsuid(0);
    done.set_value(tried);
  });
  const bool returned = outcome.wait_for(limit) == std::future_status::ready;
  if (!returned && release) release();
  trying.join();
  if (!returned) return std::nullopt;
  return outcome.get();
}

class ProcessLockFileTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Another user must reach the files inside.
    ASSERT_EQ(::chmod(native(tempPath()).constData(), 0755), 0);
  }
  QString lockPath() const { return tempPath(QStringLiteral("live_sensevoice.lock")); }
};

// What a user of a shared folder may put at the lock's name. Each one is refused at once as a file this
// user cannot use, the lock's own try never waits for it (a FIFO opened for reading waits for a writer),
// and what a link points to is untouched.
TEST_F(ProcessLockFileTest, WhatIsNotALockFileThisUserCanUseIsRefusedAtOnce) {
  const passwd* nobody = ::getpwnam("nobody");
  const bool root = ::geteuid() == 0 && nobody != nullptr;
  const QString outside = tempPath(QStringLiteral("outside.txt"));
  struct Case {
    const char* name;
    std::function<void(const QString& path)> plant;
    bool asAnotherUser;  // tried as "nobody" (root only) rather than as this process's user
  };
  const Case cases[] = {
      {"a link to a file outside",
       [&](const QString& path) { ASSERT_EQ(::symlink(native(outside).constData(), native(path).constData()), 0); },
       false},
      {"a link to nothing", [](const QString& path) { ASSERT_EQ(::symlink("/nonexistent/x", native(path).constData()), 0); },
       false},
      {"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(native(path).constData(), 0644), 0); }, false},
      {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, false},
      {"another user's FIFO that this one may only read",
       [](const QString& path) { ASSERT_EQ(::mkfifo(native(path).constData(), 0644), 0); }, true},
      {"another user's file that this one may not open",
       [](const QString& path) {
         const int fd = ::open(native(path).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
         ASSERT_GE(fd, 0);
         ::fchmod(fd, 0600);
         ::close(fd);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asAnotherUser && !root) {
      std::fprintf(stderr, "skipped \"%s\": trying as another user (nobody) needs root\n", c.name);
      continue;
    }
    {
      QFile content(outside);
      ASSERT_TRUE(content.open(QIODevice::WriteOnly));
      content.write("kept");
    }
    const QString path = lockPath();
    c.plant(path);
    if (testing::Test::HasFatalFailure()) return;
    ProcessLockFile lock(path, ProcessLockFile::Sharing::everyUser);
    // A try that waits in the FIFO's open is freed by a writer.
    auto release = [&path] {
      const int writer = ::open(native(path).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    };
    const std::optional<Outcome> outcome =
        tryLockAs(lock, c.asAnotherUser ? std::optional<uid_t>(nobody->pw_uid) : std::nullopt, release);
    ASSERT_TRUE(outcome.has_value()) << "the lock's try waited for what has its name";
    EXPECT_EQ(outcome->result, Result::failed);
    EXPECT_EQ(outcome->failure, Failure::unusable) << lock.errorString().toStdString();
    EXPECT_FALSE(lock.isLocked());
    QFile content(outside);
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_EQ(content.readAll(), QByteArray("kept"));
    QFile::remove(path);
    QDir().rmdir(path);
  }
}

// The lock a download takes is still one: a regular file left by an earlier holder, of this user or
// (readable) of another, is locked; a second holder finds it held; a missing folder is no unusable file.
TEST_F(ProcessLockFileTest, ARegularFileIsLockedAndAMissingFolderIsAnotherFailure) {
  ProcessLockFile first(lockPath());
  ASSERT_EQ(first.tryLock(), Result::taken) << first.errorString().toStdString();
  ProcessLockFile second(lockPath());
  EXPECT_EQ(second.tryLock(), Result::heldElsewhere);
  first.unlock();
  EXPECT_EQ(second.tryLock(), Result::taken);

  ProcessLockFile nowhere(tempPath(QStringLiteral("missing/live_sensevoice.lock")));
  EXPECT_EQ(nowhere.tryLock(), Result::failed);
  EXPECT_EQ(nowhere.failure(), Failure::other);
}

// A lock file made beside a folder every user shares is readable and writable by each of them whatever
// the umask; one beside a user's own folder is that user's only, whatever the umask.
TEST_F(ProcessLockFileTest, AFileMadeHereIsEveryUsersOnlyInASharedFolder) {
  struct Case {
    const char* name;
    ProcessLockFile::Sharing sharing;
    mode_t umask;
    mode_t mode;
  };
  const Case cases[] = {
      {"shared, under a strict umask", ProcessLockFile::Sharing::everyUser, 077, 0666},
      {"shared, under the usual umask", ProcessLockFile::Sharing::everyUser, 022, 0666},
      {"a user's own, under an open umask", ProcessLockFile::Sharing::ownerOnly, 0, 0600},
      {"a user's own, under the usual umask", ProcessLockFile::Sharing::ownerOnly, 022, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = lockPath();
    const mode_t before = ::umask(c.umask);
    {
      ProcessLockFile lock(path, c.sharing);
      EXPECT_EQ(lock.tryLock(), Result::taken) << lock.errorString().toStdString();
    }
    ::umask(before);
    struct stat made {};
    ASSERT_EQ(::stat(native(path).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.mode) << std::oct << (made.st_mode & 07777);
    QFile::remove(path);
  }
}

#endif

}  // namespace
