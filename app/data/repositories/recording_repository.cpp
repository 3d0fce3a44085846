/*
 * Maps the recording operations onto typed queries over the recordings table, and removes a
 * recording together with its dependent rows. Listing leaves out rows with a deletion time, while
 * access by id does not. The permanent delete first notes the course link, then works through a
 * prepared list of deletions, and finally marks that course's arguments stale.
 */
#include "data/repositories/recording_repository.h"

#include <utility>

namespace {

using RecordingDeletion = std::pair<const TableBase*, SqlFilter>;

// The rows that hang on a recording, then the recording itself, in the order they are deleted. Built
// outside the coroutine: g++ 12 mishandles some temporaries inside co_await
// (docs/toolchain-notes.md).
std::vector<RecordingDeletion> recordingDeletions(AppDatabase& db, qint64 id) {
  // Each entry pairs a table, through its base class, with its own filter, so one loop can run
  // them all. The pointers refer into db, which has to outlive the list. A new table that refers
  // to recordings needs an entry before the last one.
  return {
      {&db.transcriptSegments(), db.transcriptSegments().recordingId.equals(id)},
      {&db.bookmarks(), db.bookmarks().recordingId.equals(id)},
      {&db.emphasisMarks(), db.emphasisMarks().recordingId.equals(id)},
      {&db.lectureSummaries(), db.lectureSummaries().recordingId.equals(id)},
      {&db.recordingAudioParts(), db.recordingAudioParts().recordingId.equals(id)},
      {&db.lectureCourses(), db.lectureCourses().recordingId.equals(id)},
      {&db.recordings(), db.recordings().id.equals(id)},
  };
}

}  // namespace

QCoro::Task<qint64> RecordingRepository::createRecording(RecordingsCompanion recording) const {
  co_return co_await database_->recordings().insert(std::move(recording));
}

QCoro::Task<std::vector<Recording>> RecordingRepository::getRecordingsByWorkspace(qint64 workspaceId) const {
  const RecordingsTable& recordings = database_->recordings();
  // The order has no tie-breaker, so recordings with the same creation time, like the two demo
  // ones, come in no fixed order.
  const SelectQuery query =
      SelectQuery(recordings.workspaceId.equals(workspaceId) && RecordingRepository::listed(recordings))
          .orderBy(recordings.createdAt.desc());
  co_return co_await recordings.select(query);
}

QCoro::Task<std::optional<Recording>> RecordingRepository::getRecordingById(qint64 id) const {
  const RecordingsTable& recordings = database_->recordings();
  // Leaves out the listed() filter on purpose of the contract: a recording hidden from the lists
  // can still be opened by its id.
  const SelectQuery query(recordings.id.equals(id));
  co_return co_await recordings.getSingleOrNull(query);
}

QCoro::Task<qint64> RecordingRepository::updateRecording(qint64 id, RecordingsCompanion recording) const {
  const RecordingsTable& recordings = database_->recordings();
  const SqlFilter where = recordings.id.equals(id);
  co_return co_await recordings.update(std::move(recording), where);
}

QCoro::Task<void> RecordingRepository::permanentlyDeleteRecording(qint64 id) const {
  // A plain reference that is used again after each await, so the database must stay alive until
  // the whole delete has finished.
  AppDatabase& db = *database_;
  const LectureCoursesTable& lectureCourses = db.lectureCourses();
  const SelectQuery courseLink(lectureCourses.recordingId.equals(id));
  // Must be read before the deletions, which remove this very row; afterwards the course could no
  // longer be found.
  const std::optional<LectureCourse> link = co_await lectureCourses.getSingleOrNull(courseLink);

  const std::vector<RecordingDeletion> deletions = recordingDeletions(db, id);
  // Each deletion is awaited before the next starts, which keeps the listed order and leaves the
  // recording's own row until last.
  for (const RecordingDeletion& deletion : deletions) co_await deletion.first->deleteWhere(deletion.second);

  if (link) {
    const CourseArgumentsTable& arguments = db.courseArguments();
    CourseArgumentsCompanion stale;
    // The only slot set, so the update changes this flag and leaves the other columns of the
    // course's arguments alone.
    stale.stale = true;
    const SqlFilter ofCourse = arguments.courseId.equals(link->courseId());
    co_await arguments.update(stale, ofCourse);
  }
}
