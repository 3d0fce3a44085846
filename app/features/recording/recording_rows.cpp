/*
 * Carries one recording's row from create through storeAudioPath to complete, or to
 * removeFailedStart when the start fails; the id that create returns keys those later steps. Reads
 * go straight to the database, writes through the lecture writer. The session charges the minutes
 * before it completes the row, and a charge that throws keeps the row from being completed.
 */
#include "features/recording/recording_rows.h"

#include "data/database_providers.h"
#include "features/recording/recording_session_state_error.h"
#include "l10n/l10n.h"
#include "models/lecture_writes.h"
#include "services/storage/audio_path_service.h"

#include <QDateTime>

#include <algorithm>

qint64 chargedMinutes(qint64 wholeSeconds) {
  if (wholeSeconds < 1) return 0;
  // Adding 59 before the integer division rounds up: 60 seconds give 119 / 60 = 1 minute, 61 give
  // 120 / 60 = 2. Above 599940 seconds the result stays at 9999.
  return std::clamp<qint64>((wholeSeconds + 59) / 60, 1, 9999);
}

RecordingRows::RecordingRows(rx::ProviderContainer& container)
    : database_(container.read(databaseProvider)), writes_(container.read(lectureWritesProvider)) {}

QCoro::Task<qint64> RecordingRows::create(QString language) {
  // Every task is made in a statement of its own before it is awaited (docs/toolchain-notes.md).
  const std::shared_ptr<AppDatabase> database = database_;
  const SelectQuery first = SelectQuery().limit(1);
  QCoro::Task<std::optional<Workspace>> workspaceTask = database->workspaces().getSingleOrNull(first);
  const std::optional<Workspace> workspace = co_await std::move(workspaceTask);
  QCoro::Task<std::optional<User>> userTask = database->users().getSingleOrNull(first);
  const std::optional<User> user = co_await std::move(userTask);
  // Checked before the insert, so this failure leaves no row behind and the caller has no id to
  // remove.
  if (!workspace || !user) throw RecordingSessionStateError(l10n::tr().workspaceMissing());

  RecordingsCompanion::InsertOptions options;
  options.language = language;
  options.translateEnabled = false;
  options.translateTargetLang = QStringLiteral("en");
  options.status = QStringLiteral("recording");
  // The member is read after the two awaits, so this object must stay alive at least until here.
  const std::shared_ptr<LectureWrites> writes = writes_;
  const RecordingsCompanion newRow =
      RecordingsCompanion::insert(workspace->id(), user->id(), l10n::tr().newRecordingTitle(), QStringLiteral("audio"),
                                  QDateTime::currentDateTime(), std::move(options));
  QCoro::Task<qint64> insert = writes->addRecording(newRow);
  const qint64 id = co_await std::move(insert);
  co_return id;
}

QCoro::Task<void> RecordingRows::storeAudioPath(qint64 recordingId, QString path) {
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> written = writes->storeAudioPath(recordingId, AudioPathService::toStoredPath(path));
  co_await std::move(written);
}

QCoro::Task<void> RecordingRows::removeFailedStart(qint64 recordingId) {
  // The capture's file, if one was made, stays where it is.
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> removed = writes->deleteLecture(recordingId, QString());
  co_await std::move(removed);
}

QCoro::Task<void> RecordingRows::chargeMinutes(std::chrono::milliseconds duration) {
  const std::shared_ptr<AppDatabase> database = database_;
  const SelectQuery first = SelectQuery().limit(1);
  QCoro::Task<std::optional<User>> userTask = database->users().getSingleOrNull(first);
  const std::optional<User> user = co_await std::move(userTask);
  // The division cuts the fraction: 999 ms gives 0 and charges nothing, 60999 ms gives 60 and
  // charges one minute.
  const qint64 wholeSeconds = duration.count() / 1000;
  if (!user || wholeSeconds < 1) co_return;
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> charged = writes->chargeMinutes(user->id(), chargedMinutes(wholeSeconds));
  co_await std::move(charged);
}

QCoro::Task<void> RecordingRows::complete(qint64 recordingId, std::chrono::milliseconds duration, QString path,
                                          RecordingSessionEnvironment::LectureReady handOver) {
  RecordingsCompanion done;
  done.durationSec = qint64(duration.count() / 1000);
  // A stop that does not find the capture's file passes the session state's path instead, which is
  // already in stored form or empty, so only an absolute path is converted.
  const QString storedPath =
      path.isEmpty() || !AudioPathService::isAbsolute(path) ? path : AudioPathService::toStoredPath(path);
  if (!storedPath.isEmpty()) done.audioPath = storedPath;
  done.status = QStringLiteral("completed");
  const std::shared_ptr<LectureWrites> writes = writes_;
  // The writer gets a function, not a running task, so the hand-over begins only when it is
  // called; handOver must be set, which withDefaults ensures for the session.
  std::function<QCoro::Task<void>()> handOverThis = [handOver, recordingId] { return handOver(recordingId); };
  QCoro::Task<void> completed = writes->finishRecording(recordingId, done, std::move(handOverThis));
  co_await std::move(completed);
}

QCoro::Task<void> RecordingRows::addBookmark(qint64 recordingId, qint64 atMs) {
  const std::shared_ptr<LectureWrites> writes = writes_;
  // The session measures atMs in recorded audio, which stands still during a pause.
  QCoro::Task<void> added = writes->addBookmark(recordingId, atMs);
  co_await std::move(added);
}
