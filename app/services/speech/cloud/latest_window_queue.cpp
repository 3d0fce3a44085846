/*
 * Keeps one waiting window and a separate final flag; offer() overwrites the window and hands back
 * a replaced path, and take() empties both.
 */
#include "services/speech/cloud/latest_window_queue.h"

QStringList LatestWindowQueue::offer(const SttAudioWindow& window) {
  if (window.isFinal) pendingFinal_ = true;
  if (!window.path || window.path->isEmpty()) return {};
  QStringList dropped;
  // The same path offered again is not dropped, since the newer window still needs that file.
  if (pending_ && pending_->path && !pending_->path->isEmpty() && *pending_->path != *window.path) {
    dropped.append(*pending_->path);
  }
  pending_ = window;
  return dropped;
}

std::optional<std::pair<std::optional<SttAudioWindow>, bool>> LatestWindowQueue::take() {
  if (isEmpty()) return std::nullopt;
  const bool final = pendingFinal_ || (pending_ && pending_->isFinal);
  std::optional<SttAudioWindow> window = std::move(pending_);
  pending_.reset();
  pendingFinal_ = false;
  return std::make_pair(std::move(window), final);
}
