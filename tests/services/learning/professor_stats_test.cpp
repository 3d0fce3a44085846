// The stored statistics of a lecturer: numbers of any size read back held within the integer range.

#include "services/learning/professor_stats.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(ProfessorStatsNumbers, AreTruncatedAndHeldAtTheEndsOfTheRange) {
  const struct {
    const char* number;
    qint64 expected;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"-7", -7},
      {"2.9", 2},
      {"-2.9", -2},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},   // the first number past the signed range
      {"18446744073709551615", kMax},  // the largest unsigned number, not -1
      {"-9223372036854775808", kMin},
      {"1e300", kMax},
      {"-1e300", kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string text = std::string(R"({"lectureCount":)") + c.number + R"(,"topTerms":[{"term":"t","count":)" +
                             c.number + "}]}";
    const ProfessorStats stats = ProfessorStats::fromJson(nlohmann::ordered_json::parse(text));
    EXPECT_EQ(stats.lectureCount(), c.expected);
    ASSERT_EQ(stats.topTerms().size(), 1);
    EXPECT_EQ(stats.topTerms().front().count, c.expected);
  }
}

}  // namespace
