/*
 * Checks how a location string becomes a page with typed arguments, and how the router's stack of
 * pages changes with go, push, pushReplacement and pop. The parameterized cases only resolve a
 * location; the other tests navigate and then look at the stack. Locations of shared files form a
 * path of their own: the router shows the course list at once and hands the file's path to a sink
 * in a later turn of the event loop. Tests of that path must therefore run events before they
 * judge the sink.
 */
#include "core/router/app_router.h"
#include "core/router/router_providers.h"

#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

using test_support::TempDirTest;

namespace {

// finalLocation differs from location where the router redirects, as from "/knowledge" to
// "/lectures".
struct RouteCase {
  const char* location;
  const char* page;
  const char* finalLocation;
  QVariantMap arguments;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.location; }

// A lecture page gets "play" and "stt" even when the query has neither; "seekMs" is added only
// when it is usable. QVariant compares numbers by value, so the integer width used for the ids
// does not matter.
QVariantMap lecture(qint64 id, bool play = false, bool stt = false) {
  return {{"recordingId", id}, {"play", play}, {"stt", stt}};
}

}  // namespace

class AppRouterResolve : public ::testing::TestWithParam<RouteCase> {};

TEST_P(AppRouterResolve, GivesThePageAndItsArguments) {
  const RouteCase& c = GetParam();
  AppRouter router;
  const RoutePage page = router.resolve(QString::fromUtf8(c.location));
  EXPECT_EQ(page.pageName, QString::fromUtf8(c.page));
  EXPECT_EQ(page.location, QString::fromUtf8(c.finalLocation));
  EXPECT_EQ(page.arguments, c.arguments) << QVariant(page.arguments).toString().toStdString();
}

// Malformed input is tolerated. A lecture id that is no number becomes -1, while "courseId=x" and
// "seekMs=x" are left out of the arguments. Flags count only when they are "1", so "play=true"
// reads as false. For "lectures=4,,x,4,9" the empty, the non-numeric and the repeated entry are
// skipped, which leaves 4 and 9. The redirect from "/recording/new" drops its query, so "lang"
// does not reach the page.
INSTANTIATE_TEST_SUITE_P(
    Routes, AppRouterResolve,
    ::testing::Values(
        RouteCase{"/", "TodayPage", "/", {}},
        RouteCase{"/lectures", "LecturesPage", "/lectures", {}},
        RouteCase{"/knowledge", "LecturesPage", "/lectures", {}},
        RouteCase{"/review", "ReviewPage", "/review", {}},
        RouteCase{"/me", "LearnerPage", "/me", {}},
        // "/lectures/new" is the recording screen, not a lecture with id "new".
        RouteCase{"/lectures/new?lang=ja&courseId=3", "RecordingPage", "/lectures/new?lang=ja&courseId=3",
                  {{"lang", "ja"}, {"courseId", 3}}},
        RouteCase{"/lectures/new?courseId=x", "RecordingPage", "/lectures/new?courseId=x", {}},
        RouteCase{"/recording/new?lang=ja", "RecordingPage", "/lectures/new", {}},
        RouteCase{"/lectures/abc", "LectureDetailPage", "/lectures/abc", lecture(-1)},
        RouteCase{"/lectures/7?seekMs=x&play=true", "LectureDetailPage", "/lectures/7?seekMs=x&play=true",
                  lecture(7)},
        RouteCase{"/lectures/7?seekMs=1500&play=1&stt=1", "LectureDetailPage",
                  "/lectures/7?seekMs=1500&play=1&stt=1",
                  [] { auto a = lecture(7, true, true); a.insert("seekMs", 1500); return a; }()},
        RouteCase{"/review/quiz/3?lectures=4,,x,4,9", "QuizSessionPage", "/review/quiz/3?lectures=4,,x,4,9",
                  {{"courseId", 3}, {"dueOnly", false}, {"lectureIds", QVariantList{4, 9}}}},
        RouteCase{"/review/quiz/3?due=1", "QuizSessionPage", "/review/quiz/3?due=1",
                  {{"courseId", 3}, {"dueOnly", true}}},
        RouteCase{"/knowledge/5", "KnowledgeGraphPage", "/knowledge/5", {{"courseId", 5}}},
        RouteCase{"/courses/2", "CourseHubPage", "/courses/2", {{"courseId", 2}}},
        RouteCase{"/courses/2/books", "CourseBooksPage", "/courses/2/books", {{"courseId", 2}}},
        RouteCase{"/courses/2/books/8", "CourseBookDetailPage", "/courses/2/books/8", {{"bookId", 8}}},
        RouteCase{"/courses/2/books/8/read", "CourseBookReaderPage", "/courses/2/books/8/read", {{"bookId", 8}}},
        RouteCase{"/recording/4/live", "LiveTextPage", "/recording/4/live", {}},
        RouteCase{"/recording/4/bookmarks", "BookmarksPage", "/recording/4/bookmarks", {}},
        RouteCase{"/me/ai-settings", "AiSettingsPage", "/me/ai-settings", {}},
        RouteCase{"/me/settings", "ProfileSettingsPage", "/me/settings", {}},
        RouteCase{"/me/account", "AccountPage", "/me/account", {}},
        RouteCase{"/me/register", "RegisterPage", "/me/register", {}},
        RouteCase{"/me/login", "LoginPage", "/me/login", {}},
        // Unknown locations land on the course list.
        RouteCase{"/nowhere/at/all", "LecturesPage", "/lectures", {}},
        RouteCase{"/recording/live", "LecturesPage", "/lectures", {}},
        RouteCase{"mailto:someone@example.org", "LecturesPage", "/lectures", {}}));

