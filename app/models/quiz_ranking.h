#pragma once

#include "data/schema/quiz_items_table.h"

#include <QMap>

#include <vector>

// The order in which a quiz session offers a course's questions: the points the student gets wrong and
// the points the lectures stress come first, and among the questions of one point the least practised,
// then the newest.
namespace quiz_ranking {

// A wrong rate for a node that has none.
inline constexpr double kUnknownRate = 0.5;
// A weight for a node that has none.
inline constexpr double kUnknownWeight = 1.0;

// The node's priority: weight x (wrong rate + 0.5).
double nodePriority(qint64 nodeId, const QMap<qint64, double>& rates, const QMap<qint64, double>& weights);

// The keys one item is ranked by.
struct RankKey {
  double priority = 0;
  int attempts = 0;
  qint64 createdMs = 0;
};

// Whether `a` ranks before `b`: the higher priority first, a priority that is no number (a stored rate or
// weight that is NaN) after every number, then fewer attempts, then the newer. A strict weak order for
// every input, so a sort never reads outside its range.
bool ranksBefore(const RankKey& a, const RankKey& b);

// The items sorted by ranksBefore over their node's priority, their number of attempts (an item without
// an entry has none) and their creation time. Items equal on all three keys come in no particular order.
std::vector<QuizItem> ranked(std::vector<QuizItem> items, const QMap<qint64, double>& rates,
                             const QMap<qint64, double>& weights, const QMap<qint64, int>& attemptCounts);

}  // namespace quiz_ranking
