// The lecture's timeline: its rows, and the operations on one segment: seeking to it, playing it alone,
// editing its text, its AI correction and deleting it. A segment whose correction runs takes no other operation until the
// correction has ended, so that a late correction never overwrites an edit and never writes to a deleted
// row; corrections of different segments run side by side, each with its own busy mark.

#include "data/database_providers.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/widgets/lecture_timeline_rows.h"
#include "features/recording/widgets/segment_actions.h"
#include "l10n/l10n.h"
#include "services/ai/ai_task_providers.h"

#include <exception>

namespace {

// The service arrives as a shared pointer by value, so the coroutine's frame keeps it alive until
// the correction has ended, whatever the providers do meanwhile.
QCoro::Task<QString> correctWith(std::shared_ptr<AiTasks> tasks, std::optional<QString> language, QString text) {
  QCoro::Task<QString> correcting = tasks->correctGrammar(std::move(language), std::move(text));
  co_return co_await std::move(correcting);
}

// Writes only the segment's text, then reloads the lecture.
QCoro::Task<void> writeSegmentText(rx::ProviderContainer* container, qint64 recordingId, qint64 segmentId,
                                   QString text) {
  const std::shared_ptr<TranscriptRepository> transcripts = container->read(transcriptRepositoryProvider);
  TranscriptSegmentsCompanion change;
  change.originalText = std::move(text);
  QCoro::Task<qint64> writing = transcripts->updateSegment(segmentId, std::move(change));
  co_await std::move(writing);
  // Only after the write has ended: a reload started earlier could still read the old text. If the
  // write throws, this line is skipped and the exception goes to the caller.
  container->invalidate(lectureDetailProvider(recordingId));
}

}  // namespace

// A detail that can be shown comes before an error, so the rows stay even when detail_ also holds
// one. Loading is left for the case with neither. The rows are built from the correcting ids too,
// so this must run again whenever that set changes.
void LectureDetailViewModel::showTimeline() {
  if (const LectureDetail* detail = shownDetail()) {
    timelineRows_->setRows(lecture_timeline::rows(*detail, correctingSegmentIds_));
  } else if (detail_.hasError()) {
    timelineRows_->setError(errorText());
  } else {
    timelineRows_->setLoading();
  }
}

// False also while no detail is shown or when the recording's row does not exist.
bool LectureDetailViewModel::imported() const {
  const LectureDetail* detail = shownDetail();
  return detail != nullptr && detail->recording && detail->recording->type() == QLatin1String("file");
}

bool LectureDetailViewModel::cloudBusy() const { return read(cloudSttBusyProvider); }

// Gives a copy, so a flow keeps its segment across its awaits even when a reload replaces the
// detail. An id that is no number, a detail not yet there and a segment no longer in the list all
// give none, and the callers then do nothing.
std::optional<TranscriptSegment> LectureDetailViewModel::shownSegment(const QVariant& segmentId) const {
  bool ok = false;
  const qint64 id = segmentId.toLongLong(&ok);
  const LectureDetail* detail = shownDetail();
  if (!ok || detail == nullptr) return std::nullopt;
  for (const TranscriptSegment& segment : detail->segments) {
    if (segment.id() == id) return segment;
  }
  return std::nullopt;
}

bool LectureDetailViewModel::isCorrecting(qint64 segmentId) const { return correctingSegmentIds_.contains(segmentId); }

void LectureDetailViewModel::setCorrecting(qint64 segmentId, bool correcting) {
  // Whether the call changes the set: with 7 not in it, setCorrecting(7, true) goes on and inserts
  // it, while a second such call stops at the next line without rebuilding the rows or emitting
  // the signal. In the other direction remove() both takes the id out and tells whether it was
  // there.
  const bool changed = correcting ? !correctingSegmentIds_.contains(segmentId) : correctingSegmentIds_.remove(segmentId);
  if (!changed) return;
  if (correcting) correctingSegmentIds_.insert(segmentId);
  // After the set has its new content, because the rows take their busy marks from it.
  showTimeline();
  emit stateChanged();
}

void LectureDetailViewModel::seekTo(qint64 ms) {
  // The player bar is held weakly; without one the seek is dropped silently.
  if (const QPointer<LecturePlayerBarController> player = playerKey_) runFlow(player->seekTo(ms));
}

void LectureDetailViewModel::playSegment(qint64 startMs, qint64 endMs) {
  if (!audioAvailableNow()) {
    showSnack(l10n::tr().noAudioToPlay());
    return;
  }
  if (const QPointer<LecturePlayerBarController> player = playerKey_) runFlow(player->playSegment(startMs, endMs));
}

