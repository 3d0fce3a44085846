/*
 * Creates, edits and deletes courses and links lectures to them. Each operation takes the database
 * from the container, writes, and then tells DataReaders which kinds of data changed, so a write
 * that throws announces nothing. Deletion has more stages: a helper removes the rows inside one
 * transaction and collects file paths on the way, and the files leave the disk only once that
 * transaction has committed.
 */
#include "models/course_actions.h"

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "models/data_readers.h"
#include "services/storage/course_book_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>

namespace {

// Deletes every row that belongs to the course, through the transaction's view, and gives the local
// paths of its materials so that their files can go once the rows are gone.
QCoro::Task<void> deleteCourseRows(AppDatabase& tx, qint64 courseId, QStringList& materialPaths) {
  const CoursePreviewsTable& previews = tx.coursePreviews();
  co_await previews.deleteWhere(previews.courseId.equals(courseId));

  // The books are read before they are deleted: their ids are needed to find the ticks that
  // lectures have on them, and their paths could not be looked up once the rows are gone.
  const CourseBooksTable& books = tx.courseBooks();
  const SelectQuery ofCourse(books.courseId.equals(courseId));
  const std::vector<CourseBook> courseBooks = co_await books.select(ofCourse);
  std::vector<qint64> bookIds;
  for (const CourseBook& book : courseBooks) {
    bookIds.push_back(book.id());
    if (!book.localPath().isEmpty()) materialPaths << book.localPath();
  }
  if (!bookIds.empty()) {
    const RecordingMaterialsTable& ticks = tx.recordingMaterials();
    co_await ticks.deleteWhere(ticks.courseBookId.isIn(bookIds));
  }
  co_await books.deleteWhere(books.courseId.equals(courseId));

  const CourseArgumentsTable& arguments = tx.courseArguments();
  co_await arguments.deleteWhere(arguments.courseId.equals(courseId));
  const CourseDomainsTable& domains = tx.courseDomains();
  co_await domains.deleteWhere(domains.courseId.equals(courseId));
  const ProfessorInsightsTable& insights = tx.professorInsights();
  co_await insights.deleteWhere(insights.courseId.equals(courseId));

  // Quiz data is reached by a chain of ids: course to nodes, nodes to quiz items, items to
  // attempts. Each id list is read before its rows go, and deletion runs from the far end back.
  // For a course with node 7 and quiz item 31, the attempts on 31 go first, then the item, then
  // the learner's state for node 7, and last the node.
  const KnowledgeNodesTable& nodes = tx.knowledgeNodes();
  const SelectQuery courseNodes(nodes.courseId.equals(courseId));
  std::vector<qint64> nodeIds;
  for (const KnowledgeNode& node : co_await nodes.select(courseNodes)) nodeIds.push_back(node.id());
  if (!nodeIds.empty()) {
    const QuizItemsTable& items = tx.quizItems();
    const SelectQuery nodeItems(items.nodeId.isIn(nodeIds));
    std::vector<qint64> itemIds;
    for (const QuizItem& item : co_await items.select(nodeItems)) itemIds.push_back(item.id());
    if (!itemIds.empty()) {
      const QuizAttemptsTable& attempts = tx.quizAttempts();
      co_await attempts.deleteWhere(attempts.quizItemId.isIn(itemIds));
    }
    co_await items.deleteWhere(items.nodeId.isIn(nodeIds));
    const StudentNodeStatesTable& states = tx.studentNodeStates();
    co_await states.deleteWhere(states.nodeId.isIn(nodeIds));
  }
  // Children first, then the roots.
  co_await nodes.deleteWhere(nodes.courseId.equals(courseId) && nodes.parentId.isNotNull());
  co_await nodes.deleteWhere(nodes.courseId.equals(courseId));

  const LectureCoursesTable& links = tx.lectureCourses();
  co_await links.deleteWhere(links.courseId.equals(courseId));
  // The course row goes last, after the rows above that refer to it by courseId.
  const CoursesTable& courses = tx.courses();
  co_await courses.deleteWhere(courses.id.equals(courseId));
}

}  // namespace

const rx::Provider<std::shared_ptr<CourseActions>> courseActionsProvider(
    "courseActionsProvider", [](rx::Ref& ref) { return std::make_shared<CourseActions>(ref.container()); });

