#include "services/speech/models/live_stt_folder_lock.h"

#include "core/background_call.h"
#include "services/speech/models/live_stt_download_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoroTimer>

#include <cerrno>
#include <chrono>

#include <cerrno>
#include <mutex>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <stdio.h>
#endif
#if defined(Q_OS_WIN)
#include "live_stt/model_folder_win32.h"
#else
#include <dirent.h>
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

namespace {

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void(const QString&)>& beforeFolderOpen() {
  static std::function<void(const QString&)> hook;
  return hook;
}

[[maybe_unused]] void callBeforeFolderOpen(const QString& path) {
  std::function<void(const QString&)> hook;
  {
    const std::lock_guard<std::mutex> locker(hookMutex());
    hook = beforeFolderOpen();
  }
  if (hook) hook(path);
}

#if !defined(Q_OS_WIN)

// How deep removeEntryAt descends; a model folder holds a set's files and nothing nested below them.
constexpr int kDeepest = 32;

// A descriptor closed when the object goes.
struct HeldFd {
  int fd = -1;
  explicit HeldFd(int opened) : fd(opened) {}
  ~HeldFd() {
    if (fd >= 0) ::close(fd);
  }
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;
};

// Opens the folder `path` to work inside it by descriptor. It is the folder the caller names (a user's
// own model root may well be reached through a link of the user's); in a shared root it is this
// account's own folder, which met the rule, so no other account can have put a link on its way.
int openParent(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

// Removes the entry `name` of the folder held as `parent` (`where` is its path, for the test seam only).
// A folder is opened relative to `parent` without following a link and emptied through that descriptor;
// anything else (a file, a link, a FIFO) is unlinked as itself. A folder on another file system than its
// parent is not entered.
bool removeEntryAt(int parent, const QByteArray& name, const QString& where, int depth) {
  struct stat looked {};
  if (::fstatat(parent, name.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(looked.st_mode)) return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
  const QString path = where + QLatin1Char('/') + QFile::decodeName(name);
  callBeforeFolderOpen(path);
  HeldFd folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (folder.fd < 0) {
    // Something other than a folder took the name after the look (ELOOP: a link; ENOTDIR: a file): it
    // goes as itself.
    if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
    return errno == ENOENT;
  }
  struct stat opened {};
  struct stat above {};
  if (::fstat(folder.fd, &opened) != 0 || ::fstat(parent, &above) != 0 || opened.st_dev != above.st_dev ||
      depth > kDeepest) {
    return false;
  }
  // The names first, then their removal: the listing never sees a folder it changes.
  std::vector<QByteArray> names;
  {
    const int listed = ::dup(folder.fd);
    if (listed < 0) return false;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
      ::close(listed);
      return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const QByteArray entryName(entry->d_name);
      if (entryName == "." || entryName == "..") continue;
      names.push_back(entryName);
    }
    ::closedir(dir);
  }
  bool emptied = true;
  for (const QByteArray& entryName : names) emptied = removeEntryAt(folder.fd, entryName, path, depth + 1) && emptied;
  if (!emptied) return false;
  if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  // Another folder or a link took the name while this one was emptied: a link goes as itself, a folder
  // stays (it is not the one that was emptied).
  if (errno == ENOTDIR) return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;
  return false;
}

// What has the name `name` in the folder held as `parent`: a folder, nothing, or something else.
enum class Entry { folder, none, other };

Entry entryAt(int parent, const QByteArray& name) {
  struct stat looked {};
  if (::fstatat(parent, name.constData(), &looked, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Entry::none : Entry::other;
  return S_ISDIR(looked.st_mode) ? Entry::folder : Entry::other;
}

#endif

}  // namespace

void setBeforeFolderOpenForTesting(std::function<void(const QString& path)> hook) {
  const std::lock_guard<std::mutex> locker(hookMutex());
  beforeFolderOpen() = std::move(hook);
}

bool removeModelFolder(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const QFileInfo named(clean);
#if defined(Q_OS_WIN)
  if (!named.exists() && !named.isSymLink() && !named.isJunction()) return true;
  return model_trust::winRemoveTreeNoReparse(QDir::toNativeSeparators(clean).toStdWString());
#else
  HeldFd parent(openParent(named.path()));
  if (parent.fd < 0) return errno == ENOENT;
  return removeEntryAt(parent.fd, QFile::encodeName(named.fileName()), named.path(), 0);
#endif
}

bool swapFolders(const QString& staging, const QString& folder) {
  const QString retired = retiredFolderOf(folder);
#if defined(Q_OS_WIN)
  removeModelFolder(retired);
  if (!QDir().rename(folder, retired)) return false;
  if (!QDir().rename(staging, folder)) {
    QDir().rename(retired, folder);
    return false;
  }
  removeModelFolder(retired);
  return true;
#else
  // The three names lie in one folder, which is held open for every rename and removal.
  const QFileInfo named(QDir::cleanPath(folder));
  HeldFd parent(openParent(named.path()));
  if (parent.fd < 0) return false;
  const QByteArray set = QFile::encodeName(named.fileName());
  const QByteArray fresh = QFile::encodeName(QFileInfo(QDir::cleanPath(staging)).fileName());
  const QByteArray aside = QFile::encodeName(QFileInfo(retired).fileName());
  if (QFileInfo(QDir::cleanPath(staging)).path() != named.path()) return false;
  if (entryAt(parent.fd, fresh) != Entry::folder) return false;
#if defined(Q_OS_LINUX)
  if (::renameat2(parent.fd, fresh.constData(), parent.fd, set.constData(), RENAME_EXCHANGE) == 0) {
    removeEntryAt(parent.fd, fresh, named.path(), 0);
    return true;
  }
#endif
  removeEntryAt(parent.fd, aside, named.path(), 0);
  if (::renameat(parent.fd, set.constData(), parent.fd, aside.constData()) != 0) return false;
  if (::renameat(parent.fd, fresh.constData(), parent.fd, set.constData()) != 0) {
    ::renameat(parent.fd, aside.constData(), parent.fd, set.constData());
    return false;
  }
  removeEntryAt(parent.fd, aside, named.path(), 0);
  return true;
#endif
}

void settleFolder(const QString& folder, ProcessLockFile::Sharing sharing) {
  const QString staging = stagingFolderOf(folder);
  const std::unique_ptr<ProcessLockFile> lock = folderLock(staging, sharing);
  if (lock->tryLock() != ProcessLockFile::Result::taken) return;
  const QString retired = retiredFolderOf(folder);
#if defined(Q_OS_WIN)
  const QFileInfo aside(retired);
  const QFileInfo installed(folder);
  if (!aside.isSymLink() && !aside.isJunction() && aside.exists() && !installed.exists() && !installed.isSymLink() &&
      !installed.isJunction()) {
    QDir().rename(retired, folder);
  } else {
    removeModelFolder(retired);
  }
  removeModelFolder(staging);
#else
  const QFileInfo named(QDir::cleanPath(folder));
  HeldFd parent(openParent(named.path()));
  if (parent.fd < 0) return;
  const QByteArray set = QFile::encodeName(named.fileName());
  const QByteArray aside = QFile::encodeName(QFileInfo(retired).fileName());
  bool restored = false;
  if (entryAt(parent.fd, aside) == Entry::folder && entryAt(parent.fd, set) == Entry::none) {
    // Never over something that took the set's name meanwhile.
#if defined(Q_OS_LINUX)
    restored = ::renameat2(parent.fd, aside.constData(), parent.fd, set.constData(), RENAME_NOREPLACE) == 0;
#else
    restored = ::renameat(parent.fd, aside.constData(), parent.fd, set.constData()) == 0;
#endif
  }
  if (!restored) removeEntryAt(parent.fd, aside, named.path(), 0);
  removeEntryAt(parent.fd, QFile::encodeName(QFileInfo(QDir::cleanPath(staging)).fileName()), named.path(), 0);
#endif
}

}  // namespace live_stt_download
