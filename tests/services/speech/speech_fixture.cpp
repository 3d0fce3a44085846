/*
 * Builds speech recordings with known timing by running espeak-ng and resampling its output to 16
 * kHz mono 16-bit PCM. The sentences are joined with fixed stretches of silence, and the start of
 * each voice is computed from the lengths of the parts and a loudness scan. All lengths and
 * positions rest on kBytesPerMs, 16 samples of 2 bytes, so PCM at another rate must not be mixed
 * in. A failing synthesiser marks the test as failed and gives empty audio, so callers still get a
 * result.
 */
#include "services/speech/speech_fixture.h"

#include "services/audio/wav_pcm.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace speech_fixture {

namespace {

// The samples and rate of a 16-bit mono WAV as espeak-ng writes it to stdout (its size fields are
// placeholders, which the WAV reader cuts to the end of the data).
bool readWav(const QByteArray& wav, std::vector<qint16>& samples, int& rate) {
  const std::optional<WavInfo> info = WavPcm::parseInfo(wav, wav.size());
  // speak divides by the rate, so zero must not get through.
  if (!info || info->sampleRate <= 0) return false;
  rate = static_cast<int>(info->sampleRate);
  const qsizetype count = info->dataBytes / 2;
  samples.resize(static_cast<size_t>(count));
  for (qsizetype i = 0; i < count; ++i) {
    samples[static_cast<size_t>(i)] = qFromLittleEndian<qint16>(wav.constData() + info->dataOffset + 2 * i);
  }
  return true;
}

}  // namespace

QByteArray speak(const QString& sentence, const QString& voice) {
  QProcess espeak;
  // The sentence is an argument of its own and passes through no shell, so apostrophes as in
  // "o'clock" need no escaping.
  espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-s"),
                                             QStringLiteral("160"), QStringLiteral("--stdout"), sentence});
  // waitForFinished is also false when the program could not be started or took over 20 seconds.
  if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0) {
    ADD_FAILURE() << "espeak-ng could not be run: " << espeak.errorString().toStdString();
    return {};
  }
  std::vector<qint16> source;
  int rate = 0;
  if (!readWav(espeak.readAllStandardOutput(), source, rate) || source.empty()) {
    ADD_FAILURE() << "espeak-ng wrote no WAV audio";
    return {};
  }
  // Linear resampling to 16 kHz is plenty for voice-activity detection.
  const qsizetype count = static_cast<qsizetype>(static_cast<double>(source.size()) * 16000.0 / rate);
  // The loop below writes every sample, so the buffer need not be cleared first.
  QByteArray pcm(count * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < count; ++i) {
    // Position of output sample i in the source: at a rate of 22,050, sample 2 falls at 2.756, a
    // mix of 24 % of source sample 2 and 76 % of sample 3.
    const double at = static_cast<double>(i) * rate / 16000.0;
    const size_t left = static_cast<size_t>(at);
    // The last position may have no right neighbour, so it uses the last sample twice.
    const size_t right = std::min(left + 1, source.size() - 1);
    const double fraction = at - static_cast<double>(left);
    const double value = source[left] * (1.0 - fraction) + source[right] * fraction;
    qToLittleEndian<qint16>(static_cast<qint16>(std::lround(value)), pcm.data() + 2 * i);
  }
  return pcm;
}

QByteArray silence(int ms) { return QByteArray(ms * kBytesPerMs, '\0'); }

// Returns whole milliseconds, rounded down: a loud sample at byte 100 gives 3. If nothing exceeds
// the threshold, the result is the full length.
qint64 firstVoicedMs(const QByteArray& pcm) {
  for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
    if (std::abs(qFromLittleEndian<qint16>(pcm.constData() + i)) > 1000) return i / kBytesPerMs;
  }
  return pcm.size() / kBytesPerMs;
}

TwoSentences twoSentences() {
  return twoSentences(QStringLiteral("The lecture begins with a short review of last week"),
                      QStringLiteral("Then we turn to the main theorem of the course"), QStringLiteral("en-us"));
}

TwoSentences lectureAtNine() {
  return twoSentences(QStringLiteral("Good morning everyone, the lecture starts at nine o'clock today."),
                      QStringLiteral("We will meet again tomorrow morning at nine o'clock."), QStringLiteral("en+m3"));
}

TwoSentences twoSentences(const QString& first, const QString& second, const QString& voice) {
  TwoSentences fixture;
  fixture.firstText = first;
  fixture.secondText = second;
  fixture.first = speak(first, voice);
  fixture.second = speak(second, voice);
  fixture.pcm = silence(500) + fixture.first + silence(2000) + fixture.second + silence(1000);
  fixture.firstSpeechMs = 500 + firstVoicedMs(fixture.first);
  // With a first sentence of 3,000 ms and a voice starting 40 ms into the second, this gives 500 +
  // 3,000 + 2,000 + 40 = 5,540. The silences must match those joined into `pcm` above.
  fixture.secondSpeechMs = 500 + fixture.first.size() / kBytesPerMs + 2000 + firstVoicedMs(fixture.second);
  return fixture;
}

QByteArray identityOnnx() {
  static const char bytes[] =
      "\x08\x07\x12\x03\x68\x61\x6e\x3a\x3e\x0a\x10\x0a\x01\x78\x12\x01\x79\x22\x08\x49\x64\x65\x6e\x74\x69\x74"
      "\x79\x12\x08\x69\x64\x65\x6e\x74\x69\x74\x79\x5a\x0f\x0a\x01\x78\x12\x0a\x0a\x08\x08\x01\x12\x04\x0a\x02"
      "\x08\x01\x62\x0f\x0a\x01\x79\x12\x0a\x0a\x08\x08\x01\x12\x04\x0a\x02\x08\x01\x42\x02\x10\x0d";
  // The length is given explicitly, less the literal's closing NUL, and the bytes are copied into
  // the result.
  return QByteArray(bytes, sizeof(bytes) - 1);
}

}  // namespace speech_fixture
