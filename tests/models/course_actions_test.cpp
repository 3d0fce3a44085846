// Course actions and the course data providers on a real database in a temporary data root: the
// deletion of a course with everything under it (and its refusal part-way), the edge cases of the
// writes and what the providers read after them.

#include "models/course_actions.h"

#include "models/course_providers.h"

#include "../features/courses/course_fixture.h"

#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

using test_support::awaitTask;
using test_support::rowCount;
using test_support::SeededCourse;

namespace {

// Seeds courses, calls the write under test on the object the container provides, and compares the
// outcome as row counts per table, files on disk and values read from the course providers. Each
// write is awaited, so the checks see it finished. rowsOf counts one course's rows per table, and
// none gives the map expected once the course is gone. Tests that watch for rebuilds hold their
// subscriptions in scope and let the event loop run before they read what the listeners recorded.
class CourseActionsTest : public test_support::CourseDataTest {
 protected:
  CourseActions& actions() { return *container_->read(courseActionsProvider); }

  // The keys must be the same as those of rowsOf: QMap equality compares keys as well as values,
  // so a table named in only one of the two makes the comparisons fail.
  QMap<QString, qint64> none() {
    QMap<QString, qint64> rows;
    for (const char* table : {"courses", "course_previews", "course_books", "course_arguments", "course_domains",
                              "professor_insights", "knowledge_nodes", "lecture_courses", "recording_materials",
                              "quiz_items", "quiz_attempts", "student_node_states"}) {
      rows[table] = 0;
    }
    return rows;
  }

  // The trigger fires for each row about to be deleted, so it stops a deletion only if the course
  // has an insight row. ABORT undoes just the failing statement; earlier deletes come back only if
  // the caller rolls its transaction back.
  void blockInsightDeletes() {
    awaitTask(database_->customStatement(QStringLiteral(
        "CREATE TRIGGER block_insight_deletes BEFORE DELETE ON professor_insights "
        "BEGIN SELECT RAISE(ABORT, 'insight deletes blocked'); END")));
  }
};

TEST_F(CourseActionsTest, DeleteCourseRemovesItsRowsAndFilesAndKeepsItsRecordings) {
  const SeededCourse doomed = seedFullCourse(QStringLiteral("Doomed"));
  const SeededCourse other = seedFullCourse(QStringLiteral("Other"));
  const QMap<QString, qint64> otherBefore = rowsOf(other);
  // Every count has to start above zero. A table with no rows would match the expected zeros after
  // the deletion without showing that anything was deleted.
  for (auto it = otherBefore.begin(); it != otherBefore.end(); ++it) EXPECT_GT(it.value(), 0) << it.key().toStdString();
  ASSERT_EQ(rowsOf(doomed), otherBefore);

  // A material row whose path lies outside the course's folder: its file is not the deletion's to take.
  const QString foreign = writeFile(QStringLiteral("elsewhere/keep.txt"));
  CourseBooksCompanion::InsertOptions options;
  options.localPath = foreign;
  awaitTask(database_->courseBooks().insert(CourseBooksCompanion::insert(
      doomed.courseId, QStringLiteral("foreign"), QStringLiteral("local"), QStringLiteral("foreign"), at(0),
      std::move(options))));

  // Loading the names before the deletion makes the later read meaningful: it must show a rebuilt
  // map and not the one already held.
  const QMap<qint64, LectureCourseName> namesBefore = awaitTask(container_->future(lectureCourseNamesProvider));
  EXPECT_EQ(namesBefore.value(doomed.recordingIds.at(0)), (LectureCourseName{doomed.courseId, "Doomed"}));

  test_support::LogCapture logs;
  awaitTask(actions().deleteCourse(doomed.courseId));

  EXPECT_EQ(rowsOf(doomed), none());
  EXPECT_EQ(rowsOf(other), otherBefore);
  // Only the links to the course go. Its two recordings and their four segments stay.
  EXPECT_EQ(recordingsOf(doomed), 2);
  EXPECT_EQ(segmentsOf(doomed), 4);
  for (const QString& file : doomed.files) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  for (const QString& file : other.files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  EXPECT_TRUE(QFileInfo::exists(foreign));
  // The course's files are removed, but its folder stays.
  EXPECT_TRUE(QFileInfo(QDir(root_).filePath(QStringLiteral("course_books/%1").arg(doomed.courseId))).isDir());
  // The file that was left alone is reported in a warning with its path, so the leftover can be
  // traced.
  EXPECT_TRUE(test_support::LogCapture::warnings().join('\n').contains(foreign));

  const QMap<qint64, LectureCourseName> names = awaitTask(container_->future(lectureCourseNamesProvider));
  for (const qint64 recording : doomed.recordingIds) EXPECT_FALSE(names.contains(recording));
  EXPECT_EQ(names.value(other.recordingIds.at(0)), (LectureCourseName{other.courseId, "Other"}));
  // A recording that has lost its course reads as an empty id and has no entry in the names map.
  for (const qint64 recording : doomed.recordingIds) {
    EXPECT_EQ(awaitTask(container_->future(lectureCourseIdProvider(recording))), std::nullopt);
  }
}

TEST_F(CourseActionsTest, DeleteCourseThatFailsPartWayKeepsEveryRowAndFileAndCanBeRepeated) {
  const SeededCourse seeded = seedFullCourse(QStringLiteral("Course"));
  const QMap<QString, qint64> before = rowsOf(seeded);
  // Set after the seeding and the first count, so that it affects nothing but the deletion.
  blockInsightDeletes();

  // The error has to reach the caller. The unchanged counts then show that the deletes made before
  // the blocked one were rolled back.
  EXPECT_THROW(awaitTask(actions().deleteCourse(seeded.courseId)), std::exception);
  EXPECT_EQ(rowsOf(seeded), before);
  // Files must not be touched until the row deletion has succeeded, because a rollback cannot
  // bring a file back.
  for (const QString& file : seeded.files) EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

  awaitTask(database_->customStatement(QStringLiteral("DROP TRIGGER block_insight_deletes")));
  // The same call has to work once the obstacle is gone, so the failed attempt may leave nothing
  // behind that blocks a second one.
  awaitTask(actions().deleteCourse(seeded.courseId));
  EXPECT_EQ(rowsOf(seeded), none());
  for (const QString& file : seeded.files) EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
}

TEST_F(CourseActionsTest, DeleteCourseWithoutMaterialsOrNodesDeletesTheRest) {
  const qint64 course = addCourse(QStringLiteral("Bare"));
  const qint64 recording = addRecording(QStringLiteral("lecture"), 0);
  link(recording, course);
  // Only a link, a preview and an insight exist, so the steps that deal with materials and
  // knowledge nodes have nothing to work on and must not stop the rest.
  awaitTask(database_->coursePreviews().insert(CoursePreviewsCompanion::insert(course, QStringLiteral("{}"), at(0))));
  awaitTask(database_->professorInsights().insert(
      ProfessorInsightsCompanion::insert(course, QStringLiteral("{}"), at(0))));

  awaitTask(actions().deleteCourse(course));
  // rowsOf takes a SeededCourse, so one is made by hand with just the course id; its other members
  // keep their defaults.
  SeededCourse seeded;
  seeded.courseId = course;
  EXPECT_EQ(rowsOf(seeded), none());
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), 1);
}

