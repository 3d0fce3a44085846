/*
 * Reads courses, their lectures and the links between the two for the screens. Links are rows of
 * their own, so the lecture list and the name map each take two queries and join the results in
 * memory. The readings hold no state beyond their result: a write reaches them through the
 * declarations at the end, which tie each provider to the stored data it selects.
 */
#include "models/course_providers.h"

#include "data/repositories/recording_repository.h"
#include "models/data_readers.h"

#include <algorithm>

const rx::FutureProvider<std::vector<Course>> coursesListProvider(
    "coursesListProvider",
    [](rx::Ref& ref) -> QCoro::Task<std::vector<Course>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      // Without this wait a first reading could run ahead of the seeding and miss the rows it
      // inserts.
      co_await ref.watchFuture(databaseInitProvider);
      const CoursesTable& courses = database->courses();
      const SelectQuery query = SelectQuery().orderBy(courses.createdAt.desc());
      co_return co_await courses.select(query);
    },
    rx::Lifetime::autoDispose);

// The result points into the list held by the given reading, so use it only while that list lives
// and do not keep it across a reload.
const Course* courseIn(const rx::AsyncValue<std::vector<Course>>& courses, qint64 courseId) {
  const std::vector<Course>* list = courses.hasError() ? nullptr : courses.valueOrNull();
  if (list == nullptr) return nullptr;
  const auto found = std::find_if(list->begin(), list->end(), [courseId](const Course& course) {
    return course.id() == courseId;
  });
  return found == list->end() ? nullptr : &*found;
}

const rx::Family<rx::FutureProvider<std::vector<Recording>>, qint64> courseLecturesProvider(
    "courseLecturesProvider", [](rx::Ref& ref, qint64 courseId) -> QCoro::Task<std::vector<Recording>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const LectureCoursesTable& links = database->lectureCourses();
      const SelectQuery linked(links.courseId.equals(courseId));
      const std::vector<LectureCourse> rows = co_await links.select(linked);
      // A course without links ends here, so the second query never runs with an empty id list.
      if (rows.empty()) co_return std::vector<Recording>();
      std::vector<qint64> ids;
      for (const LectureCourse& row : rows) ids.push_back(row.recordingId());
      const RecordingsTable& recordings = database->recordings();
      // A link alone does not list a lecture: with links to 11 and 12, where 12 has a deletion
      // time, only 11 is returned. The order comes from the recordings, not from the links.
      const SelectQuery listed = SelectQuery(recordings.id.isIn(ids) && RecordingRepository::listed(recordings))
                                     .orderBy(recordings.createdAt.desc());
      co_return co_await recordings.select(listed);
    });

const rx::Family<rx::FutureProvider<std::optional<qint64>>, qint64> lectureCourseIdProvider(
    "lectureCourseIdProvider", [](rx::Ref& ref, qint64 recordingId) -> QCoro::Task<std::optional<qint64>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const LectureCoursesTable& links = database->lectureCourses();
      const SelectQuery query(links.recordingId.equals(recordingId));
      // Read as a single row: a recording is taken to have at most one course link.
      const std::optional<LectureCourse> row = co_await links.getSingleOrNull(query);
      if (!row) co_return std::nullopt;
      co_return row->courseId();
    });

const rx::FutureProvider<QMap<qint64, LectureCourseName>> lectureCourseNamesProvider(
    "lectureCourseNamesProvider",
    [](rx::Ref& ref) -> QCoro::Task<QMap<qint64, LectureCourseName>> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const std::vector<LectureCourse> links = co_await database->lectureCourses().select();
      QMap<qint64, LectureCourseName> names;
      if (links.empty()) co_return names;
      QMap<qint64, QString> courseNames;
      for (const Course& course : co_await database->courses().select()) courseNames.insert(course.id(), course.name());
      for (const LectureCourse& link : links) {
        // A link to course 9 without a course row gives {9, ""}, because value() falls back to an
        // empty string.
        names.insert(link.recordingId(), LectureCourseName{link.courseId(), courseNames.value(link.courseId())});
      }
      co_return names;
    },
    rx::Lifetime::autoDispose);

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// Each list of groups must match what the provider selects. The course list hands out whole rows
// and so also depends on courseDetails, while the name map takes only ids and names and does
// without it. The lecture lists reload for all courses even when the change names one.
[[maybe_unused]] const bool courseProvidersReadersDeclared =
    DataReaders::declare({coursesListProvider.name(),
                          {StoredData::courses, StoredData::courseDetails},
                          DataReaders::whole(coursesListProvider)}) &&
    DataReaders::declare({courseLecturesProvider.name(),
                          {StoredData::recordings, StoredData::courseLinks},
                          DataReaders::whole(courseLecturesProvider)}) &&
    DataReaders::declare({lectureCourseIdProvider.name(),
                          {StoredData::courseLinks},
                          DataReaders::perRecording(lectureCourseIdProvider)}) &&
    DataReaders::declare({lectureCourseNamesProvider.name(),
                          {StoredData::courseLinks, StoredData::courses},
                          DataReaders::whole(lectureCourseNamesProvider)});
}  // namespace
