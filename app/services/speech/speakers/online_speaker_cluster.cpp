/*
 * Decides online which speaker a segment belongs to, comparing its normalised embedding with each
 * speaker's mean and then updating that speaker, opening a new one or falling back to a known key.
 */
#include "services/speech/speakers/online_speaker_cluster.h"

#include "services/speech/speakers/speaker_clustering.h"
#include "services/speech/speakers/speaker_labels.h"

#include <algorithm>

std::optional<QString> OnlineSpeakerCluster::assign(int speechMs, const std::optional<std::vector<double>>& embedding,
                                                    double threshold) {
  if (!embedding || embedding->empty() || speechMs < kMinSpeechMs) return lastKey_;
  if (dimension_ && *dimension_ != embedding->size()) return lastKey_;
  if (!dimension_) dimension_ = embedding->size();
  const std::vector<double> e = speakerNormalize(*embedding);

  Centroid* best = nullptr;
  const QString* bestKey = nullptr;
  // Lies below the lowest cosine, -1, so the first speaker compared becomes the best.
  double bestScore = -2.0;
  for (auto& [key, centroid] : speakers_) {
    std::vector<double> mean(centroid.sum.size());
    for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = centroid.sum[i] / static_cast<double>(centroid.count);
    double score = speakerCosine(e, mean);
    // The bonus counts towards the threshold too: with a threshold of 0.62, a cosine of 0.60
    // passes for the last speaker as 0.63.
    if (lastKey_ && *lastKey_ == key) score += kLastSpeakerBonus;
    if (score > bestScore) {
      bestScore = score;
      best = &centroid;
      bestKey = &key;
    }
  }

  if (best != nullptr && bestScore >= threshold) {
    const std::size_t length = std::min(best->sum.size(), e.size());
    for (std::size_t i = 0; i < length; ++i) best->sum[i] += e[i];
    ++best->count;
    lastKey_ = *bestKey;
    return lastKey_;
  }
  // A 1200 ms segment that matches nobody keeps the last key; as the very first segment it still
  // opens a speaker.
  if (speechMs < kMinNewSpeakerMs && lastKey_) return lastKey_;
  if (static_cast<int>(speakers_.size()) < kMaxSpeakers) {
    const QString key = SpeakerLabels::keyAt(static_cast<int>(speakers_.size()));
    speakers_.emplace_back(key, Centroid{e, 1});
    lastKey_ = key;
    return lastKey_;
  }
  // With all places taken the nearest speaker is used, but its sum stays unchanged.
  if (bestKey != nullptr) lastKey_ = *bestKey;
  return lastKey_;
}

void OnlineSpeakerCluster::reset() {
  speakers_.clear();
  lastKey_.reset();
  dimension_.reset();
}
