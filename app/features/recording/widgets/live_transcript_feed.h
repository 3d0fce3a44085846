#pragma once

#include "features/recording/live_transcript_segment.h"
#include "shared/screen/async_list_model.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of the live transcript list and when it scrolls.
namespace live_transcript {

// The roles of a row: position (its place in the list, the row key), segmentId (the stored id, or
// null), hasActions (a final segment with an id: it offers edit, correct and delete), speakerName (shown
// form), speakerKey (the badge's letter, empty for none), speakerColor and speakerSoft (the badge's
// colours), timestamp ("mm:ss"), text, isDraft, isCorrecting.
QStringList roles();
QVariantMap row(const LiveTranscriptSegment& segment, int position);

// Whether a new segment list brings the end into view: when the number of segments changed, or when
// both lists have segments and the last one's text changed. The user's own scroll position does not
// count: new text always shows.
bool shouldScrollToEnd(const QList<LiveTranscriptSegment>& previous, const QList<LiveTranscriptSegment>& next);

}  // namespace live_transcript

// What a LiveTranscriptList shows: its owner hands it every new segment list with `setSegments`. Rows are
// keyed by their place in the list (the transcript grows at its end and the trailing draft turns final in
// its own place), so a growing draft changes one row and the cards above it stay as they are.
class LiveTranscriptFeed : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The AsyncListModel of the rows (as a QObject: QML takes any item model as a view's model).
  Q_PROPERTY(QObject* rows READ rowsObject CONSTANT)

 public:
  explicit LiveTranscriptFeed(QObject* parent = nullptr);

  AsyncListModel* rows() { return &rows_; }
  QObject* rowsObject() { return &rows_; }
  const QList<LiveTranscriptSegment>& segments() const { return segments_; }

  // Shows `segments`; asks the list to scroll to its end when shouldScrollToEnd says so.
  void setSegments(QList<LiveTranscriptSegment> segments);

 signals:
  void scrollToEndRequested();

 private:
  AsyncListModel rows_;
  QList<LiveTranscriptSegment> segments_;
};
