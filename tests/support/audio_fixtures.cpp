/*
 * Builds deterministic sample data and WAV bytes in memory, and calls command-line tools for
 * speech and for reading a file's facts. The tone, hiss and speech come out as headerless 16 kHz
 * mono signed 16-bit little-endian samples, which wavBytes() can wrap with its default arguments.
 * RIFF files are joined from separately made chunks, so a test can give one a false size while the
 * rest stays consistent. The speech path passes its audio between two processes through a
 * temporary directory and reports failure as an empty array.
 */
#include "support/audio_fixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

namespace test_support {

// `amplitude` must stay within 0 to 1, since nothing clamps before the cast to qint16. A fraction
// of a sample is cut off: 0.5 s gives 8000 samples, 16000 bytes.
QByteArray tonePcm(double seconds, double amplitude) {
  QByteArray out;
  const int count = static_cast<int>(seconds * 16000);
  out.reserve(2 * count);
  for (int i = 0; i < count; ++i) {
    char bytes[2];
    qToLittleEndian<qint16>(static_cast<qint16>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 16000.0))), bytes);
    out.append(bytes, 2);
  }
  return out;
}

QByteArray hissPcm(double seconds, double rmsDbfs, unsigned seed) {
  std::mt19937 random(seed);
  // With a mean of 0 the standard deviation is the RMS, so -20 dBFS gives 32768 * 0.1 = 3276.8.
  std::normal_distribution<double> noise(0.0, 32768.0 * std::pow(10.0, rmsDbfs / 20.0));
  QByteArray out;
  const int count = static_cast<int>(seconds * 16000);
  out.reserve(2 * count);
  for (int i = 0; i < count; ++i) {
    char bytes[2];
    // The normal distribution has no bounds, so loud noise needs the clamp to keep rare peaks from
    // wrapping to the opposite sign.
    qToLittleEndian<qint16>(static_cast<qint16>(std::clamp(std::lround(noise(random)), -32768L, 32767L)), bytes);
    out.append(bytes, 2);
  }
  return out;
}

QByteArray pcmPattern(qint64 bytes, int seed) {
  QByteArray out(bytes, '\0');
  for (qint64 i = 0; i < bytes; ++i) {
    // Little-endian 16-bit values counting up from `seed`, wrapping every 32,768 samples.
    const quint16 sample = static_cast<quint16>((i / 2 + seed) % 32768 + 1);
    // Even offsets take the low byte and odd ones the high byte. With seed 0, bytes 0 and 1 hold
    // sample 1 as 01 00, and bytes 510 and 511 hold sample 256 as 00 01.
    out[i] = static_cast<char>(i % 2 == 0 ? sample & 0xFF : sample >> 8);
  }
  return out;
}

RiffChunk fmtChunk(int audioFormat, int channels, int sampleRate, int bitsPerSample) {
  QByteArray body(16, '\0');
  char* p = body.data();
  qToLittleEndian<quint16>(audioFormat, p);
  qToLittleEndian<quint16>(channels, p + 2);
  qToLittleEndian<quint32>(sampleRate, p + 4);
  // Bytes per second, then bytes per frame: 16000 Hz mono at 16 bits gives 32000 and 2.
  qToLittleEndian<quint32>(sampleRate * channels * bitsPerSample / 8, p + 8);
  qToLittleEndian<quint16>(channels * bitsPerSample / 8, p + 12);
  qToLittleEndian<quint16>(bitsPerSample, p + 14);
  return {"fmt ", body, std::nullopt};
}

RiffChunk dataChunk(const QByteArray& samples, std::optional<quint32> declaredSize) {
  return {"data", samples, declaredSize};
}

QByteArray riffFile(const QList<RiffChunk>& chunks) {
  QByteArray body = "WAVE";
  for (const RiffChunk& chunk : chunks) {
    char size[4];
    // A declared size replaces only this field; the body is still written whole.
    qToLittleEndian<quint32>(chunk.declaredSize.value_or(static_cast<quint32>(chunk.body.size())), size);
    body += chunk.id + QByteArray(size, 4) + chunk.body;
    // The pad byte is not counted in the chunk's size. A data chunk gets none, so odd samples end
    // on their own last byte.
    if (chunk.body.size() % 2 != 0 && chunk.id != "data") body += '\0';
  }
  char riffSize[4];
  // Counts the bytes really present after this field, whatever the chunks declare: 32000 bytes of
  // samples in wavBytes() give 4 + 24 + 8 + 32000 = 32036.
  qToLittleEndian<quint32>(static_cast<quint32>(body.size()), riffSize);
  return "RIFF" + QByteArray(riffSize, 4) + body;
}

QByteArray wavBytes(const QByteArray& samples, int sampleRate, int channels) {
  return riffFile({fmtChunk(1, channels, sampleRate, 16), dataChunk(samples)});
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened and an empty one both give an empty array.
QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray speechPcm(const QString& text, const QString& voice, int wordsPerMinute, int amplitude, double gainDb) {
  if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) {
    return {};
  }
  // Must live until readBytes() has loaded the result, as its destructor deletes both files.
  QTemporaryDir dir;
  const QString spoken = dir.filePath(QStringLiteral("spoken.wav"));
  const QString raw = dir.filePath(QStringLiteral("speech.raw"));
  QStringList espeak{QStringLiteral("-w"), spoken};
  if (!voice.isEmpty()) espeak << QStringLiteral("-v") << voice;
  if (wordsPerMinute > 0) espeak << QStringLiteral("-s") << QString::number(wordsPerMinute);
  if (amplitude > 0) espeak << QStringLiteral("-a") << QString::number(amplitude);
  if (QProcess::execute(QStringLiteral("espeak-ng"), espeak << text) != 0) return {};
  // Raw output has no header, so rate, channels and sample format are spelled out ahead of the
  // output path they apply to.
  QStringList sox{spoken,          QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),  QStringLiteral("-e"),
                  QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw};
  // sox takes effects after the output file, so this has to be appended last.
  if (gainDb != 0) sox << QStringLiteral("vol") << QStringLiteral("%1dB").arg(gainDb);
  if (QProcess::execute(QStringLiteral("sox"), sox) != 0) return {};
  return readBytes(raw);
}

bool soxiInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("soxi")).isEmpty(); }

SoxiFacts soxi(const QString& path) {
  SoxiFacts facts;
  auto run = [&](const QString& option, QString* out) {
    QProcess process;
    process.start(QStringLiteral("soxi"), {option, path});
    // Also false when soxi can't start or takes over 10 seconds.
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
      facts.output += QString::fromUtf8(process.readAllStandardError());
      return false;
    }
    *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
  };
  QString samples, rate, channels;
  // Stops at the first failed query; strings left empty then convert to 0 below.
  facts.accepted = run(QStringLiteral("-s"), &samples) && run(QStringLiteral("-r"), &rate) &&
                   run(QStringLiteral("-c"), &channels);
  facts.samples = samples.toLongLong();
  facts.sampleRate = rate.toInt();
  facts.channels = channels.toInt();
  return facts;
}

}  // namespace test_support
