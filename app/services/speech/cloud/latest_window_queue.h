#pragma once

#include "services/speech/stt_audio_window.h"

#include <QStringList>

#include <optional>
#include <utility>

// The windows waiting for the cloud live engine: only the newest one waits, the older ones are dropped,
// and a final mark (an end of utterance) is never lost when its window is replaced.
class LatestWindowQueue {
 public:
  // Takes a window; returns the files of the windows it dropped (to be deleted). A window without a path
  // (the end marker) only carries its final mark.
  QStringList offer(const SttAudioWindow& window);

  // The waiting window (or none, when only a final mark waits) with its final mark, and empties the
  // queue; none when nothing waits.
  std::optional<std::pair<std::optional<SttAudioWindow>, bool>> take();

  bool isEmpty() const { return !pending_ && !pendingFinal_; }

 private:
  std::optional<SttAudioWindow> pending_;
  bool pendingFinal_ = false;
};
