#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "services/ai/lecture_summary_result.h"
#include "services/audio/playback_clip.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Everything the lecture screen shows of one recording, as loaded at one moment.
struct LectureDetail {
  // None when no recordings row has the id; the lists are then empty and there is no summary.
  std::optional<Recording> recording;
  // By start_ms ascending.
  std::vector<TranscriptSegment> segments;
  // By timestamp_ms ascending.
  std::vector<Bookmark> bookmarks;
  // None without a stored summary, or when the stored JSON cannot be read as one.
  std::optional<LectureSummaryResult> summary;
  // By sort_order ascending; one per source audio file of a merged lecture, else empty.
  std::vector<RecordingAudioPart> audioParts;

  // One clip per audio part, in the same order: its stored path and duration.
  QList<PlaybackClip> playbackClips() const;
  // The stored paths of the audio parts, in order.
  QStringList partPaths() const;

  friend bool operator==(const LectureDetail&, const LectureDetail&) = default;
};

// A stored summary's JSON as a summary; none for text that is not JSON, JSON that is not an object, or an
// object whose values have the wrong types. Never throws.
std::optional<LectureSummaryResult> readStoredSummary(const QString& summaryJson);

// The data of one lecture, keyed by recording id; released when no screen watches it any more. It reads
// recordings, transcripts and summaries: every write of those reloads it (models/data_readers.h).
extern const rx::Family<rx::FutureProvider<LectureDetail>, qint64> lectureDetailProvider;
