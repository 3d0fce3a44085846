#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

// Held by a test while it writes or reads the X server's clipboard. Every test process of one test
// environment shares that server and so one clipboard: two tests that copy at once take the selection
// from each other ("Cannot set X11 selection owner") or read the other's text. The lock is a file in the
// environment's runtime folder, so it is one per environment.
class SystemClipboardLock {
 public:
  SystemClipboardLock() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    const QByteArray path = QFile::encodeName(QDir(runtime).filePath(QStringLiteral("tallowin-test-clipboard.lock")));
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~SystemClipboardLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  SystemClipboardLock(const SystemClipboardLock&) = delete;
  SystemClipboardLock& operator=(const SystemClipboardLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace test_support
