#pragma once

// Whether a capture hears sound rather than silence. App PCM is judged in windows of 100 ms, each by its
// level: the RMS of its samples about their mean, in dBFS (the mean is taken out, so a constant offset
// that some inputs deliver reads as the silence it is). A window above the floor counts as heard. A
// muted input or an idle monitor delivers zeros, and at most a dither of a step or two: both stay below;
// a working microphone in a quiet room, and speech far from it, lie above.

#include <QByteArray>
#include <QByteArrayView>

class SoundMeter {
 public:
  // The level at or below which a window is silence, in dBFS. A dither of one step reads about -92 and a
  // quiet room -70 to -55; speech by espeak-ng made 45 dB softer has a median window of -66 and never
  // more than 0.4 s below -80 (docs/measurements.md#the-noise-floor).
  static constexpr double noiseFloorDbfs = -80.0;
  // The level of a window of silence (exact zeros or a constant).
  static constexpr double silenceDbfs = -160.0;

  // The level of 16-bit little-endian PCM (a trailing odd byte is not a sample).
  static double levelDbfs(QByteArrayView pcm16le);

  // Adds the next PCM of the capture, in pieces of any size; a window that is not complete waits for the
  // rest. Returns how many of the windows it completed were heard.
  int add(QByteArrayView pcm16le);
  void reset();

 private:
  static constexpr qsizetype kWindowBytes = 3200;  // 100 ms of app PCM

  QByteArray pending_;
};
