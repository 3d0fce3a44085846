/*
 * Changes lectures and what hangs on them, then tells the providers that read those data. An
 * announcing method awaits its write first and calls announce afterwards, so a write that throws
 * reloads nothing. Writes made while a recording runs stay silent, and finishRecording announces
 * them together at the end. The stores used throughout are handed in at construction; the services
 * for merging, summaries and cloud transcription are read from the container when called.
 */
#include "models/lecture_writes.h"

#include "data/database_providers.h"
#include "models/data_readers.h"
#include "services/ai/ai_settings_store.h"
#include "services/lectures/lecture_merge_service.h"
#include "services/speech/cloud/file_stt_service.h"

#include <QDateTime>

// The stores are watched, so a replaced database or repository leads to a new LectureWrites built
// on it.
const rx::Provider<std::shared_ptr<LectureWrites>> lectureWritesProvider("lectureWritesProvider", [](rx::Ref& ref) {
  return std::make_shared<LectureWrites>(ref.container(),
                                         LectureWrites::Stores{.database = ref.watch(databaseProvider),
                                                               .recordings = ref.watch(recordingRepositoryProvider),
                                                               .transcripts = ref.watch(transcriptRepositoryProvider),
                                                               .quotas = ref.watch(quotaRepositoryProvider)});
});

LectureWrites::LectureWrites(rx::ProviderContainer& container, Stores stores)
    : container_(container), stores_(std::move(stores)) {}

// Runs after an await, when the container may already be gone. Nothing suspends between asking for
// the live container and using it, and that must stay so.
void LectureWrites::announce(const DataChange& change) {
  // A write that outlived the container has nobody left to tell.
  rx::ProviderContainer* const container = container_.live();
  if (container == nullptr) return;
  DataReaders::changed(*container, change);
}

// Only the title is set in the companion, so the other columns keep their values. The object must
// outlive the task, because announce runs on it after the await; the same holds for the other
// announcing methods.
QCoro::Task<void> LectureWrites::rename(qint64 recordingId, QString title) {
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  RecordingsCompanion change;
  change.title = std::move(title);
  QCoro::Task<qint64> writing = recordings->updateRecording(recordingId, std::move(change));
  co_await std::move(writing);
  announce({.changed = {StoredData::recordings}, .recordingId = recordingId});
}

QCoro::Task<void> LectureWrites::deleteLecture(qint64 recordingId, QString audioPath) {
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  // The course is looked up before the delete, since the link goes with the lecture. For lecture
  // 12 of course 5 the change names both, and readers kept per course reload only 5; without a
  // link they reload for all courses.
  QCoro::Task<std::optional<qint64>> linked = courseOf(recordingId);
  const std::optional<qint64> courseId = co_await std::move(linked);
  QCoro::Task<void> removing = recordings->permanentlyDeleteRecording(recordingId);
  co_await std::move(removing);
  DataChange change{.changed = {StoredData::recordings, StoredData::transcripts, StoredData::summaries,
                                StoredData::courseLinks, StoredData::professorModel},
                    .recordingId = recordingId,
                    .courseId = courseId};
  // An empty path must not be announced as audioFiles: without a path in the change, perAudioPath
  // would reload its whole family.
  if (!audioPath.isEmpty()) {
    change.changed.push_back(StoredData::audioFiles);
    change.audioPaths = QStringList{audioPath};
  }
  announce(change);
}

QCoro::Task<void> LectureWrites::clearAudio(qint64 recordingId, QString audioPath) {
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  RecordingsCompanion change;
  // Assigning an empty string marks the field as present, which clears the column; leaving it
  // unset would keep the old path. The audioPath argument only tells the readers which file is
  // meant, and no file is touched here.
  change.audioPath = QString();
  QCoro::Task<qint64> writing = recordings->updateRecording(recordingId, std::move(change));
  co_await std::move(writing);
  announce({.changed = {StoredData::recordings, StoredData::audioFiles},
            .recordingId = recordingId,
            .audioPaths = QStringList{audioPath}});
}

QCoro::Task<qint64> LectureWrites::addRecording(RecordingsCompanion recording) {
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  QCoro::Task<qint64> inserting = recordings->createRecording(std::move(recording));
  // The id exists only after the insert, and the change needs it to reach this recording's
  // readers.
  const qint64 id = co_await std::move(inserting);
  announce({.changed = {StoredData::recordings}, .recordingId = id});
  co_return id;
}

