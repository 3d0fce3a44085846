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

ProcessLockFile::ProcessLockFile(QString path) : path_(std::move(path)) {}

ProcessLockFile::~ProcessLockFile() { close(); }

ProcessLockFile::Result ProcessLockFile::tryLock() {
  if (locked_) return Result::taken;
  error_.clear();
  if (!open()) return Result::failed;
#if defined(_WIN32)
  OVERLAPPED from{};
  if (::LockFileEx(static_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from)) {
    locked_ = true;
    return Result::taken;
  }
  const DWORD reason = ::GetLastError();
  if (reason == ERROR_LOCK_VIOLATION || reason == ERROR_IO_PENDING) return Result::heldElsewhere;
  error_ = QStringLiteral("cannot lock %1 (error %2)").arg(path_).arg(reason);
  close();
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
  error_ = QStringLiteral("cannot lock %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(reason)));
  close();
  return Result::failed;
#endif
}

void ProcessLockFile::unlock() { close(); }

#if defined(_WIN32)

bool ProcessLockFile::open() {
  if (handle_ != nullptr) return true;
  const std::wstring path = path_.toStdWString();
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Made here when missing. A file another user made may be only readable for this one (the creator
  // owns it under ProgramData); a lock needs no more than reading.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = QStringLiteral("cannot open %1 (error %2)").arg(path_).arg(::GetLastError());
    return false;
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
  // A link in the file's place is not followed: nothing outside the folder is made or locked.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
  for (int round = 0; round < 8; ++round) {
    int fd = ::open(path.constData(), O_RDWR | kFlags);
    // Another user's file that this one may only read (made by an older version, or under another
    // umask): a lock needs no more.
    if (fd < 0 && errno == EACCES) fd = ::open(path.constData(), O_RDONLY | kFlags);
    if (fd >= 0) {
      fd_ = fd;
      return true;
    }
    if (errno != ENOENT) break;
    // Missing: made here, readable and writable by every user of the folder whatever this process's
    // umask, so that each of them can open it later.
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    if (fd >= 0) {
      ::fchmod(fd, 0666);
      fd_ = fd;
      return true;
    }
    if (errno != EEXIST) break;  // another process made it just now: opened in the next round
  }
  error_ = QStringLiteral("cannot open %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

void ProcessLockFile::close() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open file drops its lock.
  ::close(fd_);
  fd_ = -1;
  locked_ = false;
}

#endif
