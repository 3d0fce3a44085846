#pragma once

// The file side of a microphone capture: a WAV file of app PCM that every captured chunk is appended
// to, straight through to the file (nothing is buffered in memory). The header is written twice: with
// size 0 at `open` and with the final size at `close`; a capture cut off before `close` leaves size 0,
// which readers take as "all bytes after the header".

#include "services/audio/wav_pcm.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

class PcmTeeWriter {
 public:
  // `maxDataBytes` is the most the file takes; a capture longer than a WAV header can describe (about
  // 37 hours) stops growing the file there while the live PCM stream goes on.
  explicit PcmTeeWriter(QString path, qint64 maxDataBytes = WavPcm::maxDataBytes);
  ~PcmTeeWriter();
  PcmTeeWriter(const PcmTeeWriter&) = delete;
  PcmTeeWriter& operator=(const PcmTeeWriter&) = delete;

  // Creates the folder and the file (truncating an existing one) and writes the header for 0 bytes.
  void open();
  // Appends a chunk when the file is open; throws AudioFileError when the write fails.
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
  qint64 written_ = 0;
};
