/*
 * Turns a stream of PCM chunks into recognised text with start times. feed() converts the samples,
 * keeps a copy in the history and gives whole windows to the detector; drain() then takes the
 * finished segments, adds audio around them from the history, decodes them and calls the result
 * sink. Detector positions are relative to its last reset, so baseSampleIndex_ has to move
 * together with each reset. flush() and setLanguage() go through the same drain().
 */
#include "whisper_engine.h"

#include "segment_text.h"

#include "live_stt/model_file_trust.h"

#include <stdexcept>
#include <QtEndian>

#include <exception>

WhisperEngine::WhisperEngine(const SherpaRuntime& runtime, LiveSttPaths paths, QString language,
                             SegmentDecoderFactory decoders, ResultSink results)
    : runtime_(runtime),
      paths_(std::move(paths)),
      language_(std::move(language)),
      decoders_(std::move(decoders)),
      results_(std::move(results)) {
  // Lives until the constructor ends, so the files stay held while both the recogniser and the
  // detector are built from them.
  std::vector<model_trust::ModelFileReader> held;
  if (paths_.onlyTrusted) {
    const QString refusal = model_trust::holdTrustedFiles(paths_.files(), held);
    if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
  }
  recognizer_ = decoders_(runtime_, paths_, language_);
  detector_ = std::make_unique<VoiceDetector>(runtime_, paths_.vad);
}

WhisperEngine::~WhisperEngine() { close(); }

VoiceDetector& WhisperEngine::detector() {
  if (!detector_) throw std::runtime_error("the recogniser engine is closed");
  return *detector_;
}

void WhisperEngine::feed(const QByteArray& pcm, qint64 byteOffset) {
  VoiceDetector& vad = detector();
  if (byteOffset != expectedNextByteOffset_) {
    // A gap, an overlap, or a worker that starts in the middle of a recording.
    flush();
    // flush() leaves the samples short of a window here; they come from before the jump and must
    // not be joined to the new chunk.
    pending_.clear();
    baseSampleIndex_ = byteOffset / 2;
    history_.restartAt(baseSampleIndex_);
    decodedUpTo_ = baseSampleIndex_;
  }
  // Moved on before drain(), so a chunk whose decoding throws still counts as received and its
  // successor is not taken for a gap.
  expectedNextByteOffset_ = byteOffset + pcm.size();

  const qsizetype samples = pcm.size() / 2;
  const size_t first = pending_.size();
  pending_.reserve(first + static_cast<size_t>(samples));
  const char* bytes = pcm.constData();
  for (qsizetype i = 0; i < samples; ++i) {
    pending_.push_back(static_cast<float>(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f);
  }
  // Only the new samples: those before `first` entered the history with an earlier chunk.
  history_.append(pending_.data() + first, samples);

  size_t used = 0;
  while (pending_.size() - used >= static_cast<size_t>(kWindowSamples)) {
    vad.acceptWaveform(pending_.data() + used, kWindowSamples);
    used += kWindowSamples;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));

  drain();
}

void WhisperEngine::drain() {
  VoiceDetector& vad = detector();
  while (!vad.empty()) {
    const VoiceDetector::Segment segment = vad.takeFront();
    if (!recognizer_) {
      throw std::runtime_error("no recogniser for language \"" + language_.toStdString() +
                               "\": the last switch of language failed");
    }
    // With a base of 16000, a segment starting at detector sample 8000 starts at recording sample
    // 24000, which is 1500 ms.
    const qint64 start = baseSampleIndex_ + segment.start;
    const qint64 end = start + static_cast<qint64>(segment.samples.size());
    const SegmentCut cut =
        cutSegment(start, end, decodedUpTo_, history_.begin(), history_.end(), kPreRollSamples, kTailSamples);
    if (cut.empty()) continue;
    std::vector<float> audio;
    audio.reserve(static_cast<size_t>(cut.to - cut.from));
    history_.copyTo(cut.from, cut.speechFrom, audio);
    audio.insert(audio.end(), segment.samples.begin() + (cut.speechFrom - start), segment.samples.end());
    history_.copyTo(end, cut.to, audio);
    // Set before decoding: the segment has already left the detector, and if decode() throws, its
    // audio still counts as handed over.
    decodedUpTo_ = cut.to;
    const QString text = segmentText(recognizer_->decode(audio));
    if (!text.isEmpty()) results_(LiveSttResult{text, cut.speechFrom * 1000 / kSampleRate});
  }
}

void WhisperEngine::flush() {
  VoiceDetector& vad = detector();
  vad.flush();
  drain();
  vad.reset();
  // The detector counts from zero again, so the base becomes the first sample it has not heard.
  // After 32000 bytes from offset 0, 16000 samples have arrived, 31 windows took 15872 and 128 are
  // pending: the base is 15872.
  baseSampleIndex_ = expectedNextByteOffset_ / 2 - static_cast<qint64>(pending_.size());
}

void WhisperEngine::setLanguage(const QString& language) {
  if (language == language_ && recognizer_) return;
  detector();  // fails when closed
  std::exception_ptr flushFailure;
  try {
    flush();
  } catch (...) {
    // Kept so that a failing decode cannot block the switch. If the new recogniser fails too,
    // LanguageSwitchError goes out and this failure is dropped.
    flushFailure = std::current_exception();
  }
  language_ = language;
  // Freed before the new one is built, so the engine never holds two recognisers. After a failed
  // build the null pointer makes drain() throw and lets a repeated call with the same language get
  // past the early return.
  recognizer_.reset();
  try {
    // The recogniser is built anew from the set's paths: in a model root other accounts can write they
    // are checked again first and held until it is built, as at the start.
    std::vector<model_trust::ModelFileReader> held;
    if (paths_.onlyTrusted) {
      const QString refusal = model_trust::holdTrustedFiles(paths_.files(), held);
      if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
    }
    recognizer_ = decoders_(runtime_, paths_, language_);
  } catch (const std::exception& error) {
    throw LanguageSwitchError(error.what());
  }
  if (flushFailure) std::rethrow_exception(flushFailure);
}

void WhisperEngine::close() {
  detector_.reset();
  recognizer_.reset();
}
