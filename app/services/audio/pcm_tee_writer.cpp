#include "services/audio/pcm_tee_writer.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

PcmTeeWriter::PcmTeeWriter(QString path, qint64 maxDataBytes, qint64 headerRefreshBytes, FileFactory makeFile)
    // Whole 16-bit frames only, so a file cut at the limit never ends in half a sample.
    : path_(std::move(path)),
      limit_(std::clamp<qint64>(maxDataBytes, 0, WavPcm::maxDataBytes) & ~qint64{1}),
      refreshBytes_(std::max<qint64>(headerRefreshBytes, 0)),
      makeFile_(std::move(makeFile)) {}

PcmTeeWriter::~PcmTeeWriter() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; the file keeps whatever header it had.
  }
}

void PcmTeeWriter::open() {
  makeAudioFolder(QFileInfo(path_).absolutePath());
  std::unique_ptr<QFile> file = makeFile_ ? makeFile_(path_) : std::make_unique<QFile>(path_);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    throw AudioFileError(QStringLiteral("create"), path_, file->errorString());
  }
  const QByteArray head = WavPcm::header(0);
  if (file->write(head) != head.size()) {
    throw AudioFileError(QStringLiteral("write"), path_, file->errorString());
  }
  written_ = 0;
  headerBytes_ = 0;
  file_ = std::move(file);
}

void PcmTeeWriter::add(QByteArrayView chunk) {
  if (!file_ || chunk.isEmpty()) return;
  const qint64 count = std::min<qint64>(chunk.size(), limit_ - written_);
  if (count <= 0) return;
  // Write at the counted end: after a short write the next chunk overwrites the partial bytes, so the
  // header's count and the samples behind it stay in step.
  const qint64 at = WavPcm::headerBytes + written_;
  if (file_->pos() != at && !file_->seek(at)) {
    throw AudioFileError(QStringLiteral("seek in"), path_, file_->errorString());
  }
  errno = 0;
  const qint64 n = file_->write(chunk.data(), count);
  if (n != count) {
    // A write cut short returns what fit without an error of its own; the system's reason for the rest
    // is left in errno by the attempt that failed.
    const int reason = errno;
    const bool full = file_->error() == QFileDevice::ResourceError || reason == ENOSPC || reason == EDQUOT;
    const QString text = file_->error() != QFileDevice::NoError || reason == 0 ? file_->errorString()
                                                                              : qt_error_string(reason);
    throw CaptureWriteError(path_, text, full);
  }
  written_ += count;
  // The samples are on disk before the header counts them, so a header never claims bytes that a kill
  // could have left unwritten.
  if (refreshBytes_ > 0 && written_ - headerBytes_ >= refreshBytes_) {
    WavPcm::patchHeader(*file_, written_);
    headerBytes_ = written_;
  }
}

void PcmTeeWriter::close() {
  std::unique_ptr<QFile> file = std::move(file_);
  if (!file) return;
  WavPcm::patchHeader(*file, written_);
  file->close();
}
