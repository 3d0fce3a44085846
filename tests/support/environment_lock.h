#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

// Held while a test uses something every test process of one test environment shares: the X server's
// keyboard focus ("active-window") or its clipboard ("clipboard"). Two tests that use it at once take it
// from each other (a focus request lost, "Cannot set X11 selection owner", another test's text read). The
// lock is the file `<name>.lock` in the environment's folder, one per environment; it is released when the
// object goes.
class EnvironmentLock {
 public:
  explicit EnvironmentLock(const QString& name) {
    const QString folder = qEnvironmentVariable("TALLOWIN_TEST_ENV_ROOT", QDir::tempPath());
    fd_ = ::open(QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock")).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~EnvironmentLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  }
  EnvironmentLock(const EnvironmentLock&) = delete;
  EnvironmentLock& operator=(const EnvironmentLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace test_support
