/*
 * Reads and writes transcript segments by building filters, queries and companions and awaiting
 * them on the shared database. Single-row operations go straight to the segment table; the two
 * bulk ones go through a batch of ready statements, or through a unit of work that builds its
 * inserts as it goes. Both bulk paths return before they touch the database when there is nothing
 * to write.
 */
#include "data/repositories/transcript_repository.h"

#include <memory>

namespace {

// Builds and runs each insert in turn on the database worker, so a whole transcript is never held as
// statements at once and the UI thread builds none of them.
QCoro::Task<void> insertSegments(DatabaseTables& tables,
                                 std::shared_ptr<const std::vector<TranscriptSegmentsCompanion>> segments) {
  const TranscriptSegmentsTable& table = tables.transcriptSegments();
  // The coroutine holds its own share of the list, so `segment` stays valid across each
  // suspension, whatever the caller does meanwhile.
  for (const TranscriptSegmentsCompanion& segment : *segments) {
    // Named before it is awaited (docs/toolchain-notes.md).
    auto inserting = table.insert(segment);
    co_await std::move(inserting);
  }
}

}  // namespace

QCoro::Task<std::vector<TranscriptSegment>> TranscriptRepository::getSegmentsByRecording(qint64 recordingId) const {
  const TranscriptSegmentsTable& segments = database_->transcriptSegments();
  const SelectQuery query = SelectQuery(segments.recordingId.equals(recordingId)).orderBy(segments.startMs.asc());
  co_return co_await segments.select(query);
}

QCoro::Task<qint64> TranscriptRepository::addSegment(TranscriptSegmentsCompanion segment) const {
  co_return co_await database_->transcriptSegments().insert(std::move(segment));
}

QCoro::Task<qint64> TranscriptRepository::updateSegment(qint64 id, TranscriptSegmentsCompanion segment) const {
  const TranscriptSegmentsTable& segments = database_->transcriptSegments();
  const SqlFilter where = segments.id.equals(id);
  co_return co_await segments.update(std::move(segment), where);
}

QCoro::Task<qint64> TranscriptRepository::deleteSegment(qint64 id) const {
  const TranscriptSegmentsTable& segments = database_->transcriptSegments();
  const SqlFilter where = segments.id.equals(id);
  co_return co_await segments.deleteWhere(where);
}

QCoro::Task<void> TranscriptRepository::updateSpeakerNames(std::map<qint64, QString> names) const {
  if (names.empty()) co_return;
  const TranscriptSegmentsTable& segments = database_->transcriptSegments();
  std::vector<SqlStatement> statements;
  statements.reserve(names.size());
  for (const auto& [id, name] : names) {
    // Only the speaker name is set, so the update leaves the segment's other columns as they are.
    TranscriptSegmentsCompanion speaker;
    speaker.speakerName = name;
    // A companion with a present column always gives a statement.
    statements.push_back(*segments.updateStatement(speaker, segments.id.equals(id)));
  }
  co_await database_->batch(std::move(statements));
}

QCoro::Task<void> TranscriptRepository::batchInsertSegments(std::vector<TranscriptSegmentsCompanion> segments) const {
  if (segments.empty()) co_return;
  auto shared = std::make_shared<const std::vector<TranscriptSegmentsCompanion>>(std::move(segments));
  // The lambda is not a coroutine itself: it passes the pointer by value into the frame of
  // insertSegments, which therefore does not depend on the lambda's captures while it is
  // suspended.
  const AppDatabase::UnitOfWork<void> work = [shared](DatabaseTables& tables) { return insertSegments(tables, shared); };
  auto running = database_->runUnit(work);
  co_await std::move(running);
}
