#pragma once

// A capture file on a disk with room for only `capacity` bytes: a write that would grow the file beyond
// them writes what fits and the rest fails as the system fails it (errno ENOSPC for a full disk by
// default), while rewriting bytes the file already holds (a header) still works, as on a real disk.

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace test_support {

class FullDiskFile final : public QFile {
 public:
  FullDiskFile(const QString& path, qint64 capacity, int failure = ENOSPC)
      : QFile(path), capacity_(capacity), failure_(failure) {}

  // The factory form for PcmTeeWriter::FileFactory.
  static auto factory(qint64 capacity, int failure = ENOSPC) {
    return [capacity, failure](const QString& path) -> std::unique_ptr<QFile> {
      return std::make_unique<FullDiskFile>(path, capacity, failure);
    };
  }

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    const qint64 room = std::max<qint64>(0, capacity_ - pos());
    if (room == 0 && length > 0) {
      errno = failure_;
      return -1;
    }
    const qint64 fits = std::min(room, length);
    const qint64 written = QFile::writeData(data, fits);
    // What did not fit fails in the system's next write, as a short write of a real file does.
    if (written == fits && fits < length) errno = failure_;
    return written;
  }

 private:
  qint64 capacity_;
  int failure_;
};

}  // namespace test_support
