/*
 * Converts a chunk to floats in [-1, 1) behind the samples left from the previous chunk, passes
 * the whole windows to the detector callback and turns the voiced ones into milliseconds.
 */
#include "voiced_time_counter.h"

#include <QtEndian>

VoicedTimeCounter::VoicedTimeCounter(Detector detector) : detector_(std::move(detector)) {
  carry_.reserve(kWindowSamples);
}

qint64 VoicedTimeCounter::measure(const QByteArray& pcm) {
  const qsizetype chunkSamples = pcm.size() / 2;
  std::vector<float> samples = std::move(carry_);
  carry_ = {};
  samples.reserve(samples.size() + static_cast<size_t>(chunkSamples));
  const char* bytes = pcm.constData();
  for (qsizetype i = 0; i < chunkSamples; ++i) {
    samples.push_back(static_cast<float>(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f);
  }
  if (samples.empty()) return 0;

  qint64 voicedSamples = 0;
  size_t at = 0;
  for (; at + kWindowSamples <= samples.size(); at += kWindowSamples) {
    if (detector_.acceptWindow(samples.data() + at, kWindowSamples)) voicedSamples += kWindowSamples;
  }
  carry_.assign(samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
  detector_.discardSegments();
  // One voiced window is 512 * 1000 / 16000 = 32 ms exactly, so rounding loses nothing from chunk
  // to chunk.
  return voicedSamples * 1000 / kSampleRate;
}
