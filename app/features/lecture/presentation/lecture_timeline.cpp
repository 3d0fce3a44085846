/*
 * Turns the page's data state into list rows and starts the edit, correction and removal of single
 * segments. Each operation first looks its segment up in the shown data, then hands its task to
 * the runner. Only a correction marks its segment, from before the request until after it, and
 * setCorrecting rebuilds the rows before it notifies the page.
 */
#include "features/lecture/presentation/lecture_timeline.h"

#include "features/lecture/widgets/lecture_timeline_rows.h"

#include <exception>

LectureTimeline::LectureTimeline(QObject* owner, const rx::AsyncValue<LectureDetail>& shown, Runner run,
                                 std::function<void()> marksChanged)
    : owner_(owner),
      shown_(shown),
      run_(std::move(run)),
      marksChanged_(std::move(marksChanged)),
      rows_(new AsyncListModel(lecture_timeline::roles(), owner)) {
  rows_->setRowKey(QStringLiteral("rowKey"));
}

void LectureTimeline::show() {
  // The error is tested first, so a state that holds both an error and an earlier value shows as
  // failed.
  const LectureDetail* detail = shown_.hasError() ? nullptr : shown_.valueOrNull();
  if (detail != nullptr) {
    rows_->setRows(lecture_timeline::rows(*detail, correcting_));
  } else if (shown_.hasError()) {
    rows_->setError(shown_.errorMessage());
  } else {
    rows_->setLoading();
  }
}

std::optional<TranscriptSegment> LectureTimeline::operableSegment(const QVariant& segmentId) const {
  bool ok = false;
  const qint64 id = segmentId.toLongLong(&ok);
  const LectureDetail* detail = shown_.hasError() ? nullptr : shown_.valueOrNull();
  // Text such as "abc" converts to 0 with ok false; without the check it would be looked up as id
  // 0.
  if (!ok || detail == nullptr || isCorrecting(id)) return std::nullopt;
  for (const TranscriptSegment& segment : detail->segments) {
    if (segment.id() == id) return segment;
  }
  return std::nullopt;
}

void LectureTimeline::setCorrecting(qint64 segmentId, bool correcting) {
  // QSet::remove reports whether the id was present, so a removal is already done here while an
  // insertion follows below. Clearing a mark that reset() has dropped changes nothing and returns
  // early.
  const bool changed = correcting ? !correcting_.contains(segmentId) : correcting_.remove(segmentId);
  if (!changed) return;
  if (correcting) correcting_.insert(segmentId);
  show();
  marksChanged_();
}

void LectureTimeline::edit(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
                           std::shared_ptr<ViewContext> context) {
  if (const std::optional<TranscriptSegment> segment = operableSegment(segmentId)) {
    run_(actions->editSegment(std::move(context), *segment));
  }
}

void LectureTimeline::correct(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
                              std::shared_ptr<ViewContext> context) {
  if (const std::optional<TranscriptSegment> segment = operableSegment(segmentId)) {
    run_(correctFlow(*segment, std::move(actions), std::move(context)));
  }
}

void LectureTimeline::remove(const QVariant& segmentId, std::shared_ptr<LectureTranscriptActions> actions,
                             std::shared_ptr<ViewContext> context) {
  if (const std::optional<TranscriptSegment> segment = operableSegment(segmentId)) {
    run_(actions->deleteSegment(std::move(context), *segment));
  }
}

QCoro::Task<void> LectureTimeline::correctFlow(TranscriptSegment segment,
                                               std::shared_ptr<LectureTranscriptActions> actions,
                                               std::shared_ptr<ViewContext> context) {
  // This lives as long as its owner: after a wait it is touched only while the owner does.
  const QPointer<QObject> owner = owner_;
  // Copied because the segment is moved into the request, while the id is still needed to clear
  // the mark.
  const qint64 id = segment.id();
  const LectureDetail* detail = shown_.hasError() ? nullptr : shown_.valueOrNull();
  std::optional<QString> language;
  if (detail != nullptr && detail->recording) language = detail->recording->language();
  // Marked before the first wait, so operableSegment turns away a second request for this segment.
  setCorrecting(id, true);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> correcting = actions->correctSegment(context, std::move(segment), std::move(language));
    co_await std::move(correcting);
  } catch (...) {
    // Held back so that the mark is cleared on failure too, then rethrown to whoever runs the
    // flow.
    failure = std::current_exception();
  }
  if (owner && context->mounted()) setCorrecting(id, false);
  if (failure) std::rethrow_exception(failure);
}
