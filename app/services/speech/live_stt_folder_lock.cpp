#include "services/speech/live_stt_folder_lock.h"

#include "core/background_call.h"
#include "services/speech/live_stt_download_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoroTimer>

#include <cerrno>
#include <chrono>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#endif
#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace live_stt_download {

using std::chrono::milliseconds;

QHash<QString, std::shared_ptr<QPromise<void>>>& downloadsByFolder() {
  static QHash<QString, std::shared_ptr<QPromise<void>>> downloads;
  return downloads;
}

QString folderKey(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

QString stagingFolderOf(const QString& folder) { return folder + QStringLiteral(".staging"); }
QString retiredFolderOf(const QString& folder) { return folder + QStringLiteral(".old"); }

// How often a download looks again whether another download has released the folder it waits for.
constexpr milliseconds kLockPoll(250);

// The lock a download holds beside its folder ("<folder>.lock") for as long as it writes there, so that
// another process (another user of a machine-wide model folder) neither settles nor writes that folder
// meanwhile. Only a live holder's lock counts: the system drops the lock of a process that ended, however
// it ended, and any user of the folder may take it then (ProcessLockFile).
std::unique_ptr<ProcessLockFile> folderLock(const QString& folder, ProcessLockFile::Sharing sharing) {
  return std::make_unique<ProcessLockFile>(folder + QStringLiteral(".lock"), sharing);
}

QCoro::Task<void> pauseForLock() {
  QTimer pause;
  pause.setSingleShot(true);
  pause.start(kLockPoll);
  co_await pause;
}

QCoro::Task<std::unique_ptr<ProcessLockFile>> lockFolder(std::shared_ptr<bool> cancelled, QString folder,
                                                         ProcessLockFile::Sharing sharing, WaitReport& waiting) {
  std::unique_ptr<ProcessLockFile> lock = folderLock(folder, sharing);
  for (;;) {
    // The file system is slow or hung at times (a network folder): the UI thread never waits for it. The
    // lock outlives the try, which this coroutine awaits.
    ProcessLockFile* trying = lock.get();
    auto take = [trying] { return trying->tryLock(); };
    QCoro::Task<ProcessLockFile::Result> taking = background::run(std::move(take));
    const ProcessLockFile::Result result = co_await std::move(taking);
    if (result == ProcessLockFile::Result::taken) break;
    if (result == ProcessLockFile::Result::failed) {
      if (lock->failure() == ProcessLockFile::Failure::unusable) {
        LiveSttDownloadError unusable("cannot use the lock file " + lock->path().toStdString() + ": " +
                                          lock->errorString().toStdString(),
                                      LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::lockUnusable);
        unusable.setFile(lock->path());
        throw unusable;
      }
      throw LiveSttDownloadError("cannot take the lock of " + folder.toStdString() + ": " +
                                     lock->errorString().toStdString(),
                                 LiveSttDownloadError::Retry::futile);
    }
    if (*cancelled) throw LiveSttDownloadCancelled();
    waiting.begin();
    co_await pauseForLock();
    if (*cancelled) throw LiveSttDownloadCancelled();
  }
  co_return lock;
}

namespace {

// Every user may make files in the folder, and remove or rename only their own (the sticky bit), whatever
// the umask: no account can take away or swap what another one placed there. Only a folder of this
// account's can be changed so; another's stays as it is.
void makeEveryUsersSticky(const QString& path) {
#if defined(Q_OS_WIN)
  Q_UNUSED(path);  // the folder inherits the ACL of ProgramData (docs/decisions/speech.md)
#else
  // The mode is set through a descriptor of the folder that was looked at, never by its path.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) != 01777) {
    ::fchmod(fd, 01777);
  }
  ::close(fd);
#endif
}

// A folder of this account's alone, whatever the umask: made 0700, its mode set through a descriptor of
// the folder itself (opened relative to its parent, a link in its place not followed). One of this
// account's that its group or others may write (made by an older version as the umask said) gets that
// mode too, since the rule of model files refuses whatever lies below such a folder. Another account's
// folder, or a link in its place, stays as it is: the rule judges it.
bool makeOwnerOnlyFolder(const QString& folder) {
#if defined(Q_OS_WIN)
  return QDir().mkpath(folder);
#else
  const QString path = QDir::cleanPath(QDir(folder).absolutePath());
  const QString parentPath = QFileInfo(path).path();
  if (!QDir().mkpath(parentPath)) return false;
  const int parent = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return false;
  const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
  const bool made = ::mkdirat(parent, name.constData(), 0700) == 0;
  const int fd = made || errno == EEXIST
                     ? ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
  ::close(parent);
  if (fd < 0) return QFileInfo(path).isDir();
  struct stat info {};
  const bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  const mode_t mode = info.st_mode & 07777;
  if (isFolder && info.st_uid == ::geteuid() && mode != 0700 && (made || (mode & (S_IWGRP | S_IWOTH)) != 0)) {
    ::fchmod(fd, 0700);
  }
  ::close(fd);
  return isFolder;
#endif
}

}  // namespace

bool makeModelFolder(const QString& folder, ProcessLockFile::Sharing sharing) {
  if (sharing == ProcessLockFile::Sharing::ownerOnly) return makeOwnerOnlyFolder(folder);
  // The missing folders, from the innermost up to the first that exists.
  QStringList missing;
  for (QString path = QDir::cleanPath(QDir(folder).absolutePath()); !QFileInfo::exists(path);
       path = QFileInfo(path).path()) {
    missing.prepend(path);
    if (QFileInfo(path).path() == path) break;  // the file system's root
  }
  for (const QString& path : missing) {
    // Another process may make it at the same moment; whoever made it set its mode.
    if (!QDir().mkdir(path) && !QFileInfo(path).isDir()) return false;
    makeEveryUsersSticky(path);
  }
  // A folder of this account's that an older version made without the sticky bit gets it now.
  makeEveryUsersSticky(folder);
  return QFileInfo(folder).isDir();
}

bool removeModelFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || info.isJunction()) return QFile::remove(path) || QDir().rmdir(path);
  if (!info.exists()) return true;
  return QDir(path).removeRecursively();
}

bool swapFolders(const QString& staging, const QString& folder) {
#if defined(Q_OS_LINUX)
  const QByteArray from = QFile::encodeName(staging);
  const QByteArray to = QFile::encodeName(folder);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
    removeModelFolder(staging);
    return true;
  }
#endif
  const QString retired = retiredFolderOf(folder);
  removeModelFolder(retired);
  if (!QDir().rename(folder, retired)) return false;
  if (!QDir().rename(staging, folder)) {
    QDir().rename(retired, folder);
    return false;
  }
  removeModelFolder(retired);
  return true;
}

void settleFolder(const QString& folder, ProcessLockFile::Sharing sharing) {
  const QString staging = stagingFolderOf(folder);
  const std::unique_ptr<ProcessLockFile> lock = folderLock(staging, sharing);
  if (lock->tryLock() != ProcessLockFile::Result::taken) return;
  const QString retired = retiredFolderOf(folder);
  const QFileInfo aside(retired);
  const QFileInfo installed(folder);
  if (!aside.isSymLink() && !aside.isJunction() && aside.exists() && !installed.exists() && !installed.isSymLink()) {
    QDir().rename(retired, folder);
  } else {
    removeModelFolder(retired);
  }
  removeModelFolder(staging);
}

}  // namespace live_stt_download
