/*
 * Ranks quiz items by building one key per item up front, sorting light pairs of key and pointer
 * with ranksBefore, and copying the items out in that order.
 */
#include "models/quiz_ranking.h"

#include <algorithm>
#include <cmath>

namespace quiz_ranking {

double nodePriority(qint64 nodeId, const QMap<qint64, double>& rates, const QMap<qint64, double>& weights) {
  // The added 0.5 keeps a node that is never answered wrong at half its weight instead of zero.
  // Weight 2 with rate 0.8 gives 2.6; a node in neither map gives 1.0.
  return weights.value(nodeId, kUnknownWeight) * (rates.value(nodeId, kUnknownRate) + 0.5);
}

bool ranksBefore(const RankKey& a, const RankKey& b) {
  const bool aNumber = !std::isnan(a.priority);
  const bool bNumber = !std::isnan(b.priority);
  if (aNumber != bNumber) return aNumber;
  // Two NaN priorities skip this test and are decided by attempts and age.
  if (aNumber && a.priority != b.priority) return a.priority > b.priority;
  if (a.attempts != b.attempts) return a.attempts < b.attempts;
  return a.createdMs > b.createdMs;
}

std::vector<QuizItem> ranked(std::vector<QuizItem> items, const QMap<qint64, double>& rates,
                             const QMap<qint64, double>& weights, const QMap<qint64, int>& attemptCounts) {
  struct Keyed {
    RankKey key;
    const QuizItem* item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (const QuizItem& item : items) {
    const RankKey key{nodePriority(item.nodeId(), rates, weights), attemptCounts.value(item.id(), 0),
                      item.createdAt().toMSecsSinceEpoch()};
    // The pointers stay valid because `items` is not changed before the copy below.
    keyed.push_back({key, &item});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return ranksBefore(a.key, b.key); });
  std::vector<QuizItem> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) sorted.push_back(*entry.item);
  return sorted;
}

}  // namespace quiz_ranking
