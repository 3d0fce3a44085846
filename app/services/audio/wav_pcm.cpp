#include "services/audio/wav_pcm.h"

#include "core/background_call.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

constexpr char kIncompatibleText[] = "WAV 格式不相容，無法合併";

const char* reasonText(WavPcmError::Reason reason) {
  switch (reason) {
    case WavPcmError::Reason::incompatibleFormat:
      return kIncompatibleText;
    case WavPcmError::Reason::outputIsInput:
      return "The output of a WAV join is also one of its inputs";
    case WavPcmError::Reason::tooLarge:
      return "The joined audio would be larger than a WAV file can describe (4 GB)";
  }
  return kIncompatibleText;
}

void putU32(char* at, quint32 value) { qToLittleEndian(value, at); }
void putU16(char* at, quint16 value) { qToLittleEndian(value, at); }
quint32 getU32(const char* at) { return qFromLittleEndian<quint32>(at); }
quint16 getU16(const char* at) { return qFromLittleEndian<quint16>(at); }

void writeAll(QFileDevice& file, const char* data, qint64 size) {
  const qint64 written = file.write(data, size);
  if (written != size) {
    throw AudioFileError(QStringLiteral("write"), file.fileName(), file.errorString());
  }
}

void openOrThrow(QFile& file, QIODevice::OpenMode mode, const QString& action) {
  if (!file.open(mode | QIODevice::Unbuffered)) {
    throw AudioFileError(action, file.fileName(), file.errorString());
  }
}

#ifdef __linux__
constexpr qint64 kKernelCopyBytes = 1 << 20;

// Copies inside the kernel without passing the samples through this process (nothing is held in our
// memory): a little faster than read and write through the buffer when source and target sit at the
// same place within their pages. 1 MiB per call keeps the number of calls low; the kernel moves the
// data through its own 64 KiB pipe. Returns nothing when the file system or the kernel cannot do it,
// before anything was copied, so the caller falls back to its buffer.
std::optional<qint64> copyInKernel(QFile& source, QFile& target, qint64 count) {
  loff_t from = source.pos();
  loff_t to = target.pos();
  qint64 copied = 0;
  while (copied < count) {
    const ssize_t n = ::copy_file_range(source.handle(), &from, target.handle(), &to,
                                        static_cast<size_t>(std::min<qint64>(kKernelCopyBytes, count - copied)), 0);
    if (n < 0) {
      if (copied == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                          errno == EBADF || errno == EPERM)) {
        return std::nullopt;
      }
      throw AudioFileError(QStringLiteral("copy to"), target.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (n == 0) break;
    copied += n;
  }
  // Both files keep their own positions in step with what was copied.
  if (!source.seek(from) || !target.seek(to)) {
    throw AudioFileError(QStringLiteral("seek in"), target.fileName(), target.errorString());
  }
  return copied;
}
#endif

// Copies up to `count` bytes from the current position of `source` to the current position of
// `target`, in blocks of at most the buffer's size; stops early when the source has nothing more. Returns the
// number of bytes copied.
qint64 copyBytes(QFile& source, QFile& target, qint64 count, QByteArray& buffer) {
#ifdef __linux__
  // The kernel copies a page cache page into a page only when both sit at the same place within
  // their pages; otherwise every target page takes two partial writes and the kernel copy ran at
  // about half the speed of the buffer (a piece joined after a 44-byte header, a split piece taken
  // from the middle of a recording).
  static const qint64 pageBytes = ::sysconf(_SC_PAGESIZE);
  if ((source.pos() - target.pos()) % pageBytes == 0) {
    if (const auto copied = copyInKernel(source, target, count)) return *copied;
  }
#endif
  qint64 copied = 0;
  while (copied < count) {
    const qint64 want = std::min<qint64>(buffer.size(), count - copied);
    const qint64 got = source.read(buffer.data(), want);
    if (got < 0) {
      throw AudioFileError(QStringLiteral("read"), source.fileName(), source.errorString());
    }
    if (got == 0) break;
    writeAll(target, buffer.constData(), got);
    copied += got;
  }
  return copied;
}

// The data bytes of `info` that form whole sample frames (all channels of one instant).
qint64 wholeSampleBytes(const WavInfo& info) {
  const qint64 frameBytes = info.channels * (info.bitsPerSample / 8);
  return frameBytes > 0 ? info.dataBytes - info.dataBytes % frameBytes : info.dataBytes;
}

// True when both paths name the same file (also through links); false when either does not exist.
bool sameFile(const QString& a, const QString& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                std::filesystem::path(b.toStdU16String()), error);
  return !error && same;
}

}  // namespace

