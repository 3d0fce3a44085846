#pragma once

#include "core/rx/rx.h"
#include "features/recording/recording_session_environment.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

class AppDatabase;
class LectureWrites;

// The recording session's rows of its lecture: the "recordings" row from the start of a recording to
// its completion, the minutes charged for it and its bookmarks. It reads what a row needs (the workspace,
// the user) and writes through the lecture writer (models/lecture_writes.h), whose writes of a recording
// under way reload nothing until it completes. It holds the database and the writer, which it takes from
// the container when it is made, and never reaches the container again: a stop that outlives its window
// and the container finishes the row, or fails as the closed database's statements do and leaves the row
// for the next start. Failures reach the caller.
class RecordingRows {
 public:
  explicit RecordingRows(rx::ProviderContainer& container);
  RecordingRows(const RecordingRows&) = delete;
  RecordingRows& operator=(const RecordingRows&) = delete;

  // Makes the row of a recording that begins now: status "recording", the new recording's title and the
  // recognition's `language`; the lists of lectures show it from here on.
  // Throws RecordingSessionStateError when there is no workspace or user.
  QCoro::Task<qint64> create(QString language);
  // Stores where the capture's file lies (`path`, absolute), so that an abrupt end still leads to it.
  QCoro::Task<void> storeAudioPath(qint64 recordingId, QString path);
  // Deletes the row of a start that failed; the lists of lectures lose it again.
  QCoro::Task<void> removeFailedStart(qint64 recordingId);
  // Charges the user the minutes of `duration` (chargedMinutes); nothing without a user.
  QCoro::Task<void> chargeMinutes(std::chrono::milliseconds duration);
  // Completes the row with the whole seconds of `duration`, the stored form of `path` (an empty or stored
  // path as it is) and the status "completed", then hands the lecture to `handOver` (the course pipeline).
  QCoro::Task<void> complete(qint64 recordingId, std::chrono::milliseconds duration, QString path,
                             RecordingSessionEnvironment::LectureReady handOver);
  // Marks the moment `atMs` of the recording.
  QCoro::Task<void> addBookmark(qint64 recordingId, qint64 atMs);

 private:
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<LectureWrites> writes_;
};

// Used minutes of a recording: whole seconds divided by 60, rounded up, within 1 to 9999; 0 under a second.
qint64 chargedMinutes(qint64 wholeSeconds);
