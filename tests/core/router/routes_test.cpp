// Every location builder leads the router to its page with the arguments the builder was given, without
// a detour through the fallback.

#include "core/router/routes.h"

#include "core/router/app_router.h"

#include <gtest/gtest.h>

namespace {

// The location serves twice: it is the input to the router and also the location the resolved page
// must report.
struct BuiltRoute {
  QString location;
  const char* page;
  QVariantMap arguments;
};

// Matches what the router gives a lecture page: both flags present, "seekMs" only when a position
// was asked for.
QVariantMap lecture(qint64 id, bool play = false, bool stt = false) {
  return {{"recordingId", id}, {"play", play}, {"stt", stt}};
}

TEST(Routes, EachBuilderLeadsToItsPageWithItsArguments) {
  // A position of 0 is a real one and must reach the page, unlike an unset position, which leaves
  // the key out. In the same way a quiz without chosen lectures has no "lectureIds" key, not an
  // empty list. For a book, the course id 2 appears only in the location; the page gets just the
  // book id 8.
  const BuiltRoute cases[] = {
      {routes::today(), "TodayPage", {}},
      {routes::lectures(), "LecturesPage", {}},
      {routes::review(), "ReviewPage", {}},
      {routes::me(), "LearnerPage", {}},
      {routes::lecture(7), "LectureDetailPage", lecture(7)},
      {routes::lecture(7, {.stt = true}), "LectureDetailPage", lecture(7, false, true)},
      {routes::lecture(7, {.seekMs = 1500, .play = true}), "LectureDetailPage",
       [] {
         auto a = lecture(7, true);
         a.insert("seekMs", 1500);
         return a;
       }()},
      {routes::lecture(7, {.seekMs = 0}), "LectureDetailPage",
       [] {
         auto a = lecture(7);
         a.insert("seekMs", 0);
         return a;
       }()},
      {routes::newLecture(), "RecordingPage", {}},
      {routes::newLecture(3), "RecordingPage", {{"courseId", 3}}},
      {routes::liveText(4), "LiveTextPage", {}},
      {routes::bookmarks(4), "BookmarksPage", {}},
      {routes::course(2), "CourseHubPage", {{"courseId", 2}}},
      {routes::courseBooks(2), "CourseBooksPage", {{"courseId", 2}}},
      {routes::courseBook(2, 8), "CourseBookDetailPage", {{"bookId", 8}}},
      {routes::courseBookReader(2, 8), "CourseBookReaderPage", {{"bookId", 8}}},
      {routes::knowledgeMap(5), "KnowledgeGraphPage", {{"courseId", 5}}},
      {routes::quiz(3), "QuizSessionPage", {{"courseId", 3}, {"dueOnly", false}}},
      {routes::quiz(3, {4, 9}),
       "QuizSessionPage",
       {{"courseId", 3}, {"dueOnly", false}, {"lectureIds", QVariantList{4, 9}}}},
      {routes::aiSettings(), "AiSettingsPage", {}},
      {routes::profileSettings(), "ProfileSettingsPage", {}},
      {routes::account(), "AccountPage", {}},
      {routes::login(), "LoginPage", {}},
      {routes::registration(), "RegisterPage", {}},
      {routes::forgotPassword(), "ForgotPasswordPage", {}},
  };
  // One router serves the whole table, so resolving a location must not depend on those resolved
  // before it.
  AppRouter router;
  for (const BuiltRoute& c : cases) {
    // The loop does not stop at a failed expectation, so the trace names the location it belongs
    // to.
    SCOPED_TRACE(c.location.toStdString());
    const RoutePage page = router.resolve(c.location);
    EXPECT_EQ(page.pageName, QString::fromUtf8(c.page));
    // A location the router does not know would come back as "/lectures", so equality rules out
    // the fallback.
    EXPECT_EQ(page.location, c.location) << "no redirect";
    EXPECT_EQ(page.arguments, c.arguments) << QVariant(page.arguments).toString().toStdString();
  }
}

}  // namespace