qint64 WavInfo::durationMs() const { return dataBytes > 0 ? WavPcm::bytesToMs(dataBytes) : 0; }

bool WavInfo::matchesAppPcm() const {
  return audioFormat == 1 && bitsPerSample == 16 && channels == 1 && sampleRate == 16000;
}

WavPcmError::WavPcmError(Reason reason) : AppError(reasonText(reason)), reason_(reason) {}

AudioFileError::AudioFileError(const QString& action, const QString& path, const QString& reason)
    : AppError(QStringLiteral("Could not %1 %2: %3").arg(action, path, reason)) {}

void makeAudioFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) {
    throw AudioFileError(QStringLiteral("create folder"), folder, QStringLiteral("mkpath failed"));
  }
}

QByteArray WavPcm::header(qint64 dataBytes) {
  if (dataBytes < 0 || dataBytes > maxDataBytes) {
    throw std::invalid_argument("WAV data size out of range of the header");
  }
  QByteArray bytes(headerBytes, '\0');
  char* p = bytes.data();
  std::memcpy(p, "RIFF", 4);
  putU32(p + 4, static_cast<quint32>(dataBytes + 36));
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  putU32(p + 16, 16);
  putU16(p + 20, 1);      // PCM
  putU16(p + 22, 1);      // channels
  putU32(p + 24, 16000);  // sample rate
  putU32(p + 28, static_cast<quint32>(byteRate));
  putU16(p + 32, 2);   // block align
  putU16(p + 34, 16);  // bits per sample
  std::memcpy(p + 36, "data", 4);
  putU32(p + 40, static_cast<quint32>(dataBytes));
  return bytes;
}

QCoro::Task<void> WavPcm::writeFile(QString path, QByteArray pcm) {
  auto job = [path, pcm] {
    // QSaveFile writes beside the target and renames it into place after syncing to disk, so a reader
    // never sees a half-written window.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
      throw AudioFileError(QStringLiteral("create"), path, file.errorString());
    }
    const QByteArray head = header(pcm.size());
    writeAll(file, head.constData(), head.size());
    writeAll(file, pcm.constData(), pcm.size());
    if (!file.commit()) {
      throw AudioFileError(QStringLiteral("write"), path, file.errorString());
    }
  };
  co_await background::run(std::move(job));
}

void WavPcm::patchHeader(QFileDevice& file, qint64 dataBytes) {
  const QByteArray head = header(dataBytes);
  if (!file.seek(0)) {
    throw AudioFileError(QStringLiteral("seek in"), file.fileName(), file.errorString());
  }
  writeAll(file, head.constData(), head.size());
}

