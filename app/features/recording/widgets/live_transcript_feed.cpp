/*
 * Converts transcript segments into role maps for a list model and decides whether the view should
 * follow the end. Each update replaces the stored segments, rebuilds every row from them and
 * passes the rows to the model, then signals a scroll if one is due.
 */
#include "features/recording/widgets/live_transcript_feed.h"

#include "l10n/bidi_isolate.h"
#include "services/speech/speakers/speaker_labels.h"

#include <QColor>

namespace live_transcript {

QStringList roles() {
  // These names must match the keys that row() fills in.
  return {QStringLiteral("position"),   QStringLiteral("segmentId"),    QStringLiteral("hasActions"),
          QStringLiteral("speakerName"), QStringLiteral("speakerKey"),   QStringLiteral("speakerColor"),
          QStringLiteral("speakerSoft"), QStringLiteral("timestamp"),    QStringLiteral("text"),
          QStringLiteral("isDraft"),     QStringLiteral("isCorrecting")};
}

QVariantMap row(const LiveTranscriptSegment& segment, int position) {
  // The label as shown: without directional formatting, which would reorder it and the name around it.
  const QString speaker = l10n::displayText(segment.speakerName);
  // The name, key and both colours all come from the same cleaned label, so they agree. A missing
  // id becomes an explicit null, which QML sees as null and not as undefined.
  return {{QStringLiteral("position"), position},
          {QStringLiteral("segmentId"), segment.id ? QVariant(*segment.id) : QVariant::fromValue(nullptr)},
          {QStringLiteral("hasActions"), segment.isFinal && segment.id.has_value()},
          {QStringLiteral("speakerName"), SpeakerLabels::localized(speaker)},
          {QStringLiteral("speakerKey"), SpeakerLabels::keyOf(speaker).value_or(QString())},
          {QStringLiteral("speakerColor"), QColor::fromRgba(SpeakerLabels::colorOf(speaker))},
          {QStringLiteral("speakerSoft"), QColor::fromRgba(SpeakerLabels::softOf(speaker))},
          {QStringLiteral("timestamp"), segment.timestamp()},
          {QStringLiteral("text"), segment.text},
          {QStringLiteral("isDraft"), !segment.isFinal},
          {QStringLiteral("isCorrecting"), segment.isCorrecting}};
}

bool shouldScrollToEnd(const QList<LiveTranscriptSegment>& previous, const QList<LiveTranscriptSegment>& next) {
  if (previous.size() != next.size()) return true;
  // The sizes are equal here, and the empty checks protect last(). A changed earlier segment, or a
  // draft that turns final with the same text, causes no scroll.
  return !previous.isEmpty() && !next.isEmpty() && previous.last().text != next.last().text;
}

}  // namespace live_transcript

LiveTranscriptFeed::LiveTranscriptFeed(QObject* parent) : QObject(parent), rows_(live_transcript::roles()) {
  rows_.setRowKey(QStringLiteral("position"));
  rows_.setRows({});
}

void LiveTranscriptFeed::setSegments(QList<LiveTranscriptSegment> segments) {
  // Must be decided before the move below, which overwrites the previous list.
  const bool scroll = live_transcript::shouldScrollToEnd(segments_, segments);
  segments_ = std::move(segments);
  QList<QVariantMap> rows;
  rows.reserve(segments_.size());
  for (qsizetype i = 0; i < segments_.size(); ++i) rows.append(live_transcript::row(segments_.at(i), int(i)));
  rows_.setRows(std::move(rows));
  // Sent after the model has its new rows, so the end the view scrolls to includes them.
  if (scroll) emit scrollToEndRequested();
}
