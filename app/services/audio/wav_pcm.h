#pragma once

// The application's own audio format ("app PCM": 16-bit signed little-endian, mono, 16 kHz, 32,000
// bytes a second) and its WAV files with the canonical 44-byte header: building and patching the
// header, reading the facts of any WAV file, joining files with silent gaps, and cutting a long
// recording into 60-second pieces for transcription. Joining and splitting copy the samples inside the
// kernel where it can, else through one 256 KiB buffer, so memory use does not grow with the length of
// a recording.

#include "core/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QFileDevice;

// The facts read from a WAV file. `dataBytes` is already clamped to what the file holds.
struct WavInfo {
  qint64 sampleRate = 0;
  qint64 channels = 0;
  qint64 bitsPerSample = 0;
  qint64 audioFormat = 0;  // 1 = PCM
  qint64 dataOffset = 0;   // file offset of the first sample byte
  qint64 dataBytes = 0;

  // Always computed with the app byte rate, whatever the file's own format.
  qint64 durationMs() const;
  bool matchesAppPcm() const;

  friend bool operator==(const WavInfo&, const WavInfo&) = default;
};

// One piece of a recording prepared for transcription.
struct WavChunk {
  QString path;
  qint64 startMs = 0;  // offset of the piece in the whole recording
  qint64 durationMs = 0;

  friend bool operator==(const WavChunk&, const WavChunk&) = default;
};

// One element of a join: a file, or (without a path) a stretch of silence.
struct WavConcatEntry {
  std::optional<QString> path;
  qint64 gapMs = 0;

  static WavConcatEntry file(const QString& path) { return {path, 0}; }
  static WavConcatEntry gap(qint64 ms) { return {std::nullopt, ms}; }
};

// A join that cannot be done; nothing has been written when it is thrown.
class WavPcmError : public AppError {
 public:
  enum class Reason {
    incompatibleFormat,  // an input is not app PCM (or not a WAV file at all)
    outputIsInput,       // the output file is one of the inputs
    tooLarge,            // the result would not fit the header's 32-bit size fields
  };
  explicit WavPcmError(Reason reason);
  Reason reason() const { return reason_; }

 private:
  Reason reason_;
};

// A file that cannot be created, opened, read or written; carries the path and the system's reason.
class AudioFileError : public AppError {
 public:
  AudioFileError(const QString& action, const QString& path, const QString& reason);
};

// Creates a folder and its parents (one that exists is fine); throws AudioFileError when it cannot.
void makeAudioFolder(const QString& folder);

class WavPcm {
 public:
  static constexpr qint64 byteRate = 32000;
  static constexpr qint64 headerBytes = 44;
  // The largest sample count the header can describe: the RIFF size field holds dataBytes + 36.
  static constexpr qint64 maxDataBytes = 0xFFFFFFFFLL - 36;
  // The buffer for samples and silence: a copy through it of a 230 MB recording took 47 ms with 1 MiB,
  // 65-70 ms with 256 KiB and 75-80 ms with 64 KiB; 2 MiB gained nothing more.
  static constexpr qint64 blockBytes = 1024 * 1024;
  static constexpr qint64 sttPieceBytes = 60 * byteRate;  // 60 s
  static constexpr qint64 sttPieceMs = 60000;

  static qint64 bytesToMs(qint64 bytes) { return bytes * 1000 / byteRate; }

  // The canonical header for `dataBytes` sample bytes. Throws std::invalid_argument for a size the
  // 32-bit fields cannot hold (callers never write such a file).
  static QByteArray header(qint64 dataBytes);

  // Writes header and samples as one new file, replacing an existing one, flushed to disk.
  static QCoro::Task<void> writeFile(QString path, QByteArray pcm);

  // Overwrites the first 44 bytes of a file open for writing with the header for `dataBytes`.
  static void patchHeader(QFileDevice& file, qint64 dataBytes);

  // Reads the header region of a file (`bytes`, its first bytes) given the file's total length.
  static std::optional<WavInfo> parseInfo(QByteArrayView bytes, qint64 fileLength);

  // Nothing for a missing file or one of at most 43 bytes; read errors throw AudioFileError.
  static std::optional<WavInfo> inspectFileNow(const QString& path);
  static QCoro::Task<std::optional<WavInfo>> inspectFile(QString path);

  static QCoro::Task<bool> canConcat(QStringList paths);
  static QCoro::Task<void> concatFiles(QStringList paths, QString outPath);
  static QCoro::Task<void> concatEntries(QList<WavConcatEntry> entries, QString outPath);
  static QCoro::Task<QList<WavChunk>> splitForStt(QString path, QString outDir);

  // The blocking bodies of the operations above, run on a worker thread by the asynchronous ones.
  static bool canConcatNow(const QStringList& paths);
  static void concatEntriesNow(const QList<WavConcatEntry>& entries, const QString& outPath);
  static QList<WavChunk> splitForSttNow(const QString& path, const QString& outDir);
};