// The writes' edge cases: what each leaves in the "courses" row and which providers it rebuilds.
TEST_F(CourseActionsTest, CourseRowWritesAndTheirInvalidation) {
  // listRebuilt stands for coursesListProvider and namesRebuilt for lectureCourseNamesProvider.
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(CourseActions&, qint64)> write;
    QString expectedName;
    QString expectedProfessor;
    QString expectedSyllabus;
    bool listRebuilt;
    bool namesRebuilt;
  };
  // A blank rename is ignored and rebuilds nothing, while blank meta fields are written as empty
  // strings. Trimming covers line breaks too: "\nweeks\n" is stored as "weeks". The names map
  // carries a course's id and name, so only a real rename rebuilds it.
  const std::vector<Case> cases{
      {"blank rename", [](CourseActions& a, qint64 id) { return a.renameCourse(id, QStringLiteral("   ")); }, "Old",
       "Prof", "Syl", false, false},
      {"rename trims", [](CourseActions& a, qint64 id) { return a.renameCourse(id, QStringLiteral("  New ")); },
       "New", "Prof", "Syl", true, true},
      {"meta cleared",
       [](CourseActions& a, qint64 id) { return a.updateCourseMeta(id, QStringLiteral(" "), QString()); }, "Old",
       "", "", true, false},
      {"meta trimmed",
       [](CourseActions& a, qint64 id) {
         return a.updateCourseMeta(id, QStringLiteral(" Dr X "), QStringLiteral("\nweeks\n"));
       },
       "Old", "Dr X", "weeks", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new container for each case keeps cached values and subscriptions of the previous case out
    // of this one's counts.
    makeContainer({});
    awaitTask(database_->customStatement(QStringLiteral("DELETE FROM courses")));
    CoursesCompanion::InsertOptions options;
    options.professorName = QStringLiteral("Prof");
    options.syllabusText = QStringLiteral("Syl");
    // The row is inserted directly and not through the actions, so the set-up itself invalidates
    // no provider.
    const qint64 id = awaitTask(
        database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Old"), at(0), std::move(options))));
    int listBuilds = 0;
    int namesBuilds = 0;
    // Both subscriptions have to stay in scope until the counters are compared, or the write would
    // go unnoticed.
    auto listSub = container_->listen(coursesListProvider, [&](const auto&) { ++listBuilds; });
    auto namesSub = container_->listen(lectureCourseNamesProvider, [&](const auto&) { ++namesBuilds; });
    // Only what the write causes counts, not the first loads.
    awaitTask(container_->future(coursesListProvider));
    awaitTask(container_->future(lectureCourseNamesProvider));
    // Notifications still queued from the first loads are delivered before the counters are reset;
    // a late one would otherwise look like an effect of the write.
    QCoreApplication::processEvents();
    listBuilds = 0;
    namesBuilds = 0;

    awaitTask(c.write(actions(), id));
    QCoreApplication::processEvents();
    const Course row = awaitTask(database_->courses().getSingle(SelectQuery(database_->courses().id.equals(id))));
    EXPECT_EQ(row.name(), c.expectedName);
    EXPECT_EQ(row.professorName(), c.expectedProfessor);
    EXPECT_EQ(row.syllabusText(), c.expectedSyllabus);
    // One rebuild may notify more than once, for instance as loading and then as data, so only
    // whether a notification came is compared.
    EXPECT_EQ(listBuilds > 0, c.listRebuilt);
    EXPECT_EQ(namesBuilds > 0, c.namesRebuilt);
  }
}

TEST_F(CourseActionsTest, CreateCourseWithoutWorkspaceMakesTheDefaultOne) {
  // The set-up is finished before the delete, so the workspace found later is the one createCourse
  // made.
  awaitTask(container_->future(databaseInitProvider));
  awaitTask(database_->customStatement(QStringLiteral("DELETE FROM workspaces")));

  const qint64 id = awaitTask(actions().createCourse(QStringLiteral(" Name "), QStringLiteral(" P "), QStringLiteral(" S ")));
  const Workspace workspace = awaitTask(database_->workspaces().getSingle(SelectQuery()));
  const Course course = awaitTask(database_->courses().getSingle(SelectQuery(database_->courses().id.equals(id))));
  EXPECT_EQ(course.workspaceId(), workspace.id());
  // createCourse stores the name as given, blanks included, and trims the professor and the
  // syllabus. renameCourse does trim, so a caller that wants a clean name here has to trim it
  // first.
  EXPECT_EQ(course.name(), QStringLiteral(" Name "));
  EXPECT_EQ(course.professorName(), QStringLiteral("P"));
  EXPECT_EQ(course.syllabusText(), QStringLiteral("S"));
  EXPECT_EQ(course.semester(), QString());

  const std::vector<Course> listed = awaitTask(container_->future(coursesListProvider));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.at(0).id(), id);
}

