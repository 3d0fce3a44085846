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
// before hold a lock on a file no longer there while a third one makes a new file and locks that. It holds
// nothing. On Unix a file made here beside a folder that every user shares (Sharing::everyUser) is
// readable and writable by each of them whatever the umask, one beside a user's own folder by its owner
// only. On Windows it takes the folder's inherited permissions (under ProgramData another user may only
// read it, which is all a lock needs).
//
// Only a regular file of that name serves: a link in its place is never followed, and a FIFO, a device or
// a folder there is refused at once (Failure::unusable), never opened in a way that could wait. A lock of
// a path that no longer names the locked file (removed or replaced meanwhile) is not taken.
//
// Two holders of one path conflict also inside one process (the lock belongs to the open file, not to the
// process). Never waits; blocking only for the few file-system calls it makes, small.
class ProcessLockFile {
 public:
  enum class Result {
    taken,          // this object holds the lock
    heldElsewhere,  // another holder, in this or another process, has it
    failed,         // the file cannot be made or opened (failure() and errorString() tell why)
  };
  // Why the last tryLock() failed.
  enum class Failure {
    none,
    // Something other than a lock file this user can use has the file's name: a link, a FIFO, a device,
    // a folder, or another user's file this user may not open. Only its owner (or an administrator) can
    // remove it.
    unusable,
    other,  // the file cannot be made (the folder is missing or not writable, the disk is full, ...)
  };
  // Who may use the lock file once it is made.
  enum class Sharing {
    ownerOnly,  // beside a folder of one user
    everyUser,  // beside a folder that every user of the computer shares
  };

  explicit ProcessLockFile(QString path, Sharing sharing = Sharing::ownerOnly);
  ~ProcessLockFile();  // releases the lock
  ProcessLockFile(const ProcessLockFile&) = delete;
  ProcessLockFile& operator=(const ProcessLockFile&) = delete;

  // Takes the lock without waiting; a lock held already stays held (taken).
  Result tryLock();
  // Releases the lock; the file stays.
  void unlock();
  bool isLocked() const { return locked_; }
  const QString& path() const { return path_; }
  // Why the last tryLock() failed, in the system's words.
  const QString& errorString() const { return error_; }
  Failure failure() const { return failure_; }

 private:
  bool open();
  void close();

  bool fail(Failure failure, QString error);
#if !defined(_WIN32)
  // Keeps `fd` as the lock's file when it is a regular file; closes it otherwise.
  bool adopt(int fd);
#endif

  QString path_;
  Sharing sharing_;
  QString error_;
  Failure failure_ = Failure::none;
  bool locked_ = false;
#if defined(_WIN32)
  void* handle_ = nullptr;  // a HANDLE; null while closed
#else
  int fd_ = -1;
#endif
};
