#include "services/speech/live_stt_folder_lock.h"

#include "services/speech/live_stt_download_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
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
std::unique_ptr<ProcessLockFile> folderLock(const QString& folder) {
  return std::make_unique<ProcessLockFile>(folder + QStringLiteral(".lock"));
}

QCoro::Task<void> pauseForLock() {
  QTimer pause;
  pause.setSingleShot(true);
  pause.start(kLockPoll);
  co_await pause;
}

QCoro::Task<std::unique_ptr<ProcessLockFile>> lockFolder(std::shared_ptr<bool> cancelled, QString folder,
                                                         WaitReport& waiting) {
  std::unique_ptr<ProcessLockFile> lock = folderLock(folder);
  for (;;) {
    const ProcessLockFile::Result result = lock->tryLock();
    if (result == ProcessLockFile::Result::taken) break;
    if (result == ProcessLockFile::Result::failed) {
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

void settleFolder(const QString& folder) {
  const QString staging = stagingFolderOf(folder);
  const std::unique_ptr<ProcessLockFile> lock = folderLock(staging);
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
