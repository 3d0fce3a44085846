#pragma once

// How much of a capture was sound rather than silence. App PCM is judged in windows of 100 ms, each by
// its level: the RMS of its samples about their mean, in dBFS (the mean is taken out, so a constant
// offset that some inputs deliver reads as the silence it is). A window above the noise floor counts as
// heard. A muted input or an idle monitor delivers zeros and a dead one a faint hiss: both stay below.

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>

class SoundMeter {
 public:
  // The level below which a window is silence, in dBFS. Speech by espeak-ng measured -21 dBFS in the
  // median window, -36 at a fifth of its amplitude, with nine windows in ten above -56; the test
  // environment's idle microphone delivers exact zeros (docs/measurements.md#the-noise-floor). It is
  // also where the level bars begin.
  static constexpr double noiseFloorDbfs = -60.0;
  // The level of a window of silence (exact zeros or a constant).
  static constexpr double silenceDbfs = -160.0;

  // The level of 16-bit little-endian PCM (a trailing odd byte is not a sample).
  static double levelDbfs(QByteArrayView pcm16le);

  // Adds the next PCM of the capture; a window that is not complete waits for the rest.
  void add(QByteArrayView pcm16le);
  // The time of the windows above the floor so far.
  std::chrono::milliseconds heard() const { return std::chrono::milliseconds(heardWindows_ * kWindowMs); }
  void reset();

 private:
  static constexpr qsizetype kWindowBytes = 3200;  // 100 ms of app PCM
  static constexpr qint64 kWindowMs = 100;

  QByteArray pending_;
  qint64 heardWindows_ = 0;
};
