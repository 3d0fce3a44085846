#pragma once

// Audio for tests: app PCM patterns, tones and hiss, WAV files built chunk by chunk (to shape odd or lying headers),
// speech made with espeak-ng, and the soxi check of a written file.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace test_support {

// `bytes` of 16-bit samples that never repeat within 64 KiB, so a misplaced block shows.
QByteArray pcmPattern(qint64 bytes, int seed = 0);

// App PCM of a 440 Hz sine of `amplitude` (0 to 1 of full scale).
QByteArray tonePcm(double seconds, double amplitude);
// App PCM of white noise whose RMS is `rmsDbfs`, the same for the same seed.
QByteArray hissPcm(double seconds, double rmsDbfs, unsigned seed = 1);

// One RIFF chunk: id, then the declared size (defaults to the body's size), then the body and a pad
// byte when the body's size is odd.
struct RiffChunk {
  QByteArray id;
  QByteArray body;
  std::optional<quint32> declaredSize;
};
RiffChunk fmtChunk(int audioFormat, int channels, int sampleRate, int bitsPerSample);
RiffChunk dataChunk(const QByteArray& samples, std::optional<quint32> declaredSize = std::nullopt);
QByteArray riffFile(const QList<RiffChunk>& chunks);
// A WAV of any format whose data chunk holds `samples`.
QByteArray wavBytes(const QByteArray& samples, int sampleRate = 16000, int channels = 1);

bool writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// App PCM of `text` spoken by espeak-ng (with `voice`, else its default one), resampled by sox; empty
// when either tool is missing or fails. The voice "en+m3" suits the small Whisper models best;
// `wordsPerMinute` sets the speed and `amplitude` the loudness (0: espeak-ng's own, 100; 50 is soft);
// `gainDb` below 0 makes sox attenuate it as well (with sox's own dither), as a speaker far from the
// microphone sounds.
QByteArray speechPcm(const QString& text, const QString& voice = {}, int wordsPerMinute = 0, int amplitude = 0,
                     double gainDb = 0);

// soxi's view of a file: sample count, rate and channels; nothing when soxi is not installed.
struct SoxiFacts {
  bool accepted = false;
  qint64 samples = 0;
  int sampleRate = 0;
  int channels = 0;
  QString output;
};
bool soxiInstalled();
SoxiFacts soxi(const QString& path);

}  // namespace test_support
