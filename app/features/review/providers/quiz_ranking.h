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

// The items sorted by their node's priority (higher first), then by their number of attempts (fewer
// first; an item without an entry has none), then by creation time (newer first). Items equal on all
// three keys come in no particular order.
std::vector<QuizItem> ranked(std::vector<QuizItem> items, const QMap<qint64, double>& rates,
                             const QMap<qint64, double>& weights, const QMap<qint64, int>& attemptCounts);

}  // namespace quiz_ranking
