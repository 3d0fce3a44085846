// The today page's content rule, and its view model over the real database: the due counts arriving
// after the courses, its ways on, and pull-to-refresh.

#include "features/today/presentation/today_content.h"
#include "features/today/presentation/today_view_model.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"

#include "features/course_list/course_screen_fixture.h"

#include "support/gate.h"

#include <gtest/gtest.h>

using test_support::addDuePoints;
using test_support::CourseScreenTest;
using test_support::Gate;
using test_support::waitUntil;

namespace {

// Checks the today page in two layers: todayContent as a plain function over hand-built courses
// and due maps, then TodayViewModel reading the fixture's container_ and database. In the view
// model tests, provider overrides go in through makeScreenContainer before viewModel() builds a
// model from container_, and courses and due points are written before that model first loads.
// Results arrive asynchronously, so the tests wait on a visible state, such as loading() turning
// false or the review title changing, before they assert the rest.
Course course(qint64 id) {
  return Course(id, 1, QStringLiteral("Course %1").arg(id), QString(), QString(), QString(),
                QDateTime::fromSecsSinceEpoch(1'700'000'000 - id * 60));
}

// Courses with the ids given, in that order (the list's order, newest first).
std::vector<Course> courses(std::initializer_list<qint64> ids) {
  std::vector<Course> list;
  for (const qint64 id : ids) list.push_back(course(id));
  return list;
}

// The timestamps from course() fall as ids rise, so course 7 carries the earliest one and is still
// expected first: the order of the list decides, not the time. In the third case the title adds up
// the whole map, 3 + 2 + 0 = 5, although course 1 has no row among the five, and the zero for
// course 5 reads like a missing entry.
TEST(TodayContent, TitlesAndTheNewestCoursesWithTheirDueCounts) {
  const AppLocalizations& t = l10n::tr();
  const struct {
    const char* name;
    std::vector<Course> courses;
    QMap<qint64, int> due;
    QString reviewTitle;
    QString coursesSubtitle;
    std::vector<TodayRecentCourse> recent;
  } cases[] = {
      {"no course", {}, {}, t.todayReview(), t.addFirstCourse(), {}},
      {"seven courses: five newest, in list order",
       courses({7, 6, 5, 4, 3, 2, 1}),
       {},
       t.todayReview(),
       t.courseCount(7),
       {{7, "Course 7", t.openCourseHub()},
        {6, "Course 6", t.openCourseHub()},
        {5, "Course 5", t.openCourseHub()},
        {4, "Course 4", t.openCourseHub()},
        {3, "Course 3", t.openCourseHub()}}},
      {"3 due among the first five and 2 beyond them",
       courses({7, 6, 5, 4, 3, 2, 1}),
       {{6, 3}, {1, 2}, {5, 0}},
       t.todayReviewCount(5),
       t.courseCount(7),
       {{7, "Course 7", t.openCourseHub()},
        {6, "Course 6", t.dueForReview(3)},
        {5, "Course 5", t.openCourseHub()},
        {4, "Course 4", t.openCourseHub()},
        {3, "Course 3", t.openCourseHub()}}},
      {"one point due in the only course", courses({9}), {{9, 1}}, t.todayReviewCount(1), t.courseCount(1),
       {{9, "Course 9", t.dueForReview(1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TodayContent content = todayContent(c.courses, c.due);
    EXPECT_EQ(content.reviewTitle, c.reviewTitle);
    EXPECT_EQ(content.coursesSubtitle, c.coursesSubtitle);
    EXPECT_EQ(content.recentCourses, c.recent);
  }
}

class TodayViewModelTest : public CourseScreenTest {
 protected:
  // Each call builds a new model from whatever container_ holds then, so an override has to be
  // installed first.
  std::unique_ptr<TodayViewModel> viewModel() { return std::make_unique<TodayViewModel>(*container_); }
};

TEST_F(TodayViewModelTest, TheDueCountsFollowTheCoursesWhenTheyArrive) {
  // The due counts are computed from the database as always, but only once the test lets them.
  auto dueGate = std::make_shared<Gate>();
  // Captures belong to the lambda object and not to the coroutine frame, so the gate is copied
  // into a local before the first suspension. For the same reason ref, a reference, is used only
  // before the gate is awaited.
  makeScreenContainer({todayDueProvider.overrideWith([dueGate](rx::Ref& ref) -> QCoro::Task<QMap<qint64, int>> {
    const std::shared_ptr<Gate> gate = dueGate;
    const std::shared_ptr<StudentModelService> model = ref.watch(studentModelServiceProvider);
    co_await *gate;
    co_return co_await model->todayDueAcrossCourses();
  })});
  std::vector<qint64> ids;
  // The second argument rises with i, which makes ids.at(6) the newest course and ids.at(0) the
  // oldest. The five rows are therefore ids 6 down to 2.
  for (int i = 0; i < 7; ++i) ids.push_back(addCourse(QStringLiteral("Course %1").arg(i), i));
  addDuePoints(ids.at(5), 3);  // among the five newest
  addDuePoints(ids.at(0), 2);  // the oldest, beyond them

  const auto model = viewModel();
  // Loading ends while the gate is still closed, so the page must not wait for the due counts
  // before it shows the courses.
  ASSERT_TRUE(waitUntil([&] { return !model->loading(); }));
  const AppLocalizations& t = l10n::tr();
  EXPECT_EQ(model->error(), QString());
  EXPECT_EQ(model->reviewTitle(), t.todayReview());
  EXPECT_EQ(model->coursesSubtitle(), t.courseCount(7));
  ASSERT_EQ(model->recentCourses().size(), 5);
  for (const QVariant& row : model->recentCourses()) {
    EXPECT_EQ(row.toMap().value(QStringLiteral("subtitle")).toString(), t.openCourseHub());
  }
  EXPECT_EQ(model->recentCourses().at(0).toMap().value(QStringLiteral("id")).toLongLong(), ids.at(6));

  // From here the override can finish. The title is expected to reach 3 + 2 = 5, the oldest
  // course's points included.
  dueGate->open();
  ASSERT_TRUE(waitUntil([&] { return model->reviewTitle() == t.todayReviewCount(5); }))
      << model->reviewTitle().toStdString();
  // Row 1 is ids.at(5), the second newest course, which holds the 3 points; row 0 has none and
  // keeps the hub text.
  EXPECT_EQ(model->recentCourses().at(1).toMap().value(QStringLiteral("subtitle")).toString(), t.dueForReview(3));
  EXPECT_EQ(model->recentCourses().at(0).toMap().value(QStringLiteral("subtitle")).toString(), t.openCourseHub());
}

TEST_F(TodayViewModelTest, FailedDueCountsCountAsNoneAndAFailedListIsShownAsAnError) {
  // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
  // exception ends up in the task instead of leaving the provider call directly.
  makeScreenContainer({todayDueProvider.overrideWith([](rx::Ref&) -> QCoro::Task<QMap<qint64, int>> {
    throw std::runtime_error("due counts unavailable");
    co_return QMap<qint64, int>();
  })});
  const qint64 id = addCourse(QStringLiteral("Statistics"));
  // Four points really are in the database, so the plain review title below shows that the failure
  // is counted as none.
  addDuePoints(id, 4);
  const auto model = viewModel();
  ASSERT_TRUE(waitUntil([&] { return !model->loading(); }));
  EXPECT_EQ(model->reviewTitle(), l10n::tr().todayReview());
  EXPECT_EQ(model->recentCourses().at(0).toMap().value(QStringLiteral("subtitle")).toString(),
            l10n::tr().openCourseHub());

  // The course list fails on a closed database.
  database_->close();
  model->refresh();
  // The failure arrives later than the refresh() call, hence the wait; an error must also end the
  // loading state.
  ASSERT_TRUE(waitUntil([&] { return !model->error().isEmpty(); }));
  EXPECT_FALSE(model->loading());
}

TEST_F(TodayViewModelTest, TilesLeadOnAndARefreshLoadsBothAgain) {
  const qint64 first = addCourse(QStringLiteral("Algebra"), 0);
  const auto model = viewModel();
  // Waits for the due counts as well as the list. A first load still running could otherwise pick
  // up the rows written further down and spoil the check that they stay hidden.
  ASSERT_TRUE(waitUntil([&] { return !model->loading() && !container_->read(todayDueProvider).isLoading(); }));
  EXPECT_EQ(model->coursesSubtitle(), l10n::tr().courseCount(1));

  model->openReview();
  model->openCourses();
  model->openCourse(first);
  // The review and lecture pages are reached with go, a single course with push.
  EXPECT_EQ(nav_->calls(), (QStringList{QStringLiteral("go /review"), QStringLiteral("go /lectures"),
                                        QStringLiteral("push /courses/%1").arg(first)}));

  // Rows written behind the providers' backs show only after a refresh.
  const qint64 second = addCourse(QStringLiteral("Biology"), 1);
  addDuePoints(second, 2);
  // The condition is never true, so this just spends 50 ms, time in which an unrequested reload
  // would show itself.
  waitUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(model->coursesSubtitle(), l10n::tr().courseCount(1));
  model->refresh();
  // The due count of 2 comes from the new course alone, so this title can appear only after the
  // counts were loaded again.
  ASSERT_TRUE(waitUntil([&] { return model->reviewTitle() == l10n::tr().todayReviewCount(2); }))
      << model->reviewTitle().toStdString();
  EXPECT_EQ(model->coursesSubtitle(), l10n::tr().courseCount(2));
  // Biology was added with 1 against Algebra's 0, so it is the newer course and takes the first
  // row.
  EXPECT_EQ(model->recentCourses().at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Biology"));
}

}  // namespace
