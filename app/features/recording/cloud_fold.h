#pragma once

#include "features/recording/live_transcript_segment.h"
#include "services/speech/transcript_event.h"

#include <QList>
#include <QString>

// What one event of the cloud live engine does to the live transcript: the new list of lines, the new
// start of the open draft (0 when none is open), and the final lines it added, which are to be stored.
struct CloudFoldResult {
  QList<LiveTranscriptSegment> segments;
  qint64 lastStartMs = 0;
  QList<LiveTranscriptSegment> newFinals;

  friend bool operator==(const CloudFoldResult&, const CloudFoldResult&) = default;
};

// Folds an event of the cloud live engine into the live transcript. The engine's drafts replace each
// other as one trailing line that keeps the start of the first; a final replaces the draft, takes its
// start, and is added unless its text repeats the last final line. Blank text changes nothing. Times
// are milliseconds from the recording start; `elapsedMs` dates a line that has no draft before it.
CloudFoldResult foldCloudTranscript(qint64 lastStartMs, qint64 elapsedMs, const TranscriptEvent& event,
                                    const QList<LiveTranscriptSegment>& segments, const QString& speaker);
