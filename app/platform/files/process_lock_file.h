#pragma once

#include <QString>

#include <cstdint>

// A lock that one holder at a time keeps on a file beside a folder that several processes (several users
// of one computer) share, for as long as it holds it. It is the system's own lock on the open file
// (flock on Unix, LockFileEx on Windows), which the system drops when its holder closes the file or its
// process ends in any way, a crash or a kill included. So a lock of a process that is gone is free at
// once for every user of the folder: nobody has to remove the dead process's file first, which only its
// owner (or the folder's) could.
//
// The file itself stays when the lock is released: removing it would let a process that opened it just
// before hold a lock on a file no longer there while a third one makes a new file and locks that. It is
// made readable and writable by every user and holds nothing.
//
// Two holders of one path conflict also inside one process (the lock belongs to the open file, not to the
// process). Blocking, small.
class ProcessLockFile {
 public:
  enum class Result {
    taken,          // this object holds the lock
    heldElsewhere,  // another holder, in this or another process, has it
    failed,         // the file cannot be made or opened (errorString() tells why)
  };

  explicit ProcessLockFile(QString path);
  ~ProcessLockFile();  // releases the lock
  ProcessLockFile(const ProcessLockFile&) = delete;
  ProcessLockFile& operator=(const ProcessLockFile&) = delete;

  // Takes the lock without waiting; a lock held already stays held (taken).
  Result tryLock();
  // Releases the lock; the file stays.
  void unlock();
  bool isLocked() const { return locked_; }
  const QString& path() const { return path_; }
  // Why the last tryLock() failed.
  const QString& errorString() const { return error_; }

 private:
  bool open();
  void close();

  QString path_;
  QString error_;
  bool locked_ = false;
#if defined(_WIN32)
  void* handle_ = nullptr;  // a HANDLE; null while closed
#else
  int fd_ = -1;
#endif
};
