// Reading a course's vocabulary sources from the database.

#include "services/ai/lecture_vocab.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

class CourseVocabReaderTest : public test_support::TempDatabaseTest {};

TEST_F(CourseVocabReaderTest, ReadsTheCourseNameAndAllOfItsMaterials) {
  auto database = openDatabase();
  awaitTask(database->customStatement(
      "INSERT INTO courses (id, workspace_id, name, created_at) VALUES (7, 1, ' Signals ', 1), (8, 1, 'Other', 1)"));
  // The link without a file must still be listed, with an empty path, while the row of course 8
  // must stay out of the result for course 7.
  awaitTask(database->customStatement(
      "INSERT INTO course_books (course_id, title, source, source_id, local_path, created_at) VALUES "
      "(7, 'Slides', 'local', 'a', '/data/course_books/7/a.pdf', 1), (7, 'Link only', 'web', 'b', '', 1), "
      "(8, 'Elsewhere', 'local', 'c', '/data/course_books/8/c.pdf', 1)"));
  const CourseVocabReader reader = courseVocabReaderOf(database);

  const CourseVocabSource course = awaitTask(reader(7));
  // The spaces around the name come back as stored; the reader does not trim.
  EXPECT_EQ(course.courseName, " Signals ");
  ASSERT_EQ(course.materials.size(), 2);
  EXPECT_EQ(course.materials[0].path, "/data/course_books/7/a.pdf");
  EXPECT_EQ(course.materials[0].title, "Slides");
  EXPECT_EQ(course.materials[1].path, "");

  // An unknown course is no failure: the task completes with no name and an empty list, so callers
  // must check the name.
  const CourseVocabSource missing = awaitTask(reader(99));
  EXPECT_FALSE(missing.courseName.has_value());
  EXPECT_TRUE(missing.materials.isEmpty());
}

}  // namespace
