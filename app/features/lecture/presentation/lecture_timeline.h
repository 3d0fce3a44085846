#pragma once

#include "core/rx/async_value.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_transcript_actions.h"
#include "shared/screen/async_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// The lecture page's timeline: its rows, made from the data the page shows, and the segments whose AI
// correction runs. A segment whose correction runs takes no other operation until the correction has
// ended, so that a late correction never overwrites an edit and never writes to a deleted row;
// corrections of different segments run side by side, each with its own busy mark. The operations on
// one segment go to LectureTranscriptActions with the page's context.
class LectureTimeline {
 public:
  // Runs an operation as a flow of the page.
  using Runner = std::function<void(QCoro::Task<void>)>;

  // The rows' model is a child of `owner`, whose member this is; `shown` is the page's data state, which
  // outlives this. `marksChanged` follows every change of the busy marks.
  LectureTimeline(QObject* owner, const rx::AsyncValue<LectureDetail>& shown, Runner run,
                  std::function<void()> marksChanged);

  AsyncListModel* rows() const { return rows_; }
  // Shows the page's data state anew: its rows, its failure, or that it loads.
  void show();
  // The shown segment with that stored id, unless its correction runs; none for any other value.
  std::optional<TranscriptSegment> operableSegment(const QVariant& segmentId) const;
  const QSet<qint64>& correcting() const { return correcting_; }
  bool isCorrecting(qint64 segmentId) const { return correcting_.contains(segmentId); }
  // Clears every busy mark: another lecture is shown.
  void reset() { correcting_.clear(); }

  // The operations on the segment with that stored id; one that is not shown, or whose correction runs,
  // is left alone. A correction carries the recording's language and the segment's busy mark.
  void edit(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
            std::shared_ptr<ViewContext> context);
  void correct(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
               std::shared_ptr<ViewContext> context);
  void remove(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
              std::shared_ptr<ViewContext> context);

 private:
  void setCorrecting(qint64 segmentId, bool correcting);
  QCoro::Task<void> correctFlow(TranscriptSegment segment, std::shared_ptr<LectureTranscriptActions> actions,
                                std::shared_ptr<ViewContext> context);

  QPointer<QObject> owner_;
  const rx::AsyncValue<LectureDetail>& shown_;
  Runner run_;
  std::function<void()> marksChanged_;
  AsyncListModel* rows_;
  QSet<qint64> correcting_;
};
