#include "platform/files/process_lock_file.h"

#include <QFile>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)
namespace {

// Whether `path` still names the file that `opened` is a handle of (same volume, same file index). A link
// in its place is looked at as itself.
bool pathNamesOpenedFile(HANDLE opened, const QString& path) {
  BY_HANDLE_FILE_INFORMATION openedInfo{};
  if (!::GetFileInformationByHandle(opened, &openedInfo)) return false;
  const std::wstring name = path.toStdWString();
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE named = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShare, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Missing, or removed and only waiting for its last handle to close: no longer the locked file.
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION namedInfo{};
  const bool same = ::GetFileInformationByHandle(named, &namedInfo) &&
                    namedInfo.dwVolumeSerialNumber == openedInfo.dwVolumeSerialNumber &&
                    namedInfo.nFileIndexHigh == openedInfo.nFileIndexHigh &&
                    namedInfo.nFileIndexLow == openedInfo.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

}  // namespace
#endif

ProcessLockFile::ProcessLockFile(QString path, Sharing sharing) : path_(std::move(path)), sharing_(sharing) {}

ProcessLockFile::~ProcessLockFile() { close(); }

ProcessLockFile::Result ProcessLockFile::tryLock() {
  if (locked_) return Result::taken;
  error_.clear();
  failure_ = Failure::none;
  if (!open()) return Result::failed;
#if defined(_WIN32)
  OVERLAPPED from{};
  if (::LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from)) {
    // As on Unix: a holder that removed or replaced the file meanwhile (FILE_SHARE_DELETE lets it) leaves
    // a lock on a file the path no longer names, which guards nothing; the path is opened again next time.
    if (!pathNamesOpenedFile(static_cast<HANDLE>(handle_), path_)) {
      close();
      return Result::heldElsewhere;
    }
    locked_ = true;
    return Result::taken;
  }
  const DWORD reason = ::GetLastError();
  if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING) return Result::heldElsewhere;
  close();
  fail(Failure::other, QStringLiteral("cannot lock %1 (error %2)").arg(path_).arg(reason));
  return Result::failed;
#else
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // A holder that removes its file when it lets go (a lock file of an older version) may have removed
    // the file this one opened: a lock on it guards nothing, and the path is opened again next time.
    struct stat opened {};
    struct stat named {};
    const QByteArray path = QFile::encodeName(path_);
    if (::fstat(fd_, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
      close();
      return Result::heldElsewhere;
    }
    locked_ = true;
    return Result::taken;
  }
  const int reason = errno;
  if (reason == EWOULDBLOCK || reason == EINTR) return Result::heldElsewhere;
  close();
  fail(Failure::other, QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(reason))));
  return Result::failed;
#endif
}

void ProcessLockFile::unlock() { close(); }

bool ProcessLockFile::fail(Failure failure, QString error) {
  failure_ = failure;
  error_ = std::move(error);
  return false;
}

#if defined(_WIN32)

bool ProcessLockFile::open() {
  if (handle_ != nullptr) return true;
  const std::wstring path = path_.toStdWString();
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // A link (or another reparse point) in the file's place is opened as itself, never followed, and
  // refused below.
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // Made here when missing, with the folder's inherited permissions. A file another user made may be
  // only readable for this one (the creator owns it under ProgramData); a lock needs no more than reading.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS, kFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD reason = ::GetLastError();
    // Denied: a file this user may not even read, or a folder in the file's place.
    const Failure failure = reason == ERROR_ACCESS_DENIED ? Failure::unusable : Failure::other;
    return fail(failure, QStringLiteral("cannot open %1 (error %2)").arg(path_).arg(reason));
  }
  // Only a plain file on disk serves: no reparse point, no folder, no device.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool plainFile = ::GetFileType(handle) == FILE_TYPE_DISK &&
                         ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) &&
                         (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
  if (!plainFile) {
    ::CloseHandle(handle);
    return fail(Failure::unusable, QStringLiteral("cannot use %1: it is not a regular file").arg(path_));
  }
  handle_ = handle;
  return true;
}

void ProcessLockFile::close() {
  if (handle_ == nullptr) return;
  // Closing the handle drops its lock.
  ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  locked_ = false;
}

#else

bool ProcessLockFile::open() {
  if (fd_ >= 0) return true;
  const QByteArray path = QFile::encodeName(path_);
  const auto failed = [this](Failure failure, int reason) {
    return fail(failure, QStringLiteral("cannot open %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(reason))));
  };
  // A link in the file's place is not followed (nothing outside the folder is made or locked), and a
  // FIFO there is opened without waiting for a writer (then refused as not a regular file).
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  // Beside a folder every user shares each of them must open the file later, whatever this process's
  // umask; beside a user's own folder nobody else needs it.
  const mode_t mode = sharing_ == Sharing::everyUser ? 0666 : 0600;
  for (int round = 0; round < 8; ++round) {
    // What has the name is looked at before it is opened: a device or a socket is never opened.
    struct stat named {};
    if (::lstat(path.constData(), &named) == 0) {
      if (!S_ISREG(named.st_mode)) {
        return fail(Failure::unusable, QStringLiteral("cannot use %1: it is not a regular file").arg(path_));
      }
      int fd = ::open(path.constData(), O_RDWR | kFlags);
      // Another user's file that this one may only read (made by an older version, or under another
      // umask): a lock needs no more.
      if (fd < 0 && errno == EACCES) fd = ::open(path.constData(), O_RDONLY | kFlags);
      if (fd >= 0) return adopt(fd);
      const int reason = errno;
      if (reason == ENOENT) continue;  // removed just now: looked at again
      // Another user's file this one may not open, or something put in its place just now.
      const bool unusable = reason == EACCES || reason == EPERM || reason == ELOOP || reason == EISDIR ||
                            reason == ENXIO || reason == ETXTBSY;
      return failed(unusable ? Failure::unusable : Failure::other, reason);
    }
    if (errno != ENOENT) return failed(Failure::other, errno);
    // Missing: made here.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, mode);
    if (fd >= 0) {
      ::fchmod(fd, mode);
      return adopt(fd);
    }
    if (errno != EEXIST) return failed(Failure::other, errno);
    // Another process made it just now: looked at in the next round.
  }
  return fail(Failure::other, QStringLiteral("cannot open %1: it keeps changing").arg(path_));
}

bool ProcessLockFile::adopt(int fd) {
  // Something else may have taken the name between the look and the open.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return fail(Failure::unusable, QStringLiteral("cannot use %1: it is not a regular file").arg(path_));
  }
  fd_ = fd;
  return true;
}

void ProcessLockFile::close() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open file drops its lock.
  ::close(fd_);
  fd_ = -1;
  locked_ = false;
}

#endif
