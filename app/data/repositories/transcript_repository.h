#pragma once

#include "data/app_database.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <vector>

// Named operations on "transcript_segments". Holds the database and nothing else.
class TranscriptRepository {
 public:
  explicit TranscriptRepository(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  const std::shared_ptr<AppDatabase>& database() const { return database_; }

  // The recording's segments by start_ms ascending (equal starts in SQLite's order).
  QCoro::Task<std::vector<TranscriptSegment>> getSegmentsByRecording(qint64 recordingId) const;
  // Inserts the segment; yields its new id.
  QCoro::Task<qint64> addSegment(TranscriptSegmentsCompanion segment) const;
  // Writes the companion's present columns to the segment; yields the number of rows updated.
  QCoro::Task<qint64> updateSegment(qint64 id, TranscriptSegmentsCompanion segment) const;
  // Deletes the segment; yields the number of rows deleted.
  QCoro::Task<qint64> deleteSegment(qint64 id) const;
  // Sets the speaker name of each segment in the map, in one batch: every name is written or none. An
  // id without a segment changes nothing; an empty map sends nothing.
  QCoro::Task<void> updateSpeakerNames(std::map<qint64, QString> names) const;
  // Inserts the segments in list order as one unit on the database worker, each insert built there as
  // it runs: all of them or none. An empty list sends nothing.
  QCoro::Task<void> batchInsertSegments(std::vector<TranscriptSegmentsCompanion> segments) const;

 private:
  std::shared_ptr<AppDatabase> database_;
};
