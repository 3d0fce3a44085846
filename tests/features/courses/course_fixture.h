/*
 * Seeds a course with its dependent rows and later counts how many of them remain. seedFullCourse
 * inserts parents before children, because each insert returns the id that the next rows refer to,
 * and it keeps those ids and the file paths in a SeededCourse. A test runs the action it is about
 * and hands the same struct to rowsOf, segmentsOf and recordingsOf. These count by the remembered
 * ids instead of joining through the course, so a row whose parent has gone is still found. The
 * helpers share database_ and root_ and wait for each database task before going on.
 */
#pragma once

// A course with a row in every table that hangs on it, on a real database in a temporary data root, for
// the tests of the course actions and the course hub.

#include "data/database_providers.h"

#include "support/await.h"
#include "support/data_root_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>

#include <memory>
#include <vector>

namespace test_support {

// What was seeded for one course, to find its rows again after they were meant to be deleted.
struct SeededCourse {
  qint64 courseId = 0;
  std::vector<qint64> recordingIds;
  std::vector<qint64> bookIds;
  // The root comes first, then its child.
  std::vector<qint64> nodeIds;
  // One quiz item per node, in the order of nodeIds.
  std::vector<qint64> itemIds;
  // Paths as writeFile returned them, in the order of bookIds.
  QStringList files;
};

class CourseDataTest : public DataRootTest {
 protected:
  // A fixture that derives from this one and overrides SetUp has to call it, or the container is
  // not made.
  void SetUp() override {
    DataRootTest::SetUp();
    makeContainer({});
  }

  // Times count from a fixed instant, not the clock, so expected values and ordering repeat on
  // each run: at(1) is 1'700'000'060 seconds since the epoch.
  static QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

  qint64 addCourse(const QString& name, int minutes = 0) {
    const CoursesCompanion row = CoursesCompanion::insert(1, name, at(minutes));
    return awaitTask(database_->courses().insert(row));
  }

  // A deleted recording keeps its row and gets a deletion time 100 minutes after its creation, so
  // minute 5 gives at(105). recordingsOf leaves such rows out.
  qint64 addRecording(const QString& title, int minutes, bool deleted = false) {
    RecordingsCompanion::InsertOptions options;
    if (deleted) options.deletedAt = std::optional<QDateTime>(at(minutes + 100));
    const RecordingsCompanion row =
        RecordingsCompanion::insert(1, 1, title, QStringLiteral("lecture"), at(minutes), std::move(options));
    return awaitTask(database_->recordings().insert(row));
  }

  // addRecording takes no course, so a recording belongs to one only once this row exists.
  void link(qint64 recordingId, qint64 courseId) {
    const LectureCoursesCompanion row = LectureCoursesCompanion::insert(recordingId, courseId);
    awaitTask(database_->lectureCourses().insert(row));
  }

  qint64 addSegment(qint64 recordingId, qint64 startMs, const QString& text) {
    const TranscriptSegmentsCompanion row = TranscriptSegmentsCompanion::insert(recordingId, startMs, text);
    return awaitTask(database_->transcriptSegments().insert(row));
  }

  // The JSON is stored as given, without a check here, so a test can also pass malformed text.
  void addSummary(qint64 recordingId, const QString& json) {
    const LectureSummariesCompanion row = LectureSummariesCompanion::insert(recordingId, json, at(0));
    awaitTask(database_->lectureSummaries().insert(row));
  }

  QString writeFile(const QString& relative) {
    const QString path = QDir(root_).filePath(relative);
    // Opening a QFile for writing does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // EXPECT does not stop the helper: if opening fails, the test is marked failed but the path is
    // still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("material");
    // The file object closes as the function returns, so the content is flushed before the caller
    // uses the path.
    return path;
  }