TEST_F(CourseActionsTest, CoursesListAnswersAfterSeedingNewestFirst) {
  // Nothing has seeded this database yet: the list waits for the seed, so the demo plan is there when
  // it answers.
  const qint64 older = addCourse(QStringLiteral("older"), 0);
  const qint64 newer = addCourse(QStringLiteral("newer"), 5);
  const std::vector<Course> listed = awaitTask(container_->future(coursesListProvider));
  // Plans present at this point show that the seed had run by the time the list answered.
  EXPECT_GT(rowCount(*database_, QStringLiteral("plans")), 0);
  ASSERT_EQ(listed.size(), 2u);
  // The course added with 5 comes before the one added with 0, although it was inserted second.
  EXPECT_EQ(listed.at(0).id(), newer);
  EXPECT_EQ(listed.at(1).id(), older);
}

// A screen finds its course in the list only while the list holds data it can trust: a reload keeps the
// courses shown, an error after them does not.
TEST_F(CourseActionsTest, CourseInFindsTheCourseOnlyInAListThatHasIt) {
  const qint64 older = addCourse(QStringLiteral("older"), 0);
  const qint64 newer = addCourse(QStringLiteral("newer"), 5);
  using Courses = rx::AsyncValue<std::vector<Course>>;
  const Courses listed = Courses::data(awaitTask(container_->future(coursesListProvider)));
  const auto failed = std::make_exception_ptr(std::runtime_error("disk gone"));
  // The sum of two positive ids is larger than either, so newer + older can match no course: ids 1
  // and 2 would give 3.
  const struct {
    const char* name;
    Courses courses;
    qint64 courseId;
    std::optional<QString> found;  // the name of the course found
  } cases[] = {
      {"the newer of two", listed, newer, QStringLiteral("newer")},
      {"the older of two", listed, older, QStringLiteral("older")},
      {"an id the list does not have", listed, newer + older, std::nullopt},
      {"while the list loads", Courses::loading(), newer, std::nullopt},
      {"while it loads again", listed.reloading(), older, QStringLiteral("older")},
      {"after the list failed", Courses::errorAfter(failed, listed), newer, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is null when no course is found, so the name and id are read only behind a check.
    const Course* course = courseIn(c.courses, c.courseId);
    EXPECT_EQ(course ? std::optional<QString>(course->name()) : std::nullopt, c.found);
    if (course) {
      EXPECT_EQ(course->id(), c.courseId);
    }
  }
}

TEST_F(CourseActionsTest, AssignLectureMovesItAndRebuildsBothLectureLists) {
  const qint64 a = addCourse(QStringLiteral("A"));
  const qint64 b = addCourse(QStringLiteral("B"));
  const qint64 recording = addRecording(QStringLiteral("lecture"), 0);
  awaitTask(actions().assignLecture(a, recording));

  EXPECT_EQ(awaitTask(container_->future(courseLecturesProvider(a))).size(), 1u);
  EXPECT_EQ(awaitTask(container_->future(courseLecturesProvider(b))).size(), 0u);
  EXPECT_EQ(awaitTask(container_->future(lectureCourseIdProvider(recording))), std::optional<qint64>(a));
  std::optional<size_t> seenInA;
  std::optional<size_t> seenInB;
  // A reloading value can still carry the previous list. Recording only settled values keeps the
  // old size from being taken for the new one.
  auto subA = container_->listen(courseLecturesProvider(a), [&](const rx::AsyncValue<std::vector<Recording>>& v) {
    if (v.hasValue() && !v.isLoading()) seenInA = v.value().size();
  });
  auto subB = container_->listen(courseLecturesProvider(b), [&](const rx::AsyncValue<std::vector<Recording>>& v) {
    if (v.hasValue() && !v.isLoading()) seenInB = v.value().size();
  });
  // The listener does nothing itself; it keeps this provider in use during the move, so the read
  // below shows that an active value was refreshed.
  auto subId = container_->listen(lectureCourseIdProvider(recording), [](const auto&) {});

  awaitTask(actions().assignLecture(b, recording));
  // Both lists have to settle: A at 0 and B at 1. An empty optional equals neither number, so a
  // list that is never rebuilt makes the wait fail.
  ASSERT_TRUE(test_support::waitUntil([&] { return seenInA == 0u && seenInB == 1u; }));
  // One row in the whole table means the move replaced the link to A. A second row would leave the
  // lecture in both courses.
  EXPECT_EQ(rowCount(*database_, QStringLiteral("lecture_courses")), 1);
  EXPECT_EQ(awaitTask(container_->future(lectureCourseIdProvider(recording))), std::optional<qint64>(b));
  const QMap<qint64, LectureCourseName> names = awaitTask(container_->future(lectureCourseNamesProvider));
  EXPECT_EQ(names.value(recording), (LectureCourseName{b, "B"}));
}

TEST_F(CourseActionsTest, LectureReadsOfLinksToDeletedRecordingsAndMissingCourses) {
  const qint64 course = addCourse(QStringLiteral("C"));
  const qint64 gone = addRecording(QStringLiteral("merged source"), 0, /*deleted=*/true);
  link(gone, course);
  const qint64 orphan = addRecording(QStringLiteral("orphan"), 1);
  // No course has the id 999, and the link is stored all the same.
  link(orphan, 999);

  // The lecture list leaves out a deleted recording even though its link row is still there.
  EXPECT_TRUE(awaitTask(container_->future(courseLecturesProvider(course))).empty());
  const QMap<qint64, LectureCourseName> names = awaitTask(container_->future(lectureCourseNamesProvider));
  // The names map is less strict than the lecture list: a deleted recording keeps its entry, and a
  // link to a missing course keeps the id with an empty name.
  EXPECT_EQ(names.value(gone), (LectureCourseName{course, "C"}));
  EXPECT_EQ(names.value(orphan), (LectureCourseName{999, ""}));
}

}  // namespace
