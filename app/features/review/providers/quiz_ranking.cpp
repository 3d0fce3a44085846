/*
 * Orders quiz items by sorting small keyed records that point at them, then copying the items out
 * in that order. nodePriority gives the first key; the attempt count and creation time settle
 * ties.
 */
#include "features/review/providers/quiz_ranking.h"

#include <algorithm>

namespace quiz_ranking {

double nodePriority(qint64 nodeId, const QMap<qint64, double>& rates, const QMap<qint64, double>& weights) {
  // The 0.5 keeps a node with rate 0 in play at half its weight: weight 2 gives 1.0, the same as
  // an unknown node's 1.0 x (0.5 + 0.5).
  return weights.value(nodeId, kUnknownWeight) * (rates.value(nodeId, kUnknownRate) + 0.5);
}

std::vector<QuizItem> ranked(std::vector<QuizItem> items, const QMap<qint64, double>& rates,
                             const QMap<qint64, double>& weights, const QMap<qint64, int>& attemptCounts) {
  struct Keyed {
    double priority;
    int attempts;
    // Points into the items parameter, which must not be resized while keyed is in use.
    const QuizItem* item;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (const QuizItem& item : items) {
    keyed.push_back({nodePriority(item.nodeId(), rates, weights), attemptCounts.value(item.id(), 0), &item});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // Exact comparison works here, as items of one node get the same computed value.
    if (a.priority != b.priority) return a.priority > b.priority;
    if (a.attempts != b.attempts) return a.attempts < b.attempts;
    return a.item->createdAt() > b.item->createdAt();
  });
  std::vector<QuizItem> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) sorted.push_back(*entry.item);
  return sorted;
}

}  // namespace quiz_ranking
