#pragma once

// A capture file whose header cannot be written again once `broken` is set (a disk with an I/O error
// from then on, where the samples behind the header still go): every write before the end of the header
// then fails as the system fails it (EIO). The final header patch of a capture's stop then fails, and
// the samples stay in the file behind a header that counts what the last refresh counted.

#include "services/audio/wav_pcm.h"

#include <QFile>

#include <cerrno>
#include <memory>

namespace test_support {

class UnclosableFile final : public QFile {
 public:
  UnclosableFile(const QString& path, std::shared_ptr<const bool> broken) : QFile(path), broken_(std::move(broken)) {}

  // The factory form for PcmTeeWriter::FileFactory.
  static auto factory(std::shared_ptr<const bool> broken) {
    return [broken](const QString& path) -> std::unique_ptr<QFile> { return std::make_unique<UnclosableFile>(path, broken); };
  }

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (*broken_ && pos() < WavPcm::headerBytes) {
      errno = EIO;
      return -1;
    }
    return QFile::writeData(data, length);
  }

 private:
  std::shared_ptr<const bool> broken_;
};

}  // namespace test_support