// The order matters: the finished row is stored first, then handOver runs, then one announcement
// covers both. If the row cannot be stored, the exception leaves before handOver is called.
// handOver is taken by value so that the function object, with its captures, lives in this
// coroutine's frame while its task is awaited.
QCoro::Task<void> LectureWrites::finishRecording(qint64 recordingId, RecordingsCompanion done,
                                                 std::function<QCoro::Task<void>()> handOver) {
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  // Taken before `done` is moved into the update, and asked for its value only when one is
  // present.
  const QString storedPath = done.audioPath.present() ? done.audioPath.value() : QString();
  QCoro::Task<qint64> completing = recordings->updateRecording(recordingId, std::move(done));
  co_await std::move(completing);
  try {
    QCoro::Task<void> handedOver = handOver();
    co_await std::move(handedOver);
  } catch (...) {
    // The analysis is the pipeline's own; the recording is finished all the same.
  }
  // A course's lecture list was read as the recording began (with the length of the sound so far): it
  // reads the stored row again and the finished file's length. The pipeline's analysis (emphasis marks)
  // feeds the professor model, and what is due and the readiness are read again after every stop.
  // The lines, bookmarks and audio path written while it recorded are announced here, once.
  DataChange change{.changed = {StoredData::recordings, StoredData::transcripts, StoredData::professorModel,
                                StoredData::learnerModel},
                    .recordingId = recordingId};
  if (!storedPath.isEmpty()) {
    change.changed.push_back(StoredData::audioFiles);
    change.audioPaths = QStringList{storedPath};
  }
  announce(change);
}

// Checks and changes the status in one statement, so a recording is completed once: the first call
// updates one row and gives true, a second finds no row that still says "recording" and gives
// false. It announces nothing; leftRecordingsFinished does that for a whole batch.
QCoro::Task<bool> LectureWrites::completeLeftRecording(qint64 recordingId, qint64 durationSec) {
  const std::shared_ptr<AppDatabase> database = stores_.database;
  const RecordingsTable& table = database->recordings();
  RecordingsCompanion done;
  done.durationSec = durationSec;
  done.status = QStringLiteral("completed");
  // Only while the row still says "recording".
  const SqlFilter where = table.id.equals(recordingId) && table.status.equals(QStringLiteral("recording"));
  QCoro::Task<qint64> updating = table.update(done, where);
  const qint64 updated = co_await std::move(updating);
  co_return updated != 0;
}

void LectureWrites::leftRecordingsFinished(QStringList audioPaths) {
  // An empty batch stops here; announced, it would name no recording and no path and so reload all
  // members of the affected families.
  if (audioPaths.isEmpty()) return;
  announce({.changed = {StoredData::recordings, StoredData::audioFiles}, .audioPaths = std::move(audioPaths)});
}

QCoro::Task<int> LectureWrites::transcribeInCloud(qint64 recordingId) {
  const std::shared_ptr<FileSttService> stt = container_.read(fileSttServiceProvider);
  QCoro::Task<int> transcribing = stt->transcribeRecording(recordingId);
  const int written = co_await std::move(transcribing);
  // Announced even when no line was written; only an exception from the service skips it.
  announce({.changed = {StoredData::recordings, StoredData::transcripts}, .recordingId = recordingId});
  co_return written;
}

// Writes nothing itself: call it once the refined speakers are stored, or the readers fetch the
// old lines again.
void LectureWrites::speakersRefined(qint64 recordingId) {
  announce({.changed = {StoredData::transcripts}, .recordingId = recordingId});
}

// The segment id alone selects the row. The recording id only directs the reload and is not
// compared with the segment, so a mismatched pair would refresh the wrong lecture.
QCoro::Task<void> LectureWrites::editSegment(qint64 recordingId, qint64 segmentId, QString text) {
  QCoro::Task<void> writing = writeSegmentText(segmentId, std::move(text));
  co_await std::move(writing);
  announce({.changed = {StoredData::transcripts}, .recordingId = recordingId});
}

QCoro::Task<void> LectureWrites::deleteSegment(qint64 recordingId, qint64 segmentId) {
  QCoro::Task<void> deleting = removeSegment(segmentId);
  // The silent removeSegment does the work; announcing before it ends could make readers load the
  // line once more.
  co_await std::move(deleting);
  announce({.changed = {StoredData::transcripts}, .recordingId = recordingId});
}

// --- The writes of a recording under way: they reload nothing ---

QCoro::Task<void> LectureWrites::storeAudioPath(qint64 recordingId, QString storedPath) {
  // Only the path is set, so length and status stay as they are. finishRecording names the audio
  // file to the readers only if its own companion carries a path too.
  RecordingsCompanion pathUpdate;
  pathUpdate.audioPath = std::move(storedPath);
  const std::shared_ptr<RecordingRepository> recordings = stores_.recordings;
  QCoro::Task<qint64> written = recordings->updateRecording(recordingId, pathUpdate);
  co_await std::move(written);
}

QCoro::Task<void> LectureWrites::addBookmark(qint64 recordingId, qint64 atMs) {
  // Two different times are stored: the caller's atMs and the clock time of this call.
  const BookmarksCompanion bookmark = BookmarksCompanion::insert(recordingId, atMs, QDateTime::currentDateTime());
  const std::shared_ptr<AppDatabase> database = stores_.database;
  QCoro::Task<qint64> inserted = database->bookmarks().insert(bookmark);
  co_await std::move(inserted);
}

QCoro::Task<qint64> LectureWrites::addLiveSegment(TranscriptSegmentsCompanion segment) {
  const std::shared_ptr<TranscriptRepository> transcripts = stores_.transcripts;
  QCoro::Task<qint64> insert = transcripts->addSegment(std::move(segment));
  // The id lets the caller address this line later through writeSegmentText or removeSegment while
  // the recording goes on.
  const qint64 id = co_await std::move(insert);
  co_return id;
}

