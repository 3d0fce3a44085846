#include "support/pulse_test_mic.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

bool testPulseAvailable() {
  return qEnvironmentVariable("TALLOWIN_TEST_PULSE") == QLatin1String("1") &&
         !qEnvironmentVariableIsEmpty("TALLOWIN_TEST_MIC_FIFO");
}

PulseMicLock::PulseMicLock() {
  const QByteArray lockPath = QFile::encodeName(qEnvironmentVariable("TALLOWIN_TEST_MIC_FIFO") + ".lock");
  lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
}

PulseMicLock::~PulseMicLock() {
  waitFed();
  if (lockFd_ >= 0) {
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
  }
}

void PulseMicLock::feed(QByteArray pcm) {
  waitFed();
  const QByteArray fifo = QFile::encodeName(qEnvironmentVariable("TALLOWIN_TEST_MIC_FIFO"));
  feeder_ = std::thread([fifo, pcm] {
    // PulseAudio keeps the FIFO open for reading, so opening it for writing does not block.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    qsizetype offset = 0;
    while (offset < pcm.size()) {
      const ssize_t n = ::write(fd, pcm.constData() + offset, std::min<qsizetype>(3200, pcm.size() - offset));
      if (n <= 0) break;
      offset += n;
    }
    ::close(fd);
  });
}

void PulseMicLock::waitFed() {
  if (feeder_.joinable()) feeder_.join();
}

}  // namespace test_support
