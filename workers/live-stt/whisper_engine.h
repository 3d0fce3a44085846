#pragma once

#include "segment_audio.h"
#include "segment_decoder.h"
#include "live_stt/live_stt_paths.h"
#include "live_stt/live_stt_result.h"
#include "sherpa_runtime.h"
#include "voice_detector.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A switch of language whose new recogniser could not be built; the engine then has no recogniser.
class LanguageSwitchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The worker's recogniser: it feeds the recording's PCM to the voice-activity detector in 512-sample
// windows and decodes every complete speech segment at once. The detector declares speech only once it
// has heard some, so a soft onset lies before the segment's start, and its end cuts into the last
// sound: the recogniser gets the segment with up to 300 ms of the audio before it and 200 ms after it
// from a history of the recent samples, but never audio it was already given with the previous segment.
// Results carry the start of the segment's own speech in milliseconds from the recording's start: the
// detector counts samples from its last reset, and the base sample index says where that reset lies in
// the recording.
//
// The engine alone creates, uses and frees the native objects. Every operation runs to its end on the
// calling thread; a failure is thrown after the engine's state was brought back to a usable one.
class WhisperEngine {
 public:
  using ResultSink = std::function<void(const LiveSttResult&)>;

  static constexpr int kSampleRate = 16000;
  static constexpr int kWindowSamples = 512;
  static constexpr int kPreRollSamples = kSampleRate * 300 / 1000;
  static constexpr int kTailSamples = kSampleRate * 200 / 1000;
  // Longer than the longest segment (20 s, a little more in practice) with its pre-roll and the silence
  // the detector waits for before it ends a segment.
  static constexpr int kHistorySamples = kSampleRate * 32;

  // Builds the recogniser, then the detector. Throws when either cannot be built.
  WhisperEngine(const SherpaRuntime& runtime, LiveSttPaths paths, QString language, SegmentDecoderFactory decoders,
                ResultSink results);
  ~WhisperEngine();
  WhisperEngine(const WhisperEngine&) = delete;
  WhisperEngine& operator=(const WhisperEngine&) = delete;

  // One chunk of 16-bit signed little-endian samples whose first byte lies at `byteOffset` in the
  // recording. A chunk that does not continue the previous one ends the open speech first and starts
  // the detector's count at the chunk.
  void feed(const QByteArray& pcm, qint64 byteOffset);

  // Finishes all speech heard so far (the samples that do not fill a window yet stay pending).
  void flush();

  // Rebuilds the recogniser for `language` after a flush; nothing happens when the language is the
  // current one and its recogniser works. Throws LanguageSwitchError when the new recogniser cannot be
  // built (a later call with the same language tries again); a failed flush is rethrown after the
  // switch.
  void setLanguage(const QString& language);

  // Frees the detector, then the recogniser. Later operations fail without touching freed memory.
  void close();

  const QString& language() const { return language_; }
  qint64 baseSampleIndex() const { return baseSampleIndex_; }
  qint64 expectedNextByteOffset() const { return expectedNextByteOffset_; }
  qsizetype pendingSampleCount() const { return static_cast<qsizetype>(pending_.size()); }
  // One past the last sample of the recording handed to the recogniser.
  qint64 decodedUpTo() const { return decodedUpTo_; }

 private:
  void drain();
  VoiceDetector& detector();

  const SherpaRuntime& runtime_;
  LiveSttPaths paths_;
  QString language_;
  SegmentDecoderFactory decoders_;
  ResultSink results_;
  std::unique_ptr<SegmentDecoder> recognizer_;
  std::unique_ptr<VoiceDetector> detector_;
  std::vector<float> pending_;
  SampleHistory history_{kHistorySamples};
  qint64 baseSampleIndex_ = 0;
  qint64 decodedUpTo_ = 0;
  qint64 expectedNextByteOffset_ = 0;
};