std::optional<WavInfo> WavPcm::parseInfo(QByteArrayView bytes, qint64 fileLength) {
  const qint64 size = bytes.size();
  const char* data = bytes.data();
  if (size < headerBytes || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::optional<qint64> audioFormat, channels, sampleRate, bitsPerSample;
  std::optional<qint64> dataOffset;
  qint64 declared = 0;
  qint64 position = 12;
  while (position + 8 <= size) {
    const char* chunk = data + position;
    const qint64 chunkSize = getU32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && position + 24 <= size) {
      audioFormat = getU16(chunk + 8);
      channels = getU16(chunk + 10);
      sampleRate = getU32(chunk + 12);
      bitsPerSample = getU16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      dataOffset = position + 8;
      declared = chunkSize;
      break;
    }
    position += 8 + chunkSize + (chunkSize & 1);  // odd chunks carry a pad byte
  }
  if (!audioFormat || !channels || !sampleRate || !bitsPerSample || !dataOffset) {
    return std::nullopt;
  }
  const qint64 remaining = fileLength - *dataOffset;
  if (remaining < 0) return std::nullopt;
  WavInfo info;
  info.audioFormat = *audioFormat;
  info.channels = *channels;
  info.sampleRate = *sampleRate;
  info.bitsPerSample = *bitsPerSample;
  info.dataOffset = *dataOffset;
  // A header never patched (size 0) still yields every byte after it; a header that claims more than
  // the file holds is cut to the file.
  info.dataBytes = declared == 0 ? remaining : std::min(declared, remaining);
  return info;
}

std::optional<WavInfo> WavPcm::inspectFileNow(const QString& path) {
  const QFileInfo fileInfo(path);
  if (!fileInfo.isFile()) return std::nullopt;
  if (fileInfo.size() <= headerBytes - 1) return std::nullopt;
  QFile file(path);
  openOrThrow(file, QIODevice::ReadOnly, QStringLiteral("open"));
  const qint64 length = file.size();
  if (length <= headerBytes - 1) return std::nullopt;
  const qint64 want = std::min<qint64>(length, 256);
  QByteArray head(want, '\0');
  qint64 got = 0;
  while (got < want) {
    const qint64 n = file.read(head.data() + got, want - got);
    if (n < 0) throw AudioFileError(QStringLiteral("read"), path, file.errorString());
    if (n == 0) break;
    got += n;
  }
  head.truncate(got);
  return parseInfo(head, length);
}

QCoro::Task<std::optional<WavInfo>> WavPcm::inspectFile(QString path) {
  // Reads at most 256 bytes: cheap enough to do in place.
  co_return inspectFileNow(path);
}

bool WavPcm::canConcatNow(const QStringList& paths) {
  if (paths.size() < 2) return false;
  for (const QString& path : paths) {
    const auto info = inspectFileNow(path);
    if (!info || !info->matchesAppPcm()) return false;
  }
  return true;
}

QCoro::Task<bool> WavPcm::canConcat(QStringList paths) {
  auto job = [paths] { return canConcatNow(paths); };
  co_return co_await background::run(std::move(job));
}

QCoro::Task<void> WavPcm::concatFiles(QStringList paths, QString outPath) {
  auto job = [paths, outPath] {
    if (!canConcatNow(paths)) throw WavPcmError(WavPcmError::Reason::incompatibleFormat);
    QList<WavConcatEntry> entries;
    entries.reserve(paths.size());
    for (const QString& path : paths) entries.append(WavConcatEntry::file(path));
    concatEntriesNow(entries, outPath);
  };
  co_await background::run(std::move(job));
}

QCoro::Task<void> WavPcm::concatEntries(QList<WavConcatEntry> entries, QString outPath) {
  auto job = [entries, outPath] { concatEntriesNow(entries, outPath); };
  co_await background::run(std::move(job));
}

