/*
 * Holds the signal and clustering steps behind speaker separation. Audio is decoded to floats and
 * reduced to its louder frames; embeddings are compared by cosine and merged bottom-up into
 * clusters; the cluster numbers are then matched to the keys used before, and gaps in a key list
 * are filled from neighbours. The functions share no state and work on values passed in, so each
 * can be used by itself.
 */
#include "services/speech/speakers/speaker_clustering.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// At 16 kHz a frame lasts 20 ms and the limit below is 8 seconds of kept audio.
constexpr std::size_t kFrameSamples = 320;
constexpr std::size_t kMaxSpeechSamples = 128000;
constexpr double kSilenceRms = 0.003;
constexpr std::size_t kMaxClustersKeptApart = 8;

double frameRms(const float* frame) {
  double sum = 0.0;
  for (std::size_t i = 0; i < kFrameSamples; ++i) sum += static_cast<double>(frame[i]) * frame[i];
  return std::sqrt(sum / static_cast<double>(kFrameSamples));
}

double vectorNorm(const std::vector<double>& v, std::size_t length) {
  double sum = 0.0;
  for (std::size_t i = 0; i < length; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}

}  // namespace

// Keeps the frames whose loudness reaches a threshold derived from the clip itself. Samples after
// the last full frame are dropped: 1000 samples give 3 frames and lose 40.
std::vector<float> speechOnly(const std::vector<float>& samples) {
  const std::size_t frames = samples.size() / kFrameSamples;
  if (frames == 0) return {};
  std::vector<double> rms(frames);
  for (std::size_t f = 0; f < frames; ++f) rms[f] = frameRms(samples.data() + f * kFrameSamples);
  std::vector<double> sorted = rms;
  std::sort(sorted.begin(), sorted.end());
  const double last = static_cast<double>(frames - 1);
  // The percentile is picked by rounded index: with 101 frames these are sorted entries 95 and 20.
  const double p95 = sorted[static_cast<std::size_t>(std::lround(0.95 * last))];
  const double p20 = sorted[static_cast<std::size_t>(std::lround(0.2 * last))];
  if (p95 < kSilenceRms) return {};
  // The bar is 2.5 times the quiet level, but at least the silence level and at most 35% of the
  // loud level. With p20 = 0.01 and p95 = 0.1 it is 0.025; with p20 = 0.03 the cap lowers 0.075 to
  // 0.035. Because of the cap, the p95 frame itself passes, so the result is not empty here.
  const double threshold = std::min(std::max(p20 * 2.5, kSilenceRms), p95 * 0.35);
  std::vector<float> kept;
  kept.reserve(samples.size());
  for (std::size_t f = 0; f < frames; ++f) {
    if (rms[f] < threshold) continue;
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(f * kFrameSamples);
    kept.insert(kept.end(), begin, begin + static_cast<std::ptrdiff_t>(kFrameSamples));
  }
  if (kept.size() > kMaxSpeechSamples) {
    // Cuts equally from both ends: 160000 kept samples start at 16000.
    const auto start = static_cast<std::ptrdiff_t>((kept.size() - kMaxSpeechSamples) / 2);
    return std::vector<float>(kept.begin() + start, kept.begin() + start + static_cast<std::ptrdiff_t>(kMaxSpeechSamples));
  }
  return kept;
}

// Accepts float vectors and lists unchanged, and 16-bit samples as a list or as little-endian
// bytes, which are scaled to -1.0 up to just below 1.0. Any other type gives none, while an empty
// list gives an empty vector.
std::optional<std::vector<float>> decodePcm16(const QVariant& answer) {
  if (!answer.isValid()) return std::nullopt;
  if (answer.metaType() == QMetaType::fromType<std::vector<float>>()) return answer.value<std::vector<float>>();
  if (answer.metaType() == QMetaType::fromType<QList<float>>()) {
    const auto list = answer.value<QList<float>>();
    return std::vector<float>(list.begin(), list.end());
  }
  if (answer.metaType() == QMetaType::fromType<QByteArray>()) {
    const QByteArray bytes = answer.toByteArray();
    if (bytes.size() < 2) return std::nullopt;
    // The integer division ignores an odd last byte, so 5 bytes give 2 samples.
    std::vector<float> samples(static_cast<std::size_t>(bytes.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Going through an unsigned byte prevents sign extension from spoiling the combined value.
      // The bytes 0x00 0x80 become 0x8000, which is -32768 and gives -1.0.
      const auto low = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
      const auto high = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
      const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
      samples[i] = static_cast<float>(value) / 32768.0f;
    }
    return samples;
  }
  if (answer.metaType() == QMetaType::fromType<QList<qint16>>()) {
    const auto list = answer.value<QList<qint16>>();
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(list.size()));
    for (qint16 value : list) samples.push_back(static_cast<float>(value) / 32768.0f);
    return samples;
  }
  return std::nullopt;
}