TEST(AppRouter, PassesTheExtraValueAsTheEmailToPrefill) {
  AppRouter router;
  router.push(QStringLiteral("/me/login"), QStringLiteral("a@b.org"));
  EXPECT_EQ(router.pages().last().arguments.value("email").toString(), QStringLiteral("a@b.org"));
  router.push(QStringLiteral("/me/forgot-password"));
  // Without an extra value the key is absent, not present with an empty text.
  EXPECT_FALSE(router.pages().last().arguments.contains("email"));
}

TEST(AppRouter, GoPushReplaceAndPopShapeTheStack) {
  AppRouter router;
  int changes = 0;
  QObject::connect(&router, &AppRouter::pagesChanged, [&] { ++changes; });
  // A new router already holds its start page, so the stack is never empty, and one page alone
  // cannot be popped.
  ASSERT_EQ(router.pages().size(), 1);
  EXPECT_FALSE(router.canPop());

  router.push(QStringLiteral("/lectures/1"));
  router.push(QStringLiteral("/recording/1/live"));
  EXPECT_EQ(router.pages().size(), 3);
  EXPECT_TRUE(router.canPop());

  router.pushReplacement(QStringLiteral("/lectures/2"));
  // Only the top page is swapped: lecture 2 takes the place of the live page, and lecture 1 stays
  // beneath it for the pop below.
  ASSERT_EQ(router.pages().size(), 3);
  EXPECT_EQ(router.location(), QStringLiteral("/lectures/2"));

  router.pop();
  EXPECT_EQ(router.location(), QStringLiteral("/lectures/1"));

  router.go(QStringLiteral("/review"));
  // go() discards the whole stack, here two pages, and leaves just its target.
  ASSERT_EQ(router.pages().size(), 1);
  EXPECT_TRUE(router.pages().first().inShell);
  // Two pushes, one replacement, one pop and one go, each signalling once.
  EXPECT_EQ(changes, 5);
}

TEST(AppRouter, PopWithNothingToPopGoesHome) {
  // Starts directly on a lecture, as a link from outside would, so there is no page beneath it to
  // return to.
  AppRouter router(QStringLiteral("/lectures/5"));
  ASSERT_FALSE(router.canPop());
  router.pop();
  // The lecture is replaced by the home page; the stack neither runs empty nor grows.
  ASSERT_EQ(router.pages().size(), 1);
  EXPECT_EQ(router.pages().first().pageName, QStringLiteral("TodayPage"));
}

class AppRouterSharedFiles : public TempDirTest {};

TEST_F(AppRouterSharedFiles, AFileLocationLandsOnTheCourseListAndStashesThePathOneTurnLater) {
  // The space and the accented letter are percent-encoded in the URL, so the final comparison also
  // proves that the path is decoded correctly.
  const QString audio = tempPath(QStringLiteral("talk é.wav"));
  {
    // The inner block closes the file, so it is complete on disk before the router looks at it.
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
  }
  // Declared before the router, because the router's sink writes to it by reference.
  std::optional<QString> pending;
  AppRouter router(QStringLiteral("/"), [&](const QString& path) { pending = path; });

  router.go(QUrl::fromLocalFile(audio).toString());
  EXPECT_EQ(router.location(), QStringLiteral("/lectures"));
  EXPECT_FALSE(pending.has_value()) << "the path must not be written inside the routing step";
  // The path arrives only when the event loop runs, so the test has to let it turn instead of
  // checking at once.
  ASSERT_TRUE(test_support::waitUntil([&] { return pending.has_value(); }));
  EXPECT_EQ(*pending, audio);
}

TEST_F(AppRouterSharedFiles, LocationsThatNameNoRegularFileLeaveThePendingPathUnchanged) {
  std::optional<QString> pending;
  AppRouter router(QStringLiteral("/"), [&](const QString& path) { pending = path; });
  // The sink must receive regular files only. A device, a folder and a missing file are ruled out
  // by looking at the file system; the last two entries give no path to look at.
  const QStringList locations = {
      QStringLiteral("file:///dev/zero"),                      // a device: copying it would fill the disk
      QUrl::fromLocalFile(tempPath()).toString(),              // a folder
      QUrl::fromLocalFile(tempPath("missing.wav")).toString(), // nothing there
      QStringLiteral("https://example.org/x?next=/Documents/Inbox/a.wav"),  // shared, but yields no path
      QStringLiteral("/no/such/route"),
  };
  for (const QString& location : locations) {
    router.go(location);
    // Rejected files land on the same page as accepted ones, so only the sink can tell the two
    // apart.
    EXPECT_EQ(router.location(), QStringLiteral("/lectures")) << location.toStdString();
  }
  // An accepted path would arrive one turn later. Without running events, the check below would
  // pass even if the router had queued one.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(pending.has_value()) << pending.value_or(QString()).toStdString();
}

TEST_F(AppRouterSharedFiles, WithoutAHandedInSinkTheRouterStillRedirectsAFileLocation) {
  const QString audio = tempPath(QStringLiteral("lecture.m4a"));
  {
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
  }
  // The router comes from its provider here, with no sink passed by the test, and the redirect has
  // to work all the same.
  rx::ProviderContainer container;
  const auto router = container.read(appRouterProvider);
  router->go(QUrl::fromLocalFile(audio).toString());
  // Runs what the navigation queued while the container and the router are still alive.
  QCoreApplication::processEvents();
  EXPECT_EQ(router->location(), QStringLiteral("/lectures"));
  // Reading the provider again must give the same object, as a second router would have a page
  // stack of its own.
  EXPECT_EQ(container.read(appRouterProvider).get(), router.get()) << "one router per run";
}
