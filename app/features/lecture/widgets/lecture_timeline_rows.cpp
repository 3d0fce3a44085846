/*
 * Flattens a lecture's segments, bookmarks and optional summary into one list of property maps,
 * ready for a list view. Building a segment's row takes most values from that segment alone; the
 * playing end also needs the next segment, and the bookmark mark needs the bookmark times of the
 * whole lecture. Summary and segment rows carry the same thirteen keys, so one delegate can read
 * either kind. Nothing is kept between calls: a change in the lecture means building the list
 * again.
 */
#include "features/lecture/widgets/lecture_timeline_rows.h"

#include "core/language/language_utils.h"
#include "l10n/bidi_isolate.h"
#include "services/speech/speakers/speaker_labels.h"

#include <QColor>

namespace lecture_timeline {

namespace {

// How long a segment without a usable end plays.
constexpr qint64 kFallbackPlayMs = 4000;

}  // namespace

// Tests the times one by one and stops at the first hit. Because both ends count, a bookmark at
// 5000 marks a segment of 2000 to 5000 and also one of 5000 to 8000.
bool bookmarked(const TranscriptSegment& segment, const QList<qint64>& bookmarkTimes) {
  for (const qint64 t : bookmarkTimes) {
    if (segment.startMs() <= t && t <= segment.endMs()) return true;
  }
  return false;
}

// An index past the last segment throws std::out_of_range from at(), so callers must pass a valid
// one.
qint64 playEnd(const std::vector<TranscriptSegment>& segments, std::size_t index) {
  const TranscriptSegment& segment = segments.at(index);
  if (segment.endMs() > segment.startMs()) return segment.endMs();
  // The size test comes first because the last segment has no follower to read. With start and end
  // both 10000, a next start of 12500 gives 12500; a next start of 10000 too falls through to
  // 14000.
  if (index + 1 < segments.size() && segments[index + 1].startMs() > segment.startMs()) {
    return segments[index + 1].startMs();
  }
  return segment.startMs() + kFallbackPlayMs;
}

// These names must match the keys of both maps built in rows(); a new role has to be added in all
// three places.
QStringList roles() {
  return {QStringLiteral("rowKey"),      QStringLiteral("kind"),        QStringLiteral("segmentId"),
          QStringLiteral("speakerName"), QStringLiteral("speakerKey"),  QStringLiteral("speakerColor"),
          QStringLiteral("speakerSoft"), QStringLiteral("timestamp"),   QStringLiteral("startMs"),
          QStringLiteral("playEndMs"),   QStringLiteral("text"),        QStringLiteral("bookmarked"),
          QStringLiteral("isCorrecting")};
}

QList<QVariantMap> rows(const LectureDetail& detail, const QSet<qint64>& correcting) {
  QList<QVariantMap> rows;
  if (detail.segments.empty()) return rows;
  // The summary row fills every role with an empty value of its type, so bindings written for
  // segment rows still find each key.
  if (detail.summary) {
    rows.append({{QStringLiteral("rowKey"), QStringLiteral("summary")},
                 {QStringLiteral("kind"), QStringLiteral("summary")},
                 {QStringLiteral("segmentId"), QVariant::fromValue(nullptr)},
                 {QStringLiteral("speakerName"), QString()},
                 {QStringLiteral("speakerKey"), QString()},
                 {QStringLiteral("speakerColor"), QColor()},
                 {QStringLiteral("speakerSoft"), QColor()},
                 {QStringLiteral("timestamp"), QString()},
                 {QStringLiteral("startMs"), qint64(0)},
                 {QStringLiteral("playEndMs"), qint64(0)},
                 {QStringLiteral("text"), QString()},
                 {QStringLiteral("bookmarked"), false},
                 {QStringLiteral("isCorrecting"), false}});
  }
  // Collected once before the loop, so each segment compares plain numbers.
  QList<qint64> bookmarkTimes;
  for (const Bookmark& bookmark : detail.bookmarks) bookmarkTimes.append(bookmark.timestampMs());
  // Rows keep the order of the stored segments. Nothing is sorted here, and playEnd looks at the
  // following element, so the segments have to arrive in time order.
  for (std::size_t i = 0; i < detail.segments.size(); ++i) {
    const TranscriptSegment& segment = detail.segments[i];
    // The label as shown: without directional formatting, which would reorder it and the name around it.
    const QString speaker = l10n::displayText(segment.speakerName());
    // The key comes from the segment's id and not its position, so it stays the same when rows are
    // added before it. Name, letter and both colours all start from the same cleaned label.
    rows.append({{QStringLiteral("rowKey"), QStringLiteral("segment_%1").arg(segment.id())},
                 {QStringLiteral("kind"), QStringLiteral("segment")},
                 {QStringLiteral("segmentId"), segment.id()},
                 {QStringLiteral("speakerName"), SpeakerLabels::localized(speaker)},
                 {QStringLiteral("speakerKey"), SpeakerLabels::keyOf(speaker).value_or(QString())},
                 {QStringLiteral("speakerColor"), QColor::fromRgba(SpeakerLabels::colorOf(speaker))},
                 {QStringLiteral("speakerSoft"), QColor::fromRgba(SpeakerLabels::softOf(speaker))},
                 {QStringLiteral("timestamp"), LanguageUtils::formatTimestamp(segment.startMs())},
                 {QStringLiteral("startMs"), segment.startMs()},
                 {QStringLiteral("playEndMs"), playEnd(detail.segments, i)},
                 {QStringLiteral("text"), segment.originalText()},
                 {QStringLiteral("bookmarked"), bookmarked(segment, bookmarkTimes)},
                 {QStringLiteral("isCorrecting"), correcting.contains(segment.id())}});
  }
  return rows;
}

}  // namespace lecture_timeline
