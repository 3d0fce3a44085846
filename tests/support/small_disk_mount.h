#pragma once

// A small disk on a folder for the life of the object: a tmpfs of `bytes` is mounted there, and `fill`
// then takes up all the room it has left with a file of its own, as a disk that fills up does: from then
// on every write that needs a new block fails with ENOSPC, for the audio file as for the database and its
// journal, whoever the process runs as. `makeRoom` removes that file again. Mounting needs the right to
// mount; without it `mounted()` is false and the test skips.

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace test_support {

class SmallDiskMount {
 public:
  SmallDiskMount(QString folder, qint64 bytes) : folder_(std::move(folder)) {
    if (!QDir().mkpath(folder_)) return;
    const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(bytes) + QByteArrayLiteral(",mode=0755");
    mounted_ = ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, options.constData()) == 0;
  }
  ~SmallDiskMount() {
    if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  }
  SmallDiskMount(const SmallDiskMount&) = delete;
  SmallDiskMount& operator=(const SmallDiskMount&) = delete;

  bool mounted() const { return mounted_; }

  // Writes a file until the disk refuses a byte more; true when it ended full (ENOSPC).
  bool fill() {
    const QByteArray path = QFile::encodeName(fillerPath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    int error = 0;
    for (;;) {
      const ssize_t written = ::write(fd, block.data(), block.size());
      if (written < 0) {
        error = errno;
        break;
      }
    }
    ::close(fd);
    return error == ENOSPC;
  }

  bool makeRoom() { return QFile::remove(fillerPath()); }

 private:
  QString fillerPath() const { return QDir(folder_).filePath(QStringLiteral(".filler")); }

  QString folder_;
  bool mounted_ = false;
};

}  // namespace test_support
