#pragma once

// A capture file whose descriptor fails once `broken` is set, as a disk that fails or a USB stick that is
// pulled leaves it: before the next write the file's descriptor is turned into one that cannot be written
// (the null device opened for reading, put in its place), so that this write and every later one through
// it (the samples, the final header patch) fail as the system fails them (EBADF). The samples written
// before stay in the file, behind a header that counts what its last refresh counted; the file itself can
// still be opened again by its path.

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace test_support {

class FailedDescriptorFile final : public QFile {
 public:
  FailedDescriptorFile(const QString& path, std::shared_ptr<const bool> broken)
      : QFile(path), broken_(std::move(broken)) {}

  // The factory form for PcmTeeWriter::FileFactory.
  static auto factory(std::shared_ptr<const bool> broken) {
    return [broken](const QString& path) -> std::unique_ptr<QFile> {
      return std::make_unique<FailedDescriptorFile>(path, broken);
    };
  }

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (*broken_ && !failed_) {
      failed_ = true;
      const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (readOnly >= 0) {
        ::dup2(readOnly, handle());
        ::close(readOnly);
      }
    }
    return QFile::writeData(data, length);
  }

 private:
  std::shared_ptr<const bool> broken_;
  bool failed_ = false;
};

}  // namespace test_support