// The silent half of editSegment; called alone, it leaves the transcript's readers unchanged. The
// number of updated rows is dropped, so the caller is not told when no row has that id.
QCoro::Task<void> LectureWrites::writeSegmentText(qint64 segmentId, QString text) {
  const std::shared_ptr<TranscriptRepository> transcripts = stores_.transcripts;
  TranscriptSegmentsCompanion change;
  change.originalText = std::move(text);
  QCoro::Task<qint64> writing = transcripts->updateSegment(segmentId, std::move(change));
  co_await std::move(writing);
}

// The silent half of deleteSegment, with the row count dropped in the same way.
QCoro::Task<void> LectureWrites::removeSegment(qint64 segmentId) {
  const std::shared_ptr<TranscriptRepository> transcripts = stores_.transcripts;
  QCoro::Task<qint64> deleting = transcripts->deleteSegment(segmentId);
  co_await std::move(deleting);
}

QCoro::Task<void> LectureWrites::chargeMinutes(qint64 userId, qint64 minutes) {
  const std::shared_ptr<QuotaRepository> quotas = stores_.quotas;
  // deductMinutes takes the minutes first and the user second, the reverse of this method. Both
  // are qint64, so swapped arguments would still compile. Nothing is announced, as StoredData has
  // no group for quotas.
  QCoro::Task<bool> deducted = quotas->deductMinutes(minutes, userId);
  co_await std::move(deducted);
}

QCoro::Task<void> LectureWrites::storeSummary(qint64 recordingId, LectureSummaryResult summary) {
  // Both container reads come before the first await, while the caller still has a live container;
  // after a suspension it may be gone.
  const std::shared_ptr<LectureSummaryRepository> summaries = container_.read(lectureSummaryRepositoryProvider);
  const std::shared_ptr<AiSettingsStore> settingsStore = container_.read(aiSettingsStoreProvider);
  QCoro::Task<AiSettings> loading = settingsStore->load();
  const AiSettings settings = co_await std::move(loading);
  // The summary is stored as JSON text together with the model name from the settings just loaded,
  // that is, the model set at the time of storing.
  QCoro::Task<void> writing = summaries->store(recordingId, QString::fromStdString(summary.toJson().dump()),
                                               settings.model(), QDateTime::currentDateTime());
  co_await std::move(writing);
  announce({.changed = {StoredData::summaries}, .recordingId = recordingId});
}

QCoro::Task<void> LectureWrites::deleteSummary(qint64 recordingId) {
  const std::shared_ptr<LectureSummaryRepository> summaries = container_.read(lectureSummaryRepositoryProvider);
  QCoro::Task<qint64> deleting = summaries->deleteByRecording(recordingId);
  co_await std::move(deleting);
  // Sent whether or not a summary row existed, since the count of deleted rows is not looked at.
  announce({.changed = {StoredData::summaries}, .recordingId = recordingId});
}

// Gives the id of the merged lecture. The change names the course but neither recordings nor
// paths, so readers kept per course reload one member, while those kept per recording or audio
// path reload all of theirs.
QCoro::Task<qint64> LectureWrites::merge(qint64 courseId, QList<qint64> recordingIds, QString title) {
  const std::shared_ptr<LectureMergeService> merges = container_.read(lectureMergeServiceProvider);
  QCoro::Task<qint64> merging = merges->mergeLectures(courseId, std::move(recordingIds), std::move(title));
  const qint64 mergedId = co_await std::move(merging);
  // The new lecture and its sources (now hidden) change alike: every lecture's readers reload.
  announce({.changed = {StoredData::recordings, StoredData::audioFiles, StoredData::transcripts, StoredData::summaries,
                        StoredData::courseLinks, StoredData::professorModel},
            .courseId = courseId});
  co_return mergedId;
}

QCoro::Task<bool> LectureWrites::repairMerge(qint64 recordingId) {
  const std::shared_ptr<LectureMergeService> merges = container_.read(lectureMergeServiceProvider);
  QCoro::Task<bool> repairing = merges->repairIncompleteMerge(recordingId);
  const bool repaired = co_await std::move(repairing);
  // Only an actual repair is announced; false means that no reader reloads. The change carries no
  // audio path, so lengths are read again for all files.
  if (repaired) {
    announce({.changed = {StoredData::recordings, StoredData::audioFiles}, .recordingId = recordingId});
  }
  co_return repaired;
}

// Asks the database directly, so deleteLecture gets the stored link and not a provider's earlier
// reading. A lecture outside any course gives nullopt.
QCoro::Task<std::optional<qint64>> LectureWrites::courseOf(qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = stores_.database;
  const LectureCoursesTable& links = database->lectureCourses();
  const SelectQuery query(links.recordingId.equals(recordingId));
  QCoro::Task<std::optional<LectureCourse>> reading = links.getSingleOrNull(query);
  const std::optional<LectureCourse> link = co_await std::move(reading);
  if (!link) co_return std::nullopt;
  co_return link->courseId();
}
