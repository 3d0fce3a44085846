#include "features/lecture/providers/lecture_detail_provider.h"

#include "data/database_providers.h"
#include "services/ai/json_format_error.h"

#include <nlohmann/json.hpp>

QList<PlaybackClip> LectureDetail::playbackClips() const {
  QList<PlaybackClip> clips;
  clips.reserve(qsizetype(audioParts.size()));
  for (const RecordingAudioPart& part : audioParts) clips.append(PlaybackClip{part.audioPath(), part.durationMs()});
  return clips;
}

QStringList LectureDetail::partPaths() const {
  QStringList paths;
  paths.reserve(qsizetype(audioParts.size()));
  for (const RecordingAudioPart& part : audioParts) paths.append(part.audioPath());
  return paths;
}

std::optional<LectureSummaryResult> readStoredSummary(const QString& summaryJson) {
  const nlohmann::ordered_json parsed =
      nlohmann::ordered_json::parse(summaryJson.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  try {
    return LectureSummaryResult::fromJson(parsed);
  } catch (const JsonFormatError&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

const rx::Family<rx::FutureProvider<LectureDetail>, qint64> lectureDetailProvider(
    "lectureDetailProvider", [](rx::Ref& ref, qint64 recordingId) -> QCoro::Task<LectureDetail> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const std::shared_ptr<TranscriptRepository> transcripts = ref.watch(transcriptRepositoryProvider);
      LectureDetail detail;

      const RecordingsTable& recordings = database->recordings();
      const SelectQuery byId(recordings.id.equals(recordingId));
      detail.recording = co_await recordings.getSingleOrNull(byId);
      if (!detail.recording) co_return detail;

      detail.segments = co_await transcripts->getSegmentsByRecording(recordingId);

      const BookmarksTable& bookmarks = database->bookmarks();
      const SelectQuery marks = SelectQuery(bookmarks.recordingId.equals(recordingId)).orderBy(bookmarks.timestampMs.asc());
      detail.bookmarks = co_await bookmarks.select(marks);

      // An unreadable summary is shown as none; the row stays for the next generation to overwrite.
      const LectureSummariesTable& summaries = database->lectureSummaries();
      const SelectQuery summaryOf(summaries.recordingId.equals(recordingId));
      const std::optional<LectureSummary> stored = co_await summaries.getSingleOrNull(summaryOf);
      if (stored) detail.summary = readStoredSummary(stored->summaryJson());

      const RecordingAudioPartsTable& parts = database->recordingAudioParts();
      const SelectQuery partsOf = SelectQuery(parts.recordingId.equals(recordingId)).orderBy(parts.sortOrder.asc());
      detail.audioParts = co_await parts.select(partsOf);
      co_return detail;
    });
