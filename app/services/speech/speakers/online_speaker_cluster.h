#pragma once

#include <QString>

#include <optional>
#include <vector>

// Assigns the segments of a running recording to speakers one at a time: each speaker is the running sum
// of its segments' normalised embeddings, a segment joins the most similar speaker (the last one gets a
// small bonus) when it is similar enough, and opens a new letter otherwise, up to eight speakers.
class OnlineSpeakerCluster {
 public:
  static constexpr int kMinSpeechMs = 1000;
  static constexpr int kMinNewSpeakerMs = 1500;
  static constexpr double kLastSpeakerBonus = 0.03;
  static constexpr int kMaxSpeakers = 8;

  // The key of the segment's speaker; the last key (or none) when the segment is too short or its
  // embedding is missing or of another dimension than the first accepted one.
  std::optional<QString> assign(int speechMs, const std::optional<std::vector<double>>& embedding, double threshold);

  // Forgets every speaker, the last key and the dimension.
  void reset();

 private:
  struct Centroid {
    std::vector<double> sum;
    int count = 0;
  };

  std::vector<std::pair<QString, Centroid>> speakers_;  // in order of creation
  std::optional<QString> lastKey_;
  std::optional<std::size_t> dimension_;
};
