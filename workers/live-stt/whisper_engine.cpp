#include "whisper_engine.h"

#include "segment_text.h"

#include <QtEndian>

#include <exception>

WhisperEngine::WhisperEngine(const SherpaRuntime& runtime, LiveSttPaths paths, QString language,
                             SegmentDecoderFactory decoders, ResultSink results)
    : runtime_(runtime),
      paths_(std::move(paths)),
      language_(std::move(language)),
      decoders_(std::move(decoders)),
      results_(std::move(results)) {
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
    pending_.clear();
    baseSampleIndex_ = byteOffset / 2;
  }
  expectedNextByteOffset_ = byteOffset + pcm.size();

  const qsizetype samples = pcm.size() / 2;
  pending_.reserve(pending_.size() + static_cast<size_t>(samples));
  const char* bytes = pcm.constData();
  for (qsizetype i = 0; i < samples; ++i) {
    pending_.push_back(static_cast<float>(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f);
  }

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
    const QString text = segmentText(recognizer_->decode(segment.samples));
    if (!text.isEmpty()) {
      results_(LiveSttResult{text, (segment.start + baseSampleIndex_) * 1000 / kSampleRate});
    }
  }
}

void WhisperEngine::flush() {
  VoiceDetector& vad = detector();
  vad.flush();
  drain();
  vad.reset();
  baseSampleIndex_ = expectedNextByteOffset_ / 2 - static_cast<qint64>(pending_.size());
}

void WhisperEngine::setLanguage(const QString& language) {
  if (language == language_ && recognizer_) return;
  detector();  // fails when closed
  std::exception_ptr flushFailure;
  try {
    flush();
  } catch (...) {
    flushFailure = std::current_exception();
  }
  language_ = language;
  recognizer_.reset();
  try {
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
