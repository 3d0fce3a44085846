/*
 * Turns phase, level, activity and box height into bar heights and opacities, rebuilding both
 * lists in full whenever a setter receives a different value.
 */
#include "features/recording/widgets/audio_waveform_bars.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio_waveform {

WaveBar waveBar(int index, double phase, double level, bool active, double boxHeight) {
  // With level 1, phase 0 and index 0, v is 0.5: in a box of 40 the height is 24 and the opacity
  // 0.75. Level 0 still leaves a height of 8.
  const double v = active ? level * (0.5 * std::sin(2 * std::numbers::pi * phase + 0.4 * index) + 0.5) : 0.15;
  const double clamped = std::clamp(v, 0.0, 1.0);
  return WaveBar{.height = (clamped * 0.8 + 0.2) * boxHeight, .opacity = active ? 0.5 * clamped + 0.5 : 0.3};
}

}  // namespace audio_waveform

// Fills the lists from the defaults, so they hold values before any setter runs.
AudioWaveformBars::AudioWaveformBars(QObject* parent) : QObject(parent) { recompute(); }

void AudioWaveformBars::setPhase(double phase) {
  if (phase == phase_) return;
  phase_ = phase;
  recompute();
}

void AudioWaveformBars::setLevel(double level) {
  if (level == level_) return;
  level_ = level;
  recompute();
}

void AudioWaveformBars::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  recompute();
}

void AudioWaveformBars::setBoxHeight(double height) {
  if (height == boxHeight_) return;
  boxHeight_ = height;
  recompute();
}

void AudioWaveformBars::recompute() {
  heights_.clear();
  opacities_.clear();
  for (int i = 0; i < audio_waveform::kBarCount; ++i) {
    const audio_waveform::WaveBar bar = audio_waveform::waveBar(i, phase_, level_, active_, boxHeight_);
    heights_.append(bar.height);
    opacities_.append(bar.opacity);
  }
  // Emitted once both lists are complete, so a reader never sees them at different lengths.
  emit barsChanged();
}
