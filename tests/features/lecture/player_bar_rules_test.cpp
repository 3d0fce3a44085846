// What the player bar shows of the playback state: total, slider range and value, time text, seek target.

#include "features/lecture/widgets/player_bar_rules.h"

#include <gtest/gtest.h>

namespace {

using player_bar_rules::seekTarget;
using player_bar_rules::sliderMaximum;
using player_bar_rules::sliderValue;
using player_bar_rules::timeText;
using player_bar_rules::totalMs;

// Checks the player bar's display arithmetic row by row: the duration gives the total, the total
// gives the slider's maximum, and the position is held between 0 and that maximum. With no
// duration, a position of 4'000 gives total 0, maximum 1 and value 1, while the text still shows
// the real 00:04. Times drop the part of a second, and minutes run on past 59, so 3'725'000 ms
// reads 62:05. A second table covers the way back, from slider value to seek position.
TEST(PlayerBarRules, TheSliderRunsToTheTotalButAtLeastToOne) {
  const struct {
    const char* name;
    std::optional<qint64> duration;
    qint64 position;
    qint64 total;
    qint64 maximum;
    qint64 value;
    const char* text;
  } cases[] = {
      {"no duration reported yet", std::nullopt, 0, 0, 1, 0, "00:00 / 00:00"},
      {"a position before any duration", std::nullopt, 4'000, 0, 1, 1, "00:04 / 00:00"},
      {"three parts of 60, 60 and 30 s", 150'000, 90'400, 150'000, 150'000, 90'400, "01:30 / 02:30"},
      {"a position past the end", 61'000, 61'700, 61'000, 61'000, 61'000, "01:01 / 01:01"},
      {"a negative position", 30'000, -500, 30'000, 30'000, 0, "00:00 / 00:30"},
      {"over an hour", 3'725'000, 3'599'999, 3'725'000, 3'725'000, 3'599'999, "59:59 / 62:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(totalMs(c.duration), c.total);
    EXPECT_EQ(sliderMaximum(c.total), c.maximum);
    EXPECT_EQ(sliderValue(c.position, c.maximum), c.value);
    EXPECT_EQ(timeText(c.position, c.total), QString::fromLatin1(c.text));
  }
}

TEST(PlayerBarRules, ASliderValueSeeksToTheNearestMillisecond) {
  const struct {
    double value;
    qint64 target;
  } cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {89'999.6, 90'000}, {90'000.4, 90'000}, {1.0, 1}};
  for (const auto& c : cases) {
    // Halves round up, so 0.5 gives 1 and 0.49 gives 0; plain truncation would turn 89'999.6 into
    // 89'999.
    EXPECT_EQ(seekTarget(c.value), c.target) << c.value;
  }
}

}  // namespace
