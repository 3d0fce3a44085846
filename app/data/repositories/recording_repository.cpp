#include "data/repositories/recording_repository.h"

QCoro::Task<qint64> RecordingRepository::createRecording(RecordingsCompanion recording) const {
  co_return co_await database_->recordings().insert(std::move(recording));
}

QCoro::Task<std::vector<Recording>> RecordingRepository::getRecordingsByWorkspace(qint64 workspaceId) const {
  const RecordingsTable& recordings = database_->recordings();
  const SelectQuery query = SelectQuery(recordings.workspaceId.equals(workspaceId) && recordings.deletedAt.isNull())
                                .orderBy(recordings.createdAt.desc());
  co_return co_await recordings.select(query);
}

QCoro::Task<std::optional<Recording>> RecordingRepository::getRecordingById(qint64 id) const {
  const RecordingsTable& recordings = database_->recordings();
  const SelectQuery query(recordings.id.equals(id));
  co_return co_await recordings.getSingleOrNull(query);
}

QCoro::Task<qint64> RecordingRepository::updateRecording(qint64 id, RecordingsCompanion recording) const {
  const RecordingsTable& recordings = database_->recordings();
  const SqlFilter where = recordings.id.equals(id);
  co_return co_await recordings.update(std::move(recording), where);
}

QCoro::Task<void> RecordingRepository::permanentlyDeleteRecording(qint64 id) const {
  AppDatabase& db = *database_;
  const LectureCoursesTable& lectureCourses = db.lectureCourses();
  const SelectQuery courseLink(lectureCourses.recordingId.equals(id));
  const std::optional<LectureCourse> link = co_await lectureCourses.getSingleOrNull(courseLink);

  // Every filter in a statement of its own: g++ 12 mishandles some temporaries inside co_await.
  const SqlFilter segments = db.transcriptSegments().recordingId.equals(id);
  co_await db.transcriptSegments().deleteWhere(segments);
  const SqlFilter bookmarks = db.bookmarks().recordingId.equals(id);
  co_await db.bookmarks().deleteWhere(bookmarks);
  const SqlFilter emphasisMarks = db.emphasisMarks().recordingId.equals(id);
  co_await db.emphasisMarks().deleteWhere(emphasisMarks);
  const SqlFilter summaries = db.lectureSummaries().recordingId.equals(id);
  co_await db.lectureSummaries().deleteWhere(summaries);
  const SqlFilter audioParts = db.recordingAudioParts().recordingId.equals(id);
  co_await db.recordingAudioParts().deleteWhere(audioParts);
  const SqlFilter courseRow = lectureCourses.recordingId.equals(id);
  co_await lectureCourses.deleteWhere(courseRow);
  const SqlFilter recording = db.recordings().id.equals(id);
  co_await db.recordings().deleteWhere(recording);

  if (link) {
    const CourseArgumentsTable& arguments = db.courseArguments();
    CourseArgumentsCompanion stale;
    stale.stale = true;
    const SqlFilter ofCourse = arguments.courseId.equals(link->courseId());
    co_await arguments.update(stale, ofCourse);
  }
}
