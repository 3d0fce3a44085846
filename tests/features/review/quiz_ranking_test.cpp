// The order of a quiz session's questions as one function over the items, the nodes' wrong rates and
// weights, and the items' attempt counts.

#include "features/review/providers/quiz_ranking.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <vector>

namespace {

struct ItemRow {
  qint64 id;
  qint64 nodeId;
  int minutes;  // creation time, minutes after a fixed point
};

QuizItem itemOf(const ItemRow& row) {
  return QuizItem(row.id, row.nodeId, QStringLiteral("single"), QStringLiteral("q"), QStringLiteral("[]"),
                  QStringLiteral("{}"), QDateTime::fromSecsSinceEpoch(1'700'000'000 + row.minutes * 60));
}

TEST(QuizRanking, OrdersByPriorityThenAttemptsThenNewest) {
  struct Case {
    const char* name;
    std::vector<ItemRow> items;
    QMap<qint64, double> rates;
    QMap<qint64, double> weights;
    QMap<qint64, int> attempts;
    std::vector<qint64> expected;
  };
  const std::vector<Case> cases{
      // Node 1: two wrong answers (1.0); node 2: never tried (absent, 0.5); node 3: always right (0.0).
      {"wrong above untried above right at equal weight",
       {{30, 3, 0}, {20, 2, 0}, {10, 1, 0}},
       {{1, 1.0}, {3, 0.0}},
       {{1, 2.0}, {2, 2.0}, {3, 2.0}},
       {{10, 2}, {30, 2}},
       {10, 20, 30}},
      {"a node without weight counts 1.0, one without rate 0.5",
       {{10, 1, 0}, {20, 2, 0}},
       {{2, 1.0}},
       {{1, 1.2}},
       {},
       {20, 10}},  // 1.0 x 1.5 above 1.2 x 1.0
      {"the heavier node wins at equal rate",
       {{10, 1, 5}, {20, 2, 0}},
       {{1, 0.5}, {2, 0.5}},
       {{1, 1.0}, {2, 3.0}},
       {},
       {20, 10}},
      {"priority before attempts and age", {{10, 1, 0}, {20, 2, 9}}, {{1, 0.5}, {2, 0.0}}, {}, {{10, 5}}, {10, 20}},
      {"within one node fewer attempts first, then the newer",
       {{10, 1, 9}, {20, 1, 1}, {30, 1, 5}, {40, 1, 7}},
       {},
       {},
       {{10, 2}, {40, 1}},
       {30, 20, 40, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QuizItem> items;
    for (const ItemRow& row : c.items) items.push_back(itemOf(row));
    std::vector<qint64> order;
    for (const QuizItem& item : quiz_ranking::ranked(items, c.rates, c.weights, c.attempts)) order.push_back(item.id());
    EXPECT_EQ(order, c.expected);
  }
}

}  // namespace
