/*
 * Checks the state that tells which recordings are being refined and which refinements failed. A
 * test reports phases through the controller's mark(), which moves a recording's id between the
 * running and the failed set and publishes a new state. Listeners on the whole state hear of each
 * report, while listeners on a selected part hear only of real changes to that part.
 */
#include "core/providers/speaker_refine_ui_controller.h"

#include <gtest/gtest.h>

namespace {

struct Report {
  qint64 recordingId;
  SpeakerRefinePhase phase;
};

// The sets are what must remain after the last report. The name is also used as the test's suffix,
// so it has to be unique and may hold only letters, digits and underscores.
struct MarkCase {
  const char* name;
  std::vector<Report> reports;
  QSet<qint64> running;
  QSet<qint64> failed;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class SpeakerRefineMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SpeakerRefineMark, MovesIdsBetweenTheSets) {
  const MarkCase& c = GetParam();
  rx::ProviderContainer container;
  int published = 0;
  // Subscribing does not call the listener by itself, so the counter holds only what the reports
  // published.
  auto subscription = container.listen(speakerRefineUiProvider, [&](const SpeakerRefineUiState&) { ++published; });
  const auto controller = container.read(speakerRefineUiProvider.notifier);

  for (const Report& report : c.reports) controller->mark(report.recordingId, report.phase);

  const SpeakerRefineUiState state = container.read(speakerRefineUiProvider);
  EXPECT_EQ(state.running(), c.running);
  EXPECT_EQ(state.failed(), c.failed);
  EXPECT_EQ(published, int(c.reports.size()));  // every report publishes, also one that changes nothing
}

using enum SpeakerRefinePhase;

// An id is in at most one set at a time, and the latest report decides. In SeveralRecordings, 1
// and 2 start, 1 succeeds and leaves, and 3 fails without having started, which gives running {2}
// and failed {3}. Success without a start is accepted and leaves both sets empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerRefineMark,
    ::testing::Values(MarkCase{"StartedTwice", {{1, started}, {1, started}}, {1}, {}},
                      MarkCase{"SucceededAfterFailed", {{1, started}, {1, failed}, {1, succeeded}}, {}, {}},
                      MarkCase{"FailedThenRestarted", {{1, failed}, {1, started}}, {1}, {}},
                      MarkCase{"Failed", {{4, started}, {4, failed}}, {}, {4}},
                      MarkCase{"SeveralRecordings", {{1, started}, {2, started}, {1, succeeded}, {3, failed}}, {2}, {3}},
                      MarkCase{"SucceededWithoutStart", {{9, succeeded}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerRefineUiState, StartsEmptyAndReportsRunningIds) {
  rx::ProviderContainer container;
  EXPECT_EQ(container.read(speakerRefineUiProvider), SpeakerRefineUiState());
  const auto controller = container.read(speakerRefineUiProvider.notifier);

  std::vector<std::pair<bool, bool>> runningChanges;
  // The previous value can be dereferenced because the selection already has one when the
  // subscription is made.
  auto subscription = container.listen(
      speakerRefineUiProvider.select([](const SpeakerRefineUiState& s) { return s.isRunning(5); }),
      [&](const std::optional<bool>& previous, const bool& next) { runningChanges.emplace_back(*previous, next); });
  controller->mark(5, SpeakerRefinePhase::started);
  // Publishes a state, but isRunning(5) stays true, so no pair is recorded for it.
  controller->mark(6, SpeakerRefinePhase::started);
  controller->mark(5, SpeakerRefinePhase::succeeded);
  // The lecture screen reloads when its recording's refinement turns from running to not running.
  EXPECT_EQ(runningChanges, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));

  const SpeakerRefineUiState state = container.read(speakerRefineUiProvider);
  EXPECT_TRUE(state.isRunning(6));
  // An empty set replaces the old one, while std::nullopt, as in the next lines, keeps it.
  EXPECT_EQ(state.copyWith(QSet<qint64>{}).running(), QSet<qint64>{});
  EXPECT_EQ(state.copyWith(std::nullopt, QSet<qint64>{7}).failed(), QSet<qint64>{7});
  EXPECT_TRUE(state.copyWith(std::nullopt, QSet<qint64>{7}).isRunning(6));
}

}  // namespace
