/*
 * Cuts a PCM stream into fixed windows and counts those above the floor. Bytes short of a window
 * stay in `pending_` between calls, so how the stream is split does not change the count.
 */
#include "services/audio/sound_meter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

double SoundMeter::levelDbfs(QByteArrayView pcm16le) {
  const qsizetype samples = pcm16le.size() / 2;
  if (samples == 0) return silenceDbfs;
  const char* data = pcm16le.data();
  double sum = 0;
  double squares = 0;
  for (qsizetype i = 0; i < samples; ++i) {
    const double value = qFromLittleEndian<qint16>(data + 2 * i);
    sum += value;
    squares += value * value;
  }
  const double mean = sum / double(samples);
  // Mean of the squares minus square of the mean, which needs one pass.
  const double variance = squares / double(samples) - mean * mean;
  // Below a hundredth of the smallest step: rounding, not sound.
  if (variance < 1e-4) return silenceDbfs;
  // Variance is already RMS squared, hence 10 rather than 20: a variance of 1 gives about -90.3.
  return std::max(silenceDbfs, 10.0 * std::log10(variance / (32768.0 * 32768.0)));
}

int SoundMeter::add(QByteArrayView pcm16le) {
  int heard = 0;
  if (!pending_.isEmpty()) {
    // With 3000 bytes pending and 1000 arriving, 200 complete the window and 800 go on.
    const qsizetype taken = std::min(kWindowBytes - pending_.size(), pcm16le.size());
    pending_.append(pcm16le.first(taken));
    pcm16le = pcm16le.sliced(taken);
    if (pending_.size() < kWindowBytes) return 0;
    if (levelDbfs(pending_) > noiseFloorDbfs) ++heard;
    pending_.clear();
  }
  while (pcm16le.size() >= kWindowBytes) {
    if (levelDbfs(pcm16le.first(kWindowBytes)) > noiseFloorDbfs) ++heard;
    pcm16le = pcm16le.sliced(kWindowBytes);
  }
  pending_.append(pcm16le);
  return heard;
}

void SoundMeter::reset() { pending_.clear(); }
