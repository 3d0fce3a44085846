// The screen harness's teardown lets a flow that outlives its page end before the container goes, also
// one that waits for a sheet still open.

#include "core/rx/flows_in_flight.h"
#include "core/rx/view_model.h"

#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"

#include "support/await.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

using test_support::ScreenHarness;
using test_support::waitUntil;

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

// Asks for a sheet and keeps its answer.
QCoro::Task<void> askSheet(QmlDialogPort& port, std::optional<QVariant>& answer, bool& ended) {
  auto asking = port.sheet(NamedViewRequest{.name = QStringLiteral("shared/dialogs/PauseSettingSheet.qml")});
  answer = co_await std::move(asking);
  ended = true;
}

TEST(ScreenHarnessTeardown, AFlowStillRunningEndsBeforeTheContainerGoes) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  // The flows of the process, counted from here: an earlier test of the same process may have left its own.
  const int before = rx::flowsInFlight();
  bool ended = false;
  {
    ScreenHarness screen(QStringLiteral("en"));
    LateFlowViewModel viewModel(screen.container());
    viewModel.runFlow(endAfter(std::chrono::milliseconds(100), ended));
    EXPECT_EQ(rx::flowsInFlight(), before + 1);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(rx::flowsInFlight(), before);
}

// A flow that waits for a sheet still open when the harness ends is answered with nothing as the views
// go, and ends before the container does.
TEST(ScreenHarnessTeardown, AFlowWaitingForAnOpenSheetEndsWithTheViews) {
  if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  const int before = rx::flowsInFlight();
  bool ended = false;
  std::optional<QVariant> answer = QVariant(true);
  {
    ScreenHarness screen(QStringLiteral("en"));
    ASSERT_NE(screen.showRootView(), nullptr);
    LateFlowViewModel viewModel(screen.container());
    QmlDialogPort port(ScreenHost::instance());
    viewModel.runFlow(askSheet(port, answer, ended));
    ASSERT_TRUE(waitUntil([&] {
      const QObject* host = screen.window().findChild<QObject*>(QStringLiteral("dialogHost"));
      return host != nullptr && !host->property("open").toMap().isEmpty();
    }));
    EXPECT_EQ(rx::flowsInFlight(), before + 1);
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(rx::flowsInFlight(), before);
}

}  // namespace