void WavPcm::concatEntriesNow(const QList<WavConcatEntry>& entries, const QString& outPath) {
  // Everything that can refuse the join is checked before the output is touched: the output may be
  // an existing file, and truncating it first would destroy it for nothing (or, when it is one of
  // the inputs, destroy that input).
  qint64 planned = 0;
  for (const WavConcatEntry& entry : entries) {
    if (entry.path) {
      const auto info = inspectFileNow(*entry.path);
      if (!info || !info->matchesAppPcm()) throw WavPcmError(WavPcmError::Reason::incompatibleFormat);
      planned += wholeSampleBytes(*info);
    } else if (entry.gapMs > 0) {
      if (entry.gapMs > maxDataBytes / (byteRate / 1000)) throw WavPcmError(WavPcmError::Reason::tooLarge);
      planned += entry.gapMs * (byteRate / 1000);
    }
    if (planned > maxDataBytes) throw WavPcmError(WavPcmError::Reason::tooLarge);
  }
  for (const WavConcatEntry& entry : entries) {
    if (entry.path && sameFile(*entry.path, outPath)) throw WavPcmError(WavPcmError::Reason::outputIsInput);
  }

  makeAudioFolder(QFileInfo(outPath).absolutePath());
  QFile out(outPath);
  openOrThrow(out, QIODevice::WriteOnly | QIODevice::Truncate, QStringLiteral("create"));
  const QByteArray emptyHeader = header(0);
  writeAll(out, emptyHeader.constData(), emptyHeader.size());

  QByteArray buffer(blockBytes, '\0');
  QByteArray silence;
  qint64 appended = 0;
  for (const WavConcatEntry& entry : entries) {
    if (!entry.path) {
      if (entry.gapMs <= 0) continue;
      if (silence.isEmpty()) silence = QByteArray(blockBytes, '\0');
      qint64 left = entry.gapMs * (byteRate / 1000);
      while (left > 0) {
        const qint64 piece = std::min<qint64>(left, silence.size());
        writeAll(out, silence.constData(), piece);
        left -= piece;
        appended += piece;
      }
      continue;
    }
    const auto info = inspectFileNow(*entry.path);
    if (!info || !info->matchesAppPcm()) throw WavPcmError(WavPcmError::Reason::incompatibleFormat);
    // A capture cut off mid-sample leaves an odd byte at its end; copying it would shift every later
    // input by one byte, so only whole samples are taken.
    const qint64 sourceBytes = wholeSampleBytes(*info);
    // An input that grew since the check must not push the result past what the header can hold.
    if (appended + sourceBytes > maxDataBytes) throw WavPcmError(WavPcmError::Reason::tooLarge);
    QFile input(*entry.path);
    openOrThrow(input, QIODevice::ReadOnly, QStringLiteral("open"));
    if (!input.seek(info->dataOffset)) {
      throw AudioFileError(QStringLiteral("seek in"), input.fileName(), input.errorString());
    }
    appended += copyBytes(input, out, sourceBytes, buffer);
  }
  patchHeader(out, appended);
}

QCoro::Task<QList<WavChunk>> WavPcm::splitForStt(QString path, QString outDir) {
  auto job = [path, outDir] { return splitForSttNow(path, outDir); };
  co_return co_await background::run(std::move(job));
}

QList<WavChunk> WavPcm::splitForSttNow(const QString& path, const QString& outDir) {
  const auto info = inspectFileNow(path);
  if (!info || !info->matchesAppPcm() || info->dataBytes <= 0 || info->durationMs() <= sttPieceMs) {
    return {WavChunk{path, 0, info ? info->durationMs() : 0}};
  }
  makeAudioFolder(outDir);
  QFile source(path);
  openOrThrow(source, QIODevice::ReadOnly, QStringLiteral("open"));
  QByteArray buffer(blockBytes, '\0');
  QList<WavChunk> chunks;
  for (qint64 index = 0;; ++index) {
    const qint64 offset = index * sttPieceBytes;
    const qint64 piece = std::min(sttPieceBytes, info->dataBytes - offset);
    const QString piecePath =
        outDir + QStringLiteral("/stt_") + QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')) + QStringLiteral(".wav");
    QFile out(piecePath);
    openOrThrow(out, QIODevice::WriteOnly | QIODevice::Truncate, QStringLiteral("create"));
    const QByteArray head = header(piece);
    writeAll(out, head.constData(), head.size());
    if (!source.seek(info->dataOffset + offset)) {
      throw AudioFileError(QStringLiteral("seek in"), path, source.errorString());
    }
    const qint64 copied = copyBytes(source, out, piece, buffer);
    out.close();
    if (copied == 0) break;
    chunks.append(WavChunk{piecePath, bytesToMs(offset), bytesToMs(copied)});
    if (offset + piece >= info->dataBytes) break;
  }
  return chunks;
}
