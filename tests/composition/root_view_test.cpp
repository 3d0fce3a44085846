// The root view renders the router's page stack in a StackView: go, push and pop drive it, and
// screenshots of the start page and two routes are kept for a human look.

#include "composition/root_view.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "platform/platform_providers.h"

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

using namespace test_support;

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