void LectureDetailViewModel::editSegment(const QVariant& segmentId) {
  const std::optional<TranscriptSegment> segment = shownSegment(segmentId);
  if (segment && !isCorrecting(segment->id())) runFlow(editSegmentFlow(*segment));
}

// A QCoro task runs at once up to its first suspension, and the flow marks the segment before it
// awaits anything. The mark is therefore set when this call returns, and a second request for the
// same segment is refused here.
void LectureDetailViewModel::correctSegment(const QVariant& segmentId) {
  const std::optional<TranscriptSegment> segment = shownSegment(segmentId);
  if (segment && !isCorrecting(segment->id())) runFlow(correctSegmentFlow(*segment));
}

void LectureDetailViewModel::deleteSegment(const QVariant& segmentId) {
  const std::optional<TranscriptSegment> segment = shownSegment(segmentId);
  if (segment && !isCorrecting(segment->id())) runFlow(deleteSegmentFlow(*segment));
}

QCoro::Task<void> LectureDetailViewModel::editSegmentFlow(TranscriptSegment segment) {
  // Context and container are taken before the first await, since the view model may be gone when
  // the dialog closes; after it the flow uses only its own locals and parameter.
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  QCoro::Task<std::optional<QString>> editing = showSegmentEditDialog(context, segment.originalText());
  const std::optional<QString> text = co_await std::move(editing);
  // No text means that the dialog was left without an answer. When the page has closed meanwhile,
  // the edit is dropped as well.
  if (!text || !context->mounted()) co_return;
  QCoro::Task<void> writing = writeSegmentText(container, segment.recordingId(), segment.id(), *text);
  co_await std::move(writing);
}

QCoro::Task<void> LectureDetailViewModel::correctSegmentFlow(TranscriptSegment segment) {
  // Becomes null when the view model is destroyed during the correction, which the end of the flow
  // checks before it touches the object.
  const QPointer<LectureDetailViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = segment.id();
  const qint64 recordingId = segment.recordingId();
  const LectureDetail* detail = shownDetail();
  // Copied out now, because the detail is only pointed to and may be replaced while the correction
  // runs. Without a recording no language is passed on.
  const std::optional<QString> language =
      detail != nullptr && detail->recording ? std::optional<QString>(detail->recording->language()) : std::nullopt;
  setCorrecting(id, true);
  // The closures are made in statements of their own, not inside the co_await (docs/toolchain-notes.md).
  const QString text = segment.originalText();
  // Captures values and the container but not the view model, so it can still run after the page
  // has gone. The text is the one the segment had when the correction was asked for.
  std::function<QCoro::Task<QString>()> compute = [container, language, text] {
    return correctWith(container->read(aiTasksProvider), language, text);
  };
  std::function<QCoro::Task<void>(QString)> apply = [container, recordingId, id](QString corrected) {
    return writeSegmentText(container, recordingId, id, std::move(corrected));
  };
  std::function<void(const QString&)> showMessage = [context](const QString& message) {
    showGrammarSnack(*context, message);
  };
  // The exception is kept, not handled at once, so that the busy mark is cleared on success and
  // failure alike before it travels on.
  std::exception_ptr failure;
  try {
    QCoro::Task<void> correcting =
        runSegmentGrammarCorrection(context, text, std::move(compute), std::move(apply), std::move(showMessage));
    co_await std::move(correcting);
  } catch (...) {
    failure = std::current_exception();
  }
  // The self check comes first, as the pointer may be null by now. Without this step the segment
  // would refuse editing, correcting and deleting for as long as the page stays open.
  if (self && context->mounted()) self->setCorrecting(id, false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LectureDetailViewModel::deleteSegmentFlow(TranscriptSegment segment) {
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  QCoro::Task<bool> asking = confirmDeleteSegmentDialog(context, segment.originalText());
  const bool confirmed = co_await std::move(asking);
  // Anything but a yes keeps the row, and so does a page that closed during the question. There is
  // no such check further down: once the deletion has begun, the reload follows even if the page
  // closes.
  if (!confirmed || !context->mounted()) co_return;
  const std::shared_ptr<TranscriptRepository> transcripts = container->read(transcriptRepositoryProvider);
  QCoro::Task<qint64> deleting = transcripts->deleteSegment(segment.id());
  co_await std::move(deleting);
  container->invalidate(lectureDetailProvider(segment.recordingId()));
}
