#pragma once

#include "data/app_database.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// Named operations on "recordings", including the permanent delete of a recording with the rows that
// hang on it. Holds the database and nothing else.
class RecordingRepository {
 public:
  explicit RecordingRepository(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  const std::shared_ptr<AppDatabase>& database() const { return database_; }

  // The recordings the lecture lists show: those without a deletion time. `deleted_at` is set only on the
  // sources of a merge, which the merged lecture replaces in the lists (docs/decisions/database.md).
  static SqlFilter listed(const RecordingsTable& recordings) { return recordings.deletedAt.isNull(); }

  // Inserts the recording; yields its new id.
  QCoro::Task<qint64> createRecording(RecordingsCompanion recording) const;
  // The workspace's listed recordings (`listed`), newest created_at first.
  QCoro::Task<std::vector<Recording>> getRecordingsByWorkspace(qint64 workspaceId) const;
  // The recording with that id, hidden or not; none when no row has it.
  QCoro::Task<std::optional<Recording>> getRecordingById(qint64 id) const;
  // Writes the companion's present columns to the recording; yields the number of rows updated (0, and
  // no statement sent, for a companion without a present column).
  QCoro::Task<qint64> updateRecording(qint64 id, RecordingsCompanion recording) const;
  // Deletes the recording and its segments, bookmarks, emphasis marks, summaries, audio parts and course
  // link, one statement after the other, and marks the arguments of its course (if it had one) stale.
  // Chosen materials, knowledge nodes and files on disk stay. Calling it again after a failure deletes
  // what is left.
  QCoro::Task<void> permanentlyDeleteRecording(qint64 id) const;

 private:
  std::shared_ptr<AppDatabase> database_;
};
