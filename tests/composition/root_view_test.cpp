// The root view renders the router's page stack in a StackView: go, push and pop drive it, and
// screenshots of the start page and two routes are kept for a human look. A popup still open when the
// view is rebuilt is answered with nothing, and a window closes without a warning, with the notice of a
// copy that cannot open its data as with the root view.

#include "composition/root_view.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "platform/platform_providers.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"

#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

using test_support::findItem;
using test_support::InMemoryPreferenceStore;
using test_support::LogCapture;
using test_support::saveScreenshot;
using test_support::waitUntil;

namespace {

class RootViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "needs an X server (run through ./test.sh)";
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The shell's view model reaches the router through the application's container.
    rx::ProviderContainer::setRoot(&container_);
    window_.resize(1280, 720);
    root_ = createRootView(engine_, window_, router_);
    ASSERT_NE(root_, nullptr);
    window_.show();
    ASSERT_TRUE(waitUntil([&] { return window_.isExposed(); }));
    stack_ = root_->findChild<QQuickItem*>(QStringLiteral("routerStack"));
    ASSERT_NE(stack_, nullptr);
  }

  void TearDown() override {
    delete root_;
    root_ = nullptr;
    rx::ProviderContainer::setRoot(nullptr);
  }

  int depth() const { return stack_->property("depth").toInt(); }
  QString currentPage() const {
    auto* item = stack_->property("currentItem").value<QQuickItem*>();
    return item ? item->property("pageName").toString() : QString();
  }
  // Waits for the stack to settle on `pages` pages with `page` on top (transitions run asynchronously).
  bool settlesOn(int pages, const QString& page) {
    return waitUntil([&] { return depth() == pages && currentPage() == page && !stack_->property("busy").toBool(); });
  }

  std::shared_ptr<AppRouter> routerPtr_ = std::make_shared<AppRouter>();
  AppRouter& router_ = *routerPtr_;
  rx::ProviderContainer container_{{
      appRouterProvider.overrideWithValue(routerPtr_),
      preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
  }};
  QQuickWindow window_;
  QQmlEngine engine_;
  QQuickItem* root_ = nullptr;
  QQuickItem* stack_ = nullptr;
};

}  // namespace

TEST_F(RootViewTest, GoPushAndPopDriveTheStackView) {
  ASSERT_TRUE(settlesOn(1, QStringLiteral("TodayPage")));
  saveScreenshot(window_, QStringLiteral("root-view-today"));

  router_.push(QStringLiteral("/lectures/7?seekMs=1500&play=1"));
  ASSERT_TRUE(settlesOn(2, QStringLiteral("LectureDetailPage"))) << depth() << currentPage().toStdString();
  saveScreenshot(window_, QStringLiteral("route-lecture-detail"));

  router_.push(QStringLiteral("/review/quiz/3?lectures=4,,x,4,9"));
  ASSERT_TRUE(settlesOn(3, QStringLiteral("QuizSessionPage")));
  saveScreenshot(window_, QStringLiteral("route-quiz-session"));

  router_.pop();
  ASSERT_TRUE(settlesOn(2, QStringLiteral("LectureDetailPage")));

  router_.pushReplacement(QStringLiteral("/me/settings"));
  ASSERT_TRUE(settlesOn(2, QStringLiteral("ProfileSettingsPage")));

  router_.go(QStringLiteral("/review"));
  ASSERT_TRUE(settlesOn(1, QStringLiteral("ReviewPage")));

  // Nothing to pop: the start page comes back.
  router_.pop();
  ASSERT_TRUE(settlesOn(1, QStringLiteral("TodayPage")));
}

TEST_F(RootViewTest, ATabButtonGoesToItsTab) {
  ASSERT_TRUE(settlesOn(1, QStringLiteral("TodayPage")));
  auto* tab = findItem(root_, QStringLiteral("tab_LecturesPage"));
  ASSERT_NE(tab, nullptr);
  QMetaObject::invokeMethod(tab, "clicked");
  ASSERT_TRUE(settlesOn(1, QStringLiteral("LecturesPage")));
  EXPECT_EQ(router_.location(), QStringLiteral("/lectures"));
}

