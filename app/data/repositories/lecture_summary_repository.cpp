/*
 * Reads, writes and deletes the summary row of a recording, with the recording id as the key
 * throughout. Writing tries an insert first and falls back to an update inside the same
 * transaction. Queries and tasks are built as named locals before they are awaited.
 */
#include "data/repositories/lecture_summary_repository.h"

#include <functional>

QCoro::Task<std::optional<LectureSummary>> LectureSummaryRepository::getByRecording(qint64 recordingId) const {
  const LectureSummariesTable& summaries = database_->lectureSummaries();
  const SelectQuery query(summaries.recordingId.equals(recordingId));
  QCoro::Task<std::optional<LectureSummary>> reading = summaries.getSingleOrNull(query);
  co_return co_await std::move(reading);
}

QCoro::Task<void> LectureSummaryRepository::store(qint64 recordingId, QString summaryJson, QString model,
                                                  QDateTime createdAt) const {
  LectureSummariesCompanion::InsertOptions options;
  options.model = std::move(model);
  const LectureSummariesCompanion row =
      LectureSummariesCompanion::insert(recordingId, std::move(summaryJson), std::move(createdAt), std::move(options));
  // The lambda captures by reference, and its captures live in this object. Both row and write
  // must therefore stay in scope until the transaction has been awaited.
  const std::function<QCoro::Task<void>(AppDatabase&)> write = [&row, recordingId](AppDatabase& tx) -> QCoro::Task<void> {
    const LectureSummariesTable& summaries = tx.lectureSummaries();
    QCoro::Task<std::optional<qint64>> inserting = summaries.insertOrIgnore(row);
    // An id means the row was inserted and the work is done. An empty result means the insert was
    // ignored because the recording already has a row.
    if (co_await std::move(inserting)) co_return;
    // Only these three columns are set, so the existing row keeps its own id and recording id.
    LectureSummariesCompanion changes;
    changes.summaryJson = row.summaryJson;
    changes.model = row.model;
    changes.createdAt = row.createdAt;
    QCoro::Task<qint64> updating = summaries.update(changes, summaries.recordingId.equals(recordingId));
    co_await std::move(updating);
  };
  QCoro::Task<void> writing = database_->transaction(write);
  co_await std::move(writing);
}

QCoro::Task<qint64> LectureSummaryRepository::deleteByRecording(qint64 recordingId) const {
  const LectureSummariesTable& summaries = database_->lectureSummaries();
  const SqlFilter where = summaries.recordingId.equals(recordingId);
  QCoro::Task<qint64> deleting = summaries.deleteWhere(where);
  co_return co_await std::move(deleting);
}