QCoro::Task<qint64> CourseActions::createCourse(QString name, QString professor, QString syllabus) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  // Awaited before the workspace lookup so that the lookup does not run ahead of the database's
  // initialisation. Should there be no workspace even then, the fallback below makes one, because
  // a course row needs a workspace id.
  co_await container_.future(databaseInitProvider);
  const WorkspacesTable& workspaces = database->workspaces();
  // The limit keeps the result to at most one row when there are several workspaces, as a
  // single-row read requires.
  const SelectQuery first = SelectQuery().limit(1);
  std::optional<Workspace> workspace = co_await workspaces.getSingleOrNull(first);
  if (!workspace) workspace = co_await ensureDefaultWorkspace(*database);

  CoursesCompanion::InsertOptions options;
  options.professorName = professor.trimmed();
  options.syllabusText = syllabus.trimmed();
  const CoursesCompanion row =
      CoursesCompanion::insert(workspace->id(), name, QDateTime::currentDateTime(), std::move(options));
  const qint64 id = co_await database->courses().insert(row);

  DataReaders::changed(container_, {.changed = {StoredData::courses}, .courseId = id});
  co_return id;
}

QCoro::Task<void> CourseActions::renameCourse(qint64 courseId, QString name) {
  // Trimming comes before the test, so a name made only of spaces counts as blank.
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) co_return;
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const CoursesTable& courses = database->courses();
  CoursesCompanion renamed;
  renamed.name = trimmed;
  co_await courses.update(renamed, courses.id.equals(courseId));
  DataReaders::changed(container_, {.changed = {StoredData::courses}, .courseId = courseId});
}

QCoro::Task<void> CourseActions::updateCourseMeta(qint64 courseId, QString professor, QString syllabus) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const CoursesTable& courses = database->courses();
  CoursesCompanion meta;
  meta.professorName = professor.trimmed();
  meta.syllabusText = syllabus.trimmed();
  co_await courses.update(meta, courses.id.equals(courseId));
  // Announced as courseDetails, not as courses as a rename is: the name is unchanged here.
  DataReaders::changed(container_, {.changed = {StoredData::courseDetails}, .courseId = courseId});
}

QCoro::Task<void> CourseActions::assignLecture(qint64 courseId, qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const LectureCoursesTable& links = database->lectureCourses();
  const LectureCoursesCompanion link = LectureCoursesCompanion::insert(recordingId, courseId);
  // A link the recording already has is overwritten instead of joined by a second one, which is
  // how a lecture moves: recording 5, linked to course 1 and then assigned to course 2, ends with
  // the single link to 2.
  co_await links.insertOnConflictUpdate(link);
  // Without the course named: the lists of the course the recording left are read again too.
  DataReaders::changed(container_, {.changed = {StoredData::courseLinks}, .recordingId = recordingId});
}

QCoro::Task<void> CourseActions::deleteCourse(qint64 courseId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const std::shared_ptr<DataRoot> dataRoot = container_.read(dataRootProvider);
  QStringList materialPaths;
  // Kept in a named local because a lambda coroutine reads its captures through the lambda object,
  // which must therefore live until the transaction has been awaited. The same holds for
  // materialPaths, captured by reference.
  const std::function<QCoro::Task<void>(AppDatabase&)> deleteRows = [courseId,
                                                                    &materialPaths](AppDatabase& tx) -> QCoro::Task<void> {
    // Starts from an empty list, so that a body run more than once would not collect the same
    // paths twice.
    materialPaths.clear();
    co_await deleteCourseRows(tx, courseId, materialPaths);
  };
  // If this throws, the coroutine ends before any file is touched, so rows that stay in the
  // database keep their files.
  co_await database->transaction(deleteRows);

  // The rows are gone for good; now their files. Only a file in the course's own folder is ours.
  if (!materialPaths.isEmpty()) {
    const QString root = co_await dataRoot->path();
    const QString folder = course_book_files::courseFolder(root, courseId);
    for (const QString& path : materialPaths) {
      if (!course_book_files::liesInside(path, folder)) {
        qCWarning(lcCourses).noquote() << "[courses] left a material outside its course folder:" << path;
        continue;
      }
      QFile file(path);
      if (!file.remove()) {
        // The loop goes on after a failed removal: the rows are already committed as deleted, so
        // stopping would only leave more files behind.
        qCWarning(lcCourses).noquote() << "[courses] could not delete the material" << path << ":" << file.errorString();
      }
    }
  }

  // Has to stay in step with deleteCourseRows: when that helper starts deleting another kind of
  // data, the kind belongs in this list too, or its readers keep showing the deleted course's
  // rows.
  DataReaders::changed(container_, {.changed = {StoredData::courses, StoredData::courseDetails, StoredData::courseLinks,
                                                StoredData::coursePreviews, StoredData::courseMaterials,
                                                StoredData::knowledge, StoredData::quiz, StoredData::learnerModel,
                                                StoredData::professorModel},
                                    .courseId = courseId});
}