// Vectors of different lengths are compared over their common leading part, norms included. An
// empty or all-zero vector gives 0 rather than a division by zero.
double speakerCosine(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t length = std::min(a.size(), b.size());
  if (length == 0) return 0.0;
  double dot = 0.0;
  for (std::size_t i = 0; i < length; ++i) dot += a[i] * b[i];
  const double normA = vectorNorm(a, length);
  const double normB = vectorNorm(b, length);
  if (normA == 0.0 || normB == 0.0) return 0.0;
  return dot / (normA * normB);
}

std::vector<double> speakerNormalize(const std::vector<double>& vector) {
  const double length = vectorNorm(vector, vector.size());
  // A zero vector has no direction and is returned unchanged.
  if (length == 0.0) return vector;
  std::vector<double> result(vector.size());
  for (std::size_t i = 0; i < vector.size(); ++i) result[i] = vector[i] / length;
  return result;
}

// Repeatedly merges the two most similar clusters and returns one cluster number per input vector,
// in input order. The merged cluster stays in the lower slot j and slot k goes dead, which keeps a
// cluster's slot equal to its first member.
std::vector<int> agglomerativeCluster(const std::vector<std::vector<double>>& vectors, double threshold) {
  const std::size_t n = vectors.size();
  if (n == 0) return {};
  std::vector<std::vector<double>> centre(n);
  for (std::size_t i = 0; i < n; ++i) centre[i] = speakerNormalize(vectors[i]);
  std::vector<std::size_t> size(n, 1);
  std::vector<bool> live(n, true);
  std::vector<std::size_t> owner(n);  // the slot each vector ended up in
  for (std::size_t i = 0; i < n; ++i) owner[i] = i;

  // The similarity of every pair j < k lives at sim[j * n + k]. Each live row also keeps its best
  // partner (the first k > j with the row's highest similarity), so finding the pair to merge costs one
  // pass over the rows instead of a rescan of the whole table; the pair found is the one a rescan in
  // (j, k) order with strict improvement would find.
  std::vector<double> sim(n * n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = j + 1; k < n; ++k) sim[j * n + k] = speakerCosine(centre[j], centre[k]);
  }
  constexpr double kNone = -std::numeric_limits<double>::infinity();
  constexpr std::size_t kNoPartner = static_cast<std::size_t>(-1);
  std::vector<double> bestValue(n, kNone);
  std::vector<std::size_t> bestPartner(n, kNoPartner);
  const auto rescanRow = [&](std::size_t j) {
    bestValue[j] = kNone;
    bestPartner[j] = kNoPartner;
    for (std::size_t k = j + 1; k < n; ++k) {
      if (live[k] && sim[j * n + k] > bestValue[j]) {
        bestValue[j] = sim[j * n + k];
        bestPartner[j] = k;
      }
    }
  };
  for (std::size_t j = 0; j < n; ++j) rescanRow(j);

  std::size_t remaining = n;
  while (remaining > 1) {
    std::size_t bestJ = kNoPartner;
    double best = kNone;
    for (std::size_t j = 0; j < n; ++j) {
      if (live[j] && bestPartner[j] != kNoPartner && bestValue[j] > best) {
        best = bestValue[j];
        bestJ = j;
      }
    }
    if (bestJ == kNoPartner) break;
    // The threshold stops merging only once at most eight clusters remain. Ten vectors therefore
    // go through at least two merges, however unlike they are.
    if (remaining <= kMaxClustersKeptApart && best < threshold) break;
    const std::size_t j = bestJ;
    const std::size_t k = bestPartner[j];
    const double total = static_cast<double>(size[j] + size[k]);
    const std::size_t length = std::min(centre[j].size(), centre[k].size());
    std::vector<double> merged(centre[j].size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
      const double other = i < length ? centre[k][i] * static_cast<double>(size[k]) : 0.0;
      // Mean weighted by cluster size: sizes 3 and 1 give (3 * centre j + centre k) / 4. It is not
      // normalised again, since the cosine ignores length. Components that centre k lacks count as
      // zero.
      merged[i] = (centre[j][i] * static_cast<double>(size[j]) + other) / total;
    }
    centre[j] = std::move(merged);
    size[j] += size[k];
    live[k] = false;
    --remaining;
    for (std::size_t i = 0; i < n; ++i) {
      if (owner[i] == k) owner[i] = j;
    }
    for (std::size_t m = 0; m < n; ++m) {
      if (!live[m] || m == j) continue;
      const double value = speakerCosine(centre[j], centre[m]);
      // Only the half of the table with row below column is in use, so the smaller slot must be
      // the row.
      if (m < j) sim[m * n + j] = value; else sim[j * n + m] = value;
    }
    rescanRow(j);
    for (std::size_t i = 0; i < j; ++i) {
      if (!live[i]) continue;
      // A row that pointed at j or k has lost its known best value and must be scanned again. For
      // the other rows only the entry for j changed, so one comparison is enough; on a tie the
      // lower slot wins, as in a full scan.
      if (bestPartner[i] == j || bestPartner[i] == k) {
        rescanRow(i);
      } else {
        const double value = sim[i * n + j];
        if (value > bestValue[i] || (value == bestValue[i] && j < bestPartner[i])) {
          bestValue[i] = value;
          bestPartner[i] = j;
        }
      }
    }
    // Rows between j and k can have pointed at k but not at j, because partners always have a
    // higher slot. Rows after k are unaffected for the same reason.
    for (std::size_t i = j + 1; i < k; ++i) {
      if (live[i] && bestPartner[i] == k) rescanRow(i);
    }
  }

  // A live slot is its cluster's smallest member, so numbering slots in order numbers clusters by their
  // first member.
  std::vector<int> number(n, -1);
  // If slots 0, 2 and 3 are live and the owners are 0, 0, 2, 3, 2, the result is 0, 0, 1, 2, 1.
  int next = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (live[i]) number[i] = next++;
  }
  std::vector<int> result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = number[owner[i]];
  return result;
}