  // A course with two materials (files under its folder, ticked for a lecture), a preview, a domain, an
  // argument, an insight, a knowledge tree (root and child) with items, attempts and learner states, and
  // two linked recordings with segments.
  SeededCourse seedFullCourse(const QString& name) {
    SeededCourse seeded;
    seeded.courseId = addCourse(name);
    const qint64 course = seeded.courseId;
    for (int i = 0; i < 2; ++i) {
      // The index is also the creation minute, so lecture 1 is one minute newer than lecture 0.
      const qint64 recording = addRecording(name + QStringLiteral(" lecture %1").arg(i), i);
      link(recording, course);
      addSegment(recording, 0, QStringLiteral("hello"));
      addSegment(recording, 1000, QStringLiteral("world"));
      seeded.recordingIds.push_back(recording);
    }
    for (int i = 0; i < 2; ++i) {
      const QString uuid = QStringLiteral("book-%1").arg(i);
      // The uuids repeat from course to course, so the course id in the path keeps the files
      // apart: course 7 gets course_books/7/book-0.txt.
      const QString path = writeFile(QStringLiteral("course_books/%1/%2.txt").arg(course).arg(uuid));
      CourseBooksCompanion::InsertOptions options;
      options.localPath = path;
      const CourseBooksCompanion book = CourseBooksCompanion::insert(course, uuid, QStringLiteral("local"), uuid,
                                                                     at(0), std::move(options));
      const qint64 bookId = awaitTask(database_->courseBooks().insert(book));
      // Both books are ticked for the first recording; the second has no materials.
      const RecordingMaterialsCompanion tick = RecordingMaterialsCompanion::insert(seeded.recordingIds.at(0), bookId);
      awaitTask(database_->recordingMaterials().insert(tick));
      seeded.bookIds.push_back(bookId);
      seeded.files << path;
    }
    awaitTask(database_->coursePreviews().insert(CoursePreviewsCompanion::insert(course, QStringLiteral("{}"), at(0))));
    std::vector<SqlValue> domain;
    domain.emplace_back(course);
    awaitTask(database_->customStatement(
        QStringLiteral("INSERT INTO course_domains (course_id, name, sort_order) VALUES (?, 'd', 0)"), domain));
    awaitTask(database_->courseArguments().insert(
        CourseArgumentsCompanion::insert(course, QStringLiteral("claim"), 1, QStringLiteral("a"), at(0))));
    awaitTask(database_->professorInsights().insert(
        ProfessorInsightsCompanion::insert(course, QStringLiteral("{}"), at(0))));
    const qint64 rootNode =
        awaitTask(database_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(course, QStringLiteral("root"))));
    KnowledgeNodesCompanion::InsertOptions childOptions;
    // The child needs the root's id, so the root is inserted and awaited before it.
    childOptions.parentId = std::optional<qint64>(rootNode);
    const qint64 childNode = awaitTask(database_->knowledgeNodes().insert(
        KnowledgeNodesCompanion::insert(course, QStringLiteral("child"), std::move(childOptions))));
    seeded.nodeIds = {rootNode, childNode};
    // Each node gets one item, one attempt and one learner state, which makes two rows in each of
    // those tables.
    for (const qint64 node : seeded.nodeIds) {
      const qint64 item = awaitTask(database_->quizItems().insert(
          QuizItemsCompanion::insert(node, QStringLiteral("single"), QStringLiteral("q"), at(0))));
      awaitTask(database_->quizAttempts().insert(QuizAttemptsCompanion::insert(item, true, at(1))));
      awaitTask(database_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(node, at(2), at(1))));
      seeded.itemIds.push_back(item);
    }
    return seeded;
  }

  // The SQL must hold %1 where the placeholders go. Ids {4, 9} turn IN (%1) into IN (?,?), with
  // both values bound.
  qint64 count(const QString& sql, const std::vector<qint64>& ids) {
    // No ids can match no rows, so the answer is 0 and an empty IN () is not sent.
    if (ids.empty()) return 0;
    QStringList marks;
    std::vector<SqlValue> args;
    for (const qint64 id : ids) {
      marks << QStringLiteral("?");
      args.emplace_back(id);
    }
    const SqlResult result = awaitTask(database_->customSelect(sql.arg(marks.join(',')), std::move(args)));
    // COUNT(*) without grouping gives one row with one column, even when nothing matches.
    return result.rows.at(0).at(0).integer();
  }

  // The seeded course's rows, per table: the course row and the eleven tables below it.
  QMap<QString, qint64> rowsOf(const SeededCourse& seeded) {
    // Right after seeding, the map holds 2 for course_books, knowledge_nodes, lecture_courses,
    // recording_materials, quiz_items, quiz_attempts and student_node_states, and 1 for the
    // others. An emptied table keeps its key with 0, so whole maps can be compared.
    const std::vector<qint64> course{seeded.courseId};
    QMap<QString, qint64> rows;
    rows["courses"] = count(QStringLiteral("SELECT COUNT(*) FROM courses WHERE id IN (%1)"), course);
    for (const char* table : {"course_previews", "course_books", "course_arguments", "course_domains",
                              "professor_insights", "knowledge_nodes", "lecture_courses"}) {
      // The table name goes in here, while %2 is replaced by a literal %1 that count fills with
      // its placeholders.
      rows[table] = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE course_id IN (%2)")
                              .arg(QString::fromLatin1(table), QStringLiteral("%1")),
                          course);
    }
    // These tables are searched by book, item and node id, so leftovers are counted even after the
    // books, items or nodes themselves are deleted.
    rows["recording_materials"] =
        count(QStringLiteral("SELECT COUNT(*) FROM recording_materials WHERE course_book_id IN (%1)"), seeded.bookIds);
    rows["quiz_items"] = count(QStringLiteral("SELECT COUNT(*) FROM quiz_items WHERE id IN (%1)"), seeded.itemIds);
    rows["quiz_attempts"] =
        count(QStringLiteral("SELECT COUNT(*) FROM quiz_attempts WHERE quiz_item_id IN (%1)"), seeded.itemIds);
    rows["student_node_states"] =
        count(QStringLiteral("SELECT COUNT(*) FROM student_node_states WHERE node_id IN (%1)"), seeded.nodeIds);
    return rows;
  }

  // Gives 4 after seeding, two per recording, and does not look at whether the recording is marked
  // deleted.
  qint64 segmentsOf(const SeededCourse& seeded) {
    return count(QStringLiteral("SELECT COUNT(*) FROM transcript_segments WHERE recording_id IN (%1)"),
                 seeded.recordingIds);
  }
  // Gives 2 after seeding. A recording marked deleted and one whose row is gone both lower the
  // count.
  qint64 recordingsOf(const SeededCourse& seeded) {
    return count(QStringLiteral("SELECT COUNT(*) FROM recordings WHERE id IN (%1) AND deleted_at IS NULL"),
                 seeded.recordingIds);
  }
};

}  // namespace test_support
