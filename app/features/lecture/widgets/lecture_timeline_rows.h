#pragma once

#include "features/lecture/providers/lecture_detail_provider.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstddef>
#include <vector>

// The rows of a lecture's timeline and the values a segment card derives from the lecture's data.
namespace lecture_timeline {

// Whether a bookmark time lies in the segment's stored span, both ends included. A segment whose stored
// end lies before its start never carries a mark.
bool bookmarked(const TranscriptSegment& segment, const QList<qint64>& bookmarkTimes);

// Where playing segment `index` alone ends: its end when that lies after its start; else the next
// segment's start when that lies after this start; else 4 s after the start.
qint64 playEnd(const std::vector<TranscriptSegment>& segments, std::size_t index);

// The roles of a row: rowKey ("summary", or "segment_<id>"), kind ("summary" or "segment"), segmentId
// (null on the summary row), speakerName (shown form), speakerKey (the badge's letter, empty for none),
// speakerColor and speakerSoft (the badge's colours), timestamp ("mm:ss"), startMs, playEndMs, text,
// bookmarked and isCorrecting.
QStringList roles();

// The summary row first when the lecture has a summary, then one row per segment in time order; no rows
// at all without segments (the timeline then shows its empty state, also when a summary exists).
// `correcting` holds the ids of the segments whose AI correction runs.
QList<QVariantMap> rows(const LectureDetail& detail, const QSet<qint64>& correcting);

}  // namespace lecture_timeline
