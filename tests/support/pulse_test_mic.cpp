/*
 * Feeds PCM into the FIFO behind the shared pipe microphone while holding a file lock that keeps
 * other test processes out. feed writes on a thread of its own, and the lock is released after
 * that thread has been joined.
 */
#include "support/pulse_test_mic.h"

#include <QFile>
#include <QtGlobal>

#include <chrono>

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
  // Blocks until the holder lets go. Each open has its own lock, so a second PulseMicLock on the
  // same thread would wait forever.
  if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
}

PulseMicLock::~PulseMicLock() {
  waitFed();
  if (lockFd_ >= 0) {
    ::flock(lockFd_, LOCK_UN);
    ::close(lockFd_);
  }
}

void PulseMicLock::feed(QByteArray pcm, Pace pace) {
  // Assigning to a std::thread that is still joinable ends the program, so the previous feed is
  // joined first.
  waitFed();
  const QByteArray fifo = QFile::encodeName(qEnvironmentVariable("TALLOWIN_TEST_MIC_FIFO"));
  feeding_ = true;
  feeder_ = std::thread([this, fifo, pcm, pace] {
    // PulseAudio keeps the FIFO open for reading, so opening it for writing does not block.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      const auto start = std::chrono::steady_clock::now();
      qsizetype offset = 0;
      while (offset < pcm.size()) {
        // 3,200 bytes are 100 ms of 16 kHz mono 16-bit PCM.
        if (pace == Pace::realTime) std::this_thread::sleep_until(start + std::chrono::milliseconds(offset / 32));
        // A write may take less than asked, so offset advances by what was taken.
        const ssize_t n = ::write(fd, pcm.constData() + offset, std::min<qsizetype>(3200, pcm.size() - offset));
        if (n <= 0) break;
        offset += n;
      }
      ::close(fd);
    }
    feeding_ = false;
  });
}

void PulseMicLock::waitFed() {
  if (feeder_.joinable()) feeder_.join();
}

}  // namespace test_support
