// The application's window closing as the host program's does (the window object goes, taking its
// children): the application's own start (launchPenwickApp, with its real root view, router, container
// and database over a data root of the test's own) in a window of this process. Every view of the root
// view must go while the provider container still lives: a view model reads providers as it goes (the
// recording page stops a recording under way), and a view model that outlived the container read freed
// memory and, from a destructor, ended the program with rx::DisposedError. Each case leaves a page open
// and closes the window: the Today page, and the recording page after a start that the sound server
// never answered (a hung PulseAudio of the test's own: the start fails after its time limit and the
// page shows why).

#include "composition/app_launch.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "features/recording/recording_session_notifier.h"
#include "services/speech/speech_service_provider.h"

#include "support/await.h"
#include "support/env_guard.h"
#include "support/private_sound_server.h"
#include "support/quick_find.h"
#include "support/screen_input.h"
#include "support/temp_database.h"
#include "support/worker_speech.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <ostream>

using namespace std::chrono_literals;
using test_support::clickItem;
using test_support::EnvGuard;
using test_support::findInScene;
using test_support::placeWorkerTestModels;
using test_support::PrivateSoundServer;
using test_support::TempDataRoot;
using test_support::waitUntil;
using test_support::workerSpeechService;

namespace {

enum class OpenPage { today, recordingAfterHungStart };

struct ClosingCase {
  const char* name;
  OpenPage page;
};

void PrintTo(const ClosingCase& closing, std::ostream* out) { *out << closing.name; }

// The item of that name once it is shown and enabled, or null after `timeout`.
QQuickItem* closingShownItem(QQuickWindow& window, const QString& name, std::chrono::milliseconds timeout = 10s) {
  QQuickItem* item = nullptr;
  waitUntil([&] {
    item = findInScene(window, name);
    return item != nullptr && item->isVisible() && item->isEnabled();
  }, timeout);
  return item != nullptr && item->isVisible() && item->isEnabled() ? item : nullptr;
}

class AppClosing : public ::testing::TestWithParam<ClosingCase> {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the test environment's X server";
    ASSERT_TRUE(base_.isValid());
    config_.emplace("XDG_CONFIG_HOME", QFile::encodeName(base_.filePath(QStringLiteral("config"))));
    dataRoot_.emplace(base_.path());
    // The recogniser is the worker's test build over models of the test's own: nothing is downloaded.
    modelRoot_ = base_.filePath(QStringLiteral("models"));
    ASSERT_EQ(placeWorkerTestModels(modelRoot_), QString());
  }

  std::vector<rx::Override> overrides() const {
    return {speechServiceProvider.overrideWithValue(
        workerSpeechService(modelRoot_, QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER)))};
  }

  QTemporaryDir base_;
  std::optional<EnvGuard> config_;
  std::optional<TempDataRoot> dataRoot_;
  QString modelRoot_;
};

TEST_P(AppClosing, EveryViewGoesWhileTheContainerLives) {
  const ClosingCase& closing = GetParam();
  std::unique_ptr<PrivateSoundServer> server;
  if (closing.page == OpenPage::recordingAfterHungStart) {
    if (!PrivateSoundServer::installed()) GTEST_SKIP() << "no pulseaudio";
    server = std::make_unique<PrivateSoundServer>();
    ASSERT_TRUE(server->up()) << "the test's own PulseAudio did not start";
    server->useInThisProcess();
  }

  auto window = std::make_unique<QQuickWindow>();
  window->resize(1280, 720);
  ASSERT_EQ(launchPenwickApp(qGuiApp, window.get(), overrides()), 0);
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
  rx::ProviderContainer* container = rx::ProviderContainer::root();
  ASSERT_NE(container, nullptr);
  ASSERT_NE(closingShownItem(*window, QStringLiteral("coursesTile"), 20s), nullptr);

  if (closing.page == OpenPage::recordingAfterHungStart) {
    container->read(appRouterProvider)->go(routes::newLecture());
    QQuickItem* mic = closingShownItem(*window, QStringLiteral("micButton"), 20s);
    ASSERT_NE(mic, nullptr);
    const auto session = container->read(recordingSessionProvider.notifier);
    ASSERT_TRUE(server->stall());
    clickItem(*window, mic);
    QQuickItem* consent = closingShownItem(*window, QStringLiteral("dialogConfirm"));
    ASSERT_NE(consent, nullptr);
    clickItem(*window, consent);
    // The recorder gives up on the silent server after its time limit; the page stays, telling why.
    ASSERT_TRUE(waitUntil([&] { return session->state().status == RecordingSessionStatus::error; }, 20s));
    ASSERT_TRUE(session->state().errorMessage.has_value());
  }

  // Whether the container still lives when the root view goes.
  QQuickItem* view = findInScene(*window, QStringLiteral("rootView"));
  ASSERT_NE(view, nullptr);
  const std::weak_ptr<const bool> life = container->lifetime();
  std::optional<bool> containerLivedAtViewEnd;
  QObject::connect(view, &QObject::destroyed, [&] { containerLivedAtViewEnd = !life.expired(); });

  window->close();
  window.reset();
  QCoreApplication::processEvents();
  ASSERT_TRUE(containerLivedAtViewEnd.has_value()) << "the root view did not go with the window";
  EXPECT_TRUE(*containerLivedAtViewEnd) << "the root view went after the provider container";
  EXPECT_TRUE(life.expired()) << "the provider container outlived the window";
  EXPECT_EQ(rx::ProviderContainer::root(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, AppClosing,
                         ::testing::Values(ClosingCase{"TodayPage", OpenPage::today},
                                           ClosingCase{"RecordingPageAfterHungStart", OpenPage::recordingAfterHungStart}),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