TEST_F(RootViewTest, ARebuiltViewFollowsTheRouterAndTheOldOneHearsNothing) {
  ASSERT_TRUE(settlesOn(1, QStringLiteral("TodayPage")));
  // A change of language rebuilds the root view; the router lives on.
  delete root_;
  root_ = createRootView(engine_, window_, router_);
  ASSERT_NE(root_, nullptr);
  stack_ = root_->findChild<QQuickItem*>(QStringLiteral("routerStack"));
  ASSERT_NE(stack_, nullptr);

  LogCapture log;
  router_.push(QStringLiteral("/lectures/7"));
  ASSERT_TRUE(settlesOn(2, QStringLiteral("LectureDetailPage")));
  EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// Each kind of popup a flow can wait for, still open when the root view is rebuilt (as the screen tests'
// harness does between cases): its asker is answered with nothing, so the flow ends.
TEST_F(RootViewTest, APopupStillOpenWhenTheViewIsRebuiltIsAnsweredWithNothing) {
  ASSERT_TRUE(settlesOn(1, QStringLiteral("TodayPage")));
  QmlDialogPort port(ScreenHost::instance());
  const struct {
    const char* kind;
    std::function<QCoro::Task<bool>()> ask;  // whether an answer came
  } kinds[] = {
      {"confirm",
       [&port]() -> QCoro::Task<bool> {
         ConfirmDialogRequest request{.title = QStringLiteral("Delete this class?"),
                                      .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Delete")};
         auto asking = port.confirm(std::move(request));
         const std::optional<bool> answer = co_await std::move(asking);
         co_return answer.has_value();
       }},
      {"text input",
       [&port]() -> QCoro::Task<bool> {
         TextInputRequest request{.title = QStringLiteral("Rename"), .initialText = QStringLiteral("Week 3"),
                                  .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Save")};
         auto asking = port.textInput(std::move(request));
         const std::optional<QString> answer = co_await std::move(asking);
         co_return answer.has_value();
       }},
      {"sheet",
       [&port]() -> QCoro::Task<bool> {
         NamedViewRequest request{.name = QStringLiteral("shared/dialogs/PauseSettingSheet.qml")};
         auto asking = port.sheet(std::move(request));
         const std::optional<QVariant> answer = co_await std::move(asking);
         co_return answer.has_value();
       }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    bool ended = false;
    bool answered = true;
    auto flow = [&]() -> QCoro::Task<void> {
      auto asking = k.ask();
      answered = co_await std::move(asking);
      ended = true;
    };
    auto running = flow();
    QObject* host = root_->findChild<QObject*>(QStringLiteral("dialogHost"));
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !host->property("open").toMap().isEmpty(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));  // the opening transition

    delete root_;
    root_ = createRootView(engine_, window_, router_);
    ASSERT_NE(root_, nullptr);
    stack_ = root_->findChild<QQuickItem*>(QStringLiteral("routerStack"));
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(answered);
  }
}

// A window that closes with the notice of a copy that cannot open its data, and one that closes with the
// root view after the router has gone: nothing is logged.
TEST(RootViewClosing, AWindowClosesWithoutAWarning) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run through ./test.sh)";
  }
  QQuickStyle::setStyle(QStringLiteral("Material"));
  for (const bool notice : {true, false}) {
    SCOPED_TRACE(notice ? "notice" : "root view");
    auto window = std::make_unique<QQuickWindow>();
    window->resize(800, 600);
    // The engine is the window's child, made before the view, as the host program's.
    auto* engine = new QQmlEngine(window.get());
    // The view's router is the test's alone (as a screen test's own router), so it goes when reset below.
    auto router = std::make_unique<AppRouter>();
    auto container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        appRouterProvider.overrideWithValue(std::make_shared<AppRouter>()),
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
    });
    rx::ProviderContainer::setRoot(container.get());
    QQuickItem* view = notice ? createNoticeView(*engine, *window, QStringLiteral("Tallowin cannot write to its data folder"))
                              : createRootView(*engine, *window, *router);
    ASSERT_NE(view, nullptr);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));

    LogCapture log;
    // The application's router and container may go before the window's views, as the program ends.
    rx::ProviderContainer::setRoot(nullptr);
    container.reset();
    router.reset();
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
  }
}
