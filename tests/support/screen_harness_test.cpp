// The screen harness's teardown lets a flow that outlives its page end before the container goes.

#include "core/rx/flows_in_flight.h"
#include "core/rx/view_model.h"

#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

using namespace test_support;

namespace {

class LateFlowViewModel : public rx::ViewModel {
 public:
  explicit LateFlowViewModel(rx::ProviderContainer& container) : rx::ViewModel(container) {}
  using rx::ViewModel::runFlow;
};

// Waits `delay` as a database write would, then says it ended.
QCoro::Task<void> endAfter(std::chrono::milliseconds delay, bool& ended) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  ended = true;
}

TEST(ScreenHarnessTeardown, AFlowStillRunningEndsBeforeTheContainerGoes) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  bool ended = false;
  {
    ScreenHarness screen(QStringLiteral("en"));
    LateFlowViewModel viewModel(screen.container());
    viewModel.runFlow(endAfter(std::chrono::milliseconds(100), ended));
    EXPECT_EQ(rx::flowsInFlight(), 1);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(rx::flowsInFlight(), 0);
}

}  // namespace
