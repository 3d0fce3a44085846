#include "features/lecture/providers/lecture_detail_provider.h"

#include "data/database_providers.h"
#include "models/data_readers.h"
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
      // The reads go to the worker as one unit, so that the page waits for one round trip instead of one
      // per table (each round trip also waits for the UI thread to take the reply between frames), and
      // they see the rows of one moment. The summary's JSON is read there too.
      AppDatabase::UnitOfWork<LectureDetail> read = [recordingId](DatabaseTables& tables) -> QCoro::Task<LectureDetail> {
        LectureDetail detail;
        const RecordingsTable& recordings = tables.recordings();
        const SelectQuery byId(recordings.id.equals(recordingId));
        detail.recording = co_await recordings.getSingleOrNull(byId);
        if (!detail.recording) co_return detail;

        const TranscriptSegmentsTable& segments = tables.transcriptSegments();
        const SelectQuery segmentsOf = SelectQuery(segments.recordingId.equals(recordingId)).orderBy(segments.startMs.asc());
        detail.segments = co_await segments.select(segmentsOf);

        const BookmarksTable& bookmarks = tables.bookmarks();
        const SelectQuery marks = SelectQuery(bookmarks.recordingId.equals(recordingId)).orderBy(bookmarks.timestampMs.asc());
        detail.bookmarks = co_await bookmarks.select(marks);

        // An unreadable summary is shown as none; the row stays for the next generation to overwrite.
        const LectureSummariesTable& summaries = tables.lectureSummaries();
        const SelectQuery summaryOf(summaries.recordingId.equals(recordingId));
        const std::optional<LectureSummary> stored = co_await summaries.getSingleOrNull(summaryOf);
        if (stored) detail.summary = readStoredSummary(stored->summaryJson());

        const RecordingAudioPartsTable& parts = tables.recordingAudioParts();
        const SelectQuery partsOf = SelectQuery(parts.recordingId.equals(recordingId)).orderBy(parts.sortOrder.asc());
        detail.audioParts = co_await parts.select(partsOf);
        co_return detail;
      };
      co_return co_await database->runUnit(std::move(read));
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
[[maybe_unused]] const bool lectureDetailProviderReadersDeclared =
    DataReaders::declare({lectureDetailProvider.name(),
                          {StoredData::recordings, StoredData::transcripts, StoredData::summaries},
                          DataReaders::perRecording(lectureDetailProvider)});
}  // namespace
