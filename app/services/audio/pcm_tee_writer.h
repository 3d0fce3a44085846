#pragma once

// The file side of a microphone capture: a WAV file of app PCM that every captured chunk is appended
// to, straight through to the file (nothing is buffered in memory). The header is written with size 0
// at `open`, rewritten with the sizes so far whenever another `headerRefreshBytes` of samples (one second
// by default) have been added, and written with the final size at `close`. A capture cut off before
// `close` (the process killed) thus leaves a header at most one second of samples behind the file, which
// every reader takes as a valid, slightly shorter recording.

#include "services/audio/wav_pcm.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

// A write to the capture file failed; `diskFull` when the system said the disk (or the user's quota on
// it) has no room left.
class CaptureWriteError : public AudioFileError {
 public:
  CaptureWriteError(const QString& path, const QString& reason, bool diskFull)
      : AudioFileError(QStringLiteral("write"), path, reason), diskFull_(diskFull) {}
  bool diskFull() const { return diskFull_; }

 private:
  bool diskFull_;
};

class PcmTeeWriter {
 public:
  // Makes the (unopened) file object for a path; a test hands in a file whose writes fail.
  using FileFactory = std::function<std::unique_ptr<QFile>(const QString& path)>;

  // `maxDataBytes` is the most the file takes; a capture longer than a WAV header can describe (about
  // 37 hours) stops growing the file there while the live PCM stream goes on.
  // `headerRefreshBytes` 0 leaves the sizes at 0 until `close`.
  // `makeFile` empty: a plain QFile.
  explicit PcmTeeWriter(QString path, qint64 maxDataBytes = WavPcm::maxDataBytes,
                        qint64 headerRefreshBytes = WavPcm::byteRate, FileFactory makeFile = {});
  ~PcmTeeWriter();
  PcmTeeWriter(const PcmTeeWriter&) = delete;
  PcmTeeWriter& operator=(const PcmTeeWriter&) = delete;

  // Creates the folder and the file (truncating an existing one) and writes the header for 0 bytes.
  void open();
  // Appends a chunk when the file is open, then rewrites the header's sizes when they are
  // `headerRefreshBytes` or more behind; throws CaptureWriteError when a write fails (the bytes of a
  // write cut short are not counted).
  void add(QByteArrayView chunk);
  // Forgets the file first (later `add` calls do nothing), then patches its header and closes it.
  void close();

  const QString& path() const { return path_; }
  qint64 writtenBytes() const { return written_; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  QString path_;
  qint64 limit_;
  std::unique_ptr<QFile> file_;
  qint64 refreshBytes_;
  FileFactory makeFile_;
  qint64 written_ = 0;
  qint64 headerBytes_ = 0;  // the sample bytes the header on disk counts
};
