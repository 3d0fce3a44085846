// The bookmarks page opened through the router in the application's root view, in English, Arabic
// (mirrored) and Traditional Chinese: the same empty state for a recording that exists and for an id of
// none; the filter and the floating button do nothing; the back arrow pops. Screenshots go to
// build/screenshots/.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "data/app_database.h"
#include "l10n/l10n.h"

#include "support/await.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QQuickItem>
#include <QTest>

using namespace test_support;

namespace {

class BookmarksScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

  // Every text shown in the page, in scene order.
  static QStringList textsIn(QQuickItem* item) {
    QStringList texts;
    if (item->isVisible()) {
      const QVariant text = item->property("text");
      if (text.isValid() && !text.toString().isEmpty()) texts.append(text.toString());
      for (QQuickItem* child : item->childItems()) texts.append(textsIn(child));
    }
    return texts;
  }
};

TEST_P(BookmarksScreenTest, TheSameEmptyStateForAnyRecording) {
  ScreenHarness screen(language(), {}, ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  const auto router = screen.container().read(appRouterProvider);
  RecordingsCompanion::InsertOptions options;
  options.audioPath = QStringLiteral("recordings/rec_1.wav");
  options.durationSec = 60;
  const qint64 existing = awaitTask(screen.database()->recordings().insert(RecordingsCompanion::insert(
      1, 1, QStringLiteral("Lecture 1"), QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(0), std::move(options))));

  QStringList firstTexts;
  for (const qint64 id : {existing, qint64(987654)}) {
    SCOPED_TRACE(id);
    router->go(QStringLiteral("/lectures"));
    router->push(routes::bookmarks(id));
    QQuickItem* page = waitFor(screen, QStringLiteral("page_BookmarksPage"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->x() == 0; }));
    settle(std::chrono::milliseconds(250));
    const QStringList texts = textsIn(page);
    EXPECT_TRUE(texts.contains(l10n::tr().bookmarkList()));
    EXPECT_TRUE(texts.contains(l10n::tr().noBookmarks()));
    EXPECT_TRUE(texts.contains(l10n::tr().noBookmarksHint()));
    if (firstTexts.isEmpty()) {
      firstTexts = texts;
      screen.screenshot(QStringLiteral("bookmarks"));
    } else {
      EXPECT_EQ(texts, firstTexts);
    }

    // The filter and the floating button do nothing; the back arrow pops.
    click(screen, waitFor(screen, QStringLiteral("bookmarksFilter")));
    click(screen, waitFor(screen, QStringLiteral("bookmarksFab")));
    settle(std::chrono::milliseconds(250));
    EXPECT_EQ(router->location(), routes::bookmarks(id));
    click(screen, waitFor(screen, QStringLiteral("appBarBack")));
    ASSERT_TRUE(waitUntil([&] { return router->location() == QStringLiteral("/lectures"); }));
    // The page slides out and is gone before the next one comes.
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("page_BookmarksPage")) == nullptr; }));
  }
}

const auto kLanguageName = [](const auto& info) {
  return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
};

INSTANTIATE_TEST_SUITE_P(Languages, BookmarksScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);

}  // namespace
