// The order of a quiz session's questions as one function over the items, the nodes' wrong rates and
// weights, and the items' attempt counts.

#include "models/quiz_ranking.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Checks the order that quiz_ranking::ranked gives a list of quiz items, and the rules its key
// comparison ranksBefore has to keep. Compact rows become QuizItem values through itemOf, are
// ranked against maps of rates, weights and attempts, and are reduced to ids for comparison with a
// handwritten list. The comparison is also tested directly on RankKey values, with NaN among the
// priorities. The last test shuffles one set of rows repeatedly and expects the same order each
// time.
struct ItemRow {
  qint64 id;
  qint64 nodeId;
  int minutes;  // creation time, minutes after a fixed point
};

QuizItem itemOf(const ItemRow& row) {
  // A larger minutes value means a newer item: 5 gives a creation time 300 seconds after the base.
  return QuizItem(row.id, row.nodeId, QStringLiteral("single"), QStringLiteral("q"), QStringLiteral("[]"),
                  QStringLiteral("{}"), QDateTime::fromSecsSinceEpoch(1'700'000'000 + row.minutes * 60));
}

TEST(QuizRanking, OrdersByPriorityThenAttemptsThenNewest) {
  struct Case {
    const char* name;
    std::vector<ItemRow> items;
    // Rates and weights are keyed by node id, attempts by item id. Keys are left out on purpose in
    // some cases, to exercise the defaults.
    QMap<qint64, double> rates;
    QMap<qint64, double> weights;
    QMap<qint64, int> attempts;
    std::vector<qint64> expected;
  };
  // Several rows are set up so that a later rule alone would give the opposite order. In the last
  // case items 20 and 30 have no attempts entry and count as zero, so they lead, 30 first because
  // minute 5 is newer than minute 1; then come 40 with one attempt and 10 with two, although 10 is
  // the newest of all.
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

// Ordered comparisons with NaN are false, so a plain comparison of priorities would treat NaN as
// equal to both 2.0 and 1.0. Sorting with such an order is undefined behaviour in std::sort.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The four laws of a strict weak order, checked over every pair and triple of `keys`.
testing::AssertionResult isStrictWeakOrder(const std::vector<quiz_ranking::RankKey>& keys) {
  using quiz_ranking::ranksBefore;
  const auto equivalent = [](const auto& a, const auto& b) { return !ranksBefore(a, b) && !ranksBefore(b, a); };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (ranksBefore(keys[i], keys[i])) return testing::AssertionFailure() << "irreflexivity fails at " << i;
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (ranksBefore(keys[i], keys[j]) && ranksBefore(keys[j], keys[i])) {
        return testing::AssertionFailure() << "asymmetry fails at " << i << ", " << j;
      }
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (ranksBefore(keys[i], keys[j]) && ranksBefore(keys[j], keys[k]) && !ranksBefore(keys[i], keys[k])) {
          return testing::AssertionFailure() << "transitivity fails at " << i << ", " << j << ", " << k;
        }
        // This is the law a plain comparison breaks: 2.0 and NaN tie, NaN and 1.0 tie, yet 2.0 and
        // 1.0 do not.
        if (equivalent(keys[i], keys[j]) && equivalent(keys[j], keys[k]) && !equivalent(keys[i], keys[k])) {
          return testing::AssertionFailure() << "equivalence is not transitive at " << i << ", " << j << ", " << k;
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

TEST(QuizRanking, APriorityThatIsNoNumberRanksLastAndTheOrderStaysStrictWeak) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<quiz_ranking::RankKey> keys;
  };
  const std::vector<Case> cases{
      {"one NaN among numbers", {{2.0, 0, 1}, {kNaN, 0, 2}, {1.0, 0, 3}, {0.5, 0, 4}}},
      {"NaN between equal numbers", {{1.0, 1, 1}, {kNaN, 0, 2}, {1.0, 0, 3}, {kNaN, 1, 4}}},
      {"only NaN", {{kNaN, 2, 1}, {kNaN, 0, 2}, {kNaN, 1, 3}, {kNaN, 0, 4}}},
      {"NaN beside infinities and zeros",
       {{inf, 0, 1}, {-inf, 0, 2}, {kNaN, 0, 3}, {0.0, 0, 4}, {-0.0, 0, 5}, {kNaN, 0, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(isStrictWeakOrder(c.keys));
    for (const auto& key : c.keys) {
      for (const auto& other : c.keys) {
        // Even negative infinity has to come before NaN. The list with only NaN keys skips this
        // check and is covered by the order laws alone.
        if (std::isnan(key.priority) && !std::isnan(other.priority)) {
          EXPECT_TRUE(quiz_ranking::ranksBefore(other, key)) << other.priority << " before NaN";
        }
      }
    }
  }
}

TEST(QuizRanking, NodesWithoutANumberForAPriorityGetOneOrderWhateverTheInputOrder) {
  // Node 2's rate and node 4's weight are NaN (a broken stored value); every item has its own creation
  // time, so exactly one order is right: both NaN nodes after the others, newest first among them.
  std::vector<ItemRow> rows;
  // Ids 10 to 17 go round nodes 1 to 4, so node 1 owns 10 and 14, node 2 owns 11 and 15, and a
  // higher id is also newer.
  for (int i = 0; i < 8; ++i) rows.push_back({10 + i, 1 + i % 4, i});
  const QMap<qint64, double> rates{{1, 0.2}, {2, kNaN}, {3, 0.9}, {4, 0.5}};
  const QMap<qint64, double> weights{{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, kNaN}};
  // Node 3 leads with rate 0.9, then node 1 with 0.2, each newest first. The items of nodes 2 and
  // 4 interleave by age, since their priorities tie as NaN.
  const std::vector<qint64> expected{16, 12, 14, 10, 17, 15, 13, 11};
  std::mt19937 random(20261216);
  for (int round = 0; round < 500; ++round) {
    std::shuffle(rows.begin(), rows.end(), random);
    std::vector<QuizItem> items;
    for (const ItemRow& row : rows) items.push_back(itemOf(row));
    std::vector<qint64> order;
    for (const QuizItem& item : quiz_ranking::ranked(items, rates, weights, {})) order.push_back(item.id());
    // The assertion ends the test at the first wrong round, which avoids hundreds of repeated
    // failures.
    ASSERT_EQ(order, expected) << "round " << round;
  }
}

}  // namespace
