#pragma once

// Speech made with espeak-ng for the recogniser tests: 16 kHz mono 16-bit PCM.

#include <QByteArray>
#include <QString>

namespace speech_fixture {

inline constexpr int kBytesPerMs = 32;

// The sentence spoken by espeak-ng (American English unless `voice` names another), resampled to 16 kHz.
// Fails the test (empty result) when espeak-ng cannot be run.
QByteArray speak(const QString& sentence, const QString& voice = QStringLiteral("en-us"));

// `ms` milliseconds of digital silence.
QByteArray silence(int ms);

// Milliseconds from the start of `pcm` to its first sample louder than about -30 dBFS.
qint64 firstVoicedMs(const QByteArray& pcm);

// 500 ms of silence, a sentence, 2 s of silence, a second sentence and 1 s of silence, with the
// positions where each sentence's voice begins.
struct TwoSentences {
  QByteArray first;   // the first sentence alone
  QByteArray second;  // the second sentence alone
  QByteArray pcm;     // the whole recording
  QString firstText;  // what was spoken
  QString secondText;
  qint64 firstSpeechMs = 0;
  qint64 secondSpeechMs = 0;
};
TwoSentences twoSentences();
// The same layout with other sentences and another voice.
TwoSentences twoSentences(const QString& first, const QString& second, const QString& voice);

// For real recognition models: "Good morning everyone, the lecture starts at nine o'clock today." and
// "We will meet again tomorrow morning at nine o'clock." in espeak-ng's "en+m3" voice, which the small
// Whisper models hear best. Whisper tiny hears the lecture sentence whole only with its longer opening,
// and hears espeak-ng's "nine" as "night" in any voice tried.
TwoSentences lectureAtNine();

// A valid ONNX file of 75 bytes holding one Identity node, written by hand: the library accepts it as a
// model but is not given a detector it can run, and ends the process that asked for one.
QByteArray identityOnnx();

}  // namespace speech_fixture
