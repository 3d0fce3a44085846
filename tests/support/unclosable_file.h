#pragma once

// A capture file whose header can be written when it is made but never again: every later write before
// the end of the header fails as the system fails it (EIO by default), while the samples behind it are
// written. The final header patch of a capture's stop then fails, as on a disk with an I/O error at End;
// the samples stay in the file with a header that counts none (or what a refresh counted).

#include "services/audio/wav_pcm.h"

#include <QFile>

#include <cerrno>
#include <functional>
#include <memory>

namespace test_support {

class UnclosableFile final : public QFile {
 public:
  explicit UnclosableFile(const QString& path, int failure = EIO) : QFile(path), failure_(failure) {}

  // The factory form for PcmTeeWriter::FileFactory; `unclosable` says for each new file whether it is one
  // of these (a plain file otherwise).
  static auto factory(std::function<bool()> unclosable = [] { return true; }) {
    return [unclosable](const QString& path) -> std::unique_ptr<QFile> {
      if (unclosable()) return std::make_unique<UnclosableFile>(path);
      return std::make_unique<QFile>(path);
    };
  }

 protected:
  qint64 writeData(const char* data, qint64 length) override {
    if (headerWritten_ && pos() < WavPcm::headerBytes) {
      errno = failure_;
      return -1;
    }
    const qint64 written = QFile::writeData(data, length);
    if (pos() >= WavPcm::headerBytes) headerWritten_ = true;
    return written;
  }

 private:
  int failure_;
  bool headerWritten_ = false;
};

}  // namespace test_support