// Gives each cluster the key most of its members had before, so that letters stay steady between
// runs. For ids 0, 0, 0, 1, 1 with previous keys A, A, B, A, A, cluster 0 takes A by two votes to
// one; cluster 1 finds A taken and receives the free letter B.
std::vector<QString> alignClusterKeys(const std::vector<int>& clusterIds,
                                      const std::vector<std::optional<QString>>& previousKeys) {
  if (clusterIds.empty()) return {};
  struct Cluster {
    int id = 0;
    int size = 0;
    std::vector<std::pair<QString, int>> votes;  // keys in order of first appearance
    QString key;
  };
  std::map<int, Cluster> clusters;
  for (std::size_t i = 0; i < clusterIds.size(); ++i) {
    Cluster& cluster = clusters[clusterIds[i]];
    cluster.id = clusterIds[i];
    ++cluster.size;
    // previousKeys may be shorter than clusterIds; members without an earlier key add to the size
    // but cast no vote.
    const std::optional<QString> previous = i < previousKeys.size() ? previousKeys[i] : std::nullopt;
    if (!previous || previous->isEmpty()) continue;
    auto vote = std::find_if(cluster.votes.begin(), cluster.votes.end(),
                             [&](const auto& entry) { return entry.first == *previous; });
    if (vote == cluster.votes.end()) cluster.votes.emplace_back(*previous, 1);
    else ++vote->second;
  }
  std::vector<Cluster*> order;
  for (auto& [id, cluster] : clusters) order.push_back(&cluster);
  // Larger clusters choose first. The stable sort leaves equal sizes in order of cluster id, which
  // keeps the outcome repeatable.
  std::stable_sort(order.begin(), order.end(), [](const Cluster* a, const Cluster* b) { return a->size > b->size; });

  std::vector<QString> taken;
  const auto isTaken = [&](const QString& key) { return std::find(taken.begin(), taken.end(), key) != taken.end(); };
  for (Cluster* cluster : order) {
    const std::pair<QString, int>* winner = nullptr;
    for (const auto& vote : cluster->votes) {
      // The strict comparison lets the key seen first win a tie.
      if (!isTaken(vote.first) && (winner == nullptr || vote.second > winner->second)) winner = &vote;
    }
    if (winner == nullptr) continue;
    cluster->key = winner->first;
    taken.push_back(winner->first);
  }
  // New letters are handed out only after all votes are settled, so a cluster without a key cannot
  // take a letter that another one has earned.
  char letter = 'A';
  for (Cluster* cluster : order) {
    if (!cluster->key.isEmpty()) continue;
    while (isTaken(QString(QLatin1Char(letter)))) ++letter;
    cluster->key = QString(QLatin1Char(letter));
    taken.push_back(cluster->key);
  }
  std::vector<QString> keys;
  keys.reserve(clusterIds.size());
  for (int id : clusterIds) keys.push_back(clusters[id].key);
  return keys;
}

// Missing keys take the nearest key before them, and those at the front take the first key after
// them: none, A, none, B becomes A, A, A, B. A list without any key stays as it is.
std::vector<std::optional<QString>> fillInheritedKeys(std::vector<std::optional<QString>> keys) {
  std::optional<QString> carried;
  for (auto& key : keys) {
    if (key) carried = key;
    else key = carried;
  }
  carried.reset();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    if (*it) carried = *it;
    else *it = carried;
  }
  return keys;
}
