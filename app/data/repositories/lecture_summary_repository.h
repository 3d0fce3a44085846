#pragma once

#include "data/app_database.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// Named operations on "lecture_summaries": one row per recording, holding the summary's JSON, the model
// that wrote it and when. Holds the database and nothing else; reading the JSON as a summary is the
// caller's business.
class LectureSummaryRepository {
 public:
  explicit LectureSummaryRepository(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  // The recording's row; none when it has no summary.
  QCoro::Task<std::optional<LectureSummary>> getByRecording(qint64 recordingId) const;
  // Writes the recording's row with the JSON, the model and the time: inserted when the recording has
  // none, else updated on its recording id, in one transaction, so that two first writes at once still
  // leave one row.
  QCoro::Task<void> store(qint64 recordingId, QString summaryJson, QString model, QDateTime createdAt) const;
  // Deletes the recording's row; yields the number of rows deleted.
  QCoro::Task<qint64> deleteByRecording(qint64 recordingId) const;

 private:
  std::shared_ptr<AppDatabase> database_;
};
