/*
 * Runs the lecture page's transcript operations as coroutines; those that ask the student
 * something write only after the answer. The cloud transcription takes an application-wide claim
 * before its first question, raises the busy flag once the student has agreed, and drops both
 * before it tells the outcome. After a success it notes the workflow step, then starts the speaker
 * refinement without waiting for it. Manual edits and AI corrections meet in one helper that
 * writes a segment's text, while a deletion goes straight to the lecture writes.
 */
#include "features/lecture/providers/lecture_transcript_actions.h"

#include "core/log_categories.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "l10n/l10n.h"
#include "models/data_readers.h"
#include "models/lecture_writes.h"
#include "services/ai/ai_task_providers.h"
#include "services/consent/consent_store.h"
#include "services/learning/course_pipeline.h"
#include "shared/dialogs/segment_actions.h"

#include <exception>
#include <functional>
#include <optional>

namespace {

// The application's one cloud-transcription claim, held for as long as the operation runs. Giving it
// back also clears the busy flag, so that the barrier is gone whichever way the operation ends.
class CloudSttClaim {
 public:
  // Takes the claim alone. The transcription raises the busy flag later, so its questions are
  // asked with the claim held but no barrier up.
  explicit CloudSttClaim(rx::ProviderContainer* container) : container_(container) {
    container_->read(cloudSttClaimProvider.notifier)->set(true);
  }
  // Covers each way out of the coroutine, an early co_return or an exception included; after an
  // explicit release it changes nothing.
  ~CloudSttClaim() { release(); }
  CloudSttClaim(const CloudSttClaim&) = delete;
  CloudSttClaim& operator=(const CloudSttClaim&) = delete;

  // Clears the busy flag and gives the claim back; once.
  void release() {
    if (released_) return;
    released_ = true;
    // Busy falls before the claim, so code that reacts to this change still finds the claim held
    // and cannot start a second transcription from there.
    container_->read(cloudSttBusyProvider.notifier)->set(false);
    container_->read(cloudSttClaimProvider.notifier)->set(false);
  }

 private:
  rx::ProviderContainer* container_;
  bool released_ = false;
};

// Nobody waits for the refinement: its progress and its end reach the page through the refinement
// state, and a failure is only logged.
QCoro::Task<void> refineInBackground(std::shared_ptr<CoursePipeline> pipeline, qint64 recordingId) {
  // Everything is caught here because the caller drops the task, which leaves nobody to receive an
  // exception. The by-value parameter keeps the pipeline alive in the coroutine frame until the
  // refinement ends.
  try {
    QCoro::Task<void> refining = pipeline->refineSpeakers(recordingId, false);
    co_await std::move(refining);
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << recordingId
                                  << ": the speaker refinement failed:" << rx::errorText(std::current_exception());
  }
}

QCoro::Task<void> showMessage(std::shared_ptr<DialogPort> dialogs, QString title, QString body) {
  MessageRequest request{.title = std::move(title), .body = std::move(body), .buttonLabel = l10n::tr().gotIt()};
  QCoro::Task<void> shown = dialogs->message(std::move(request));
  co_await std::move(shown);
}

QCoro::Task<QString> correctWith(std::shared_ptr<AiTasks> tasks, std::optional<QString> language, QString text) {
  QCoro::Task<QString> correcting = tasks->correctGrammar(std::move(language), std::move(text));
  co_return co_await std::move(correcting);
}

// The one write path for an edited and for a corrected text. The container is read before the
// first suspension; after it the local pointer keeps the writes object alive until the edit has
// finished.
QCoro::Task<void> writeSegmentText(rx::ProviderContainer* container, qint64 recordingId, qint64 segmentId,
                                   QString text) {
  const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
  QCoro::Task<void> writing = writes->editSegment(recordingId, segmentId, std::move(text));
  co_await std::move(writing);
}

}  // namespace

const rx::Provider<std::shared_ptr<LectureTranscriptActions>> lectureTranscriptActionsProvider(
    "lectureTranscriptActionsProvider",
    [](rx::Ref& ref) { return std::make_shared<LectureTranscriptActions>(ref.container()); });

// Until the busy flag goes up, a refusal ends the operation with nothing written. From then on a
// closed page only suppresses the final dialog, while the writes still go through.
QCoro::Task<void> LectureTranscriptActions::transcribeInCloud(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                                              bool askBeforeReplacing) {
  rx::ProviderContainer* container = &container_;
  const qint64 id = recordingId;
  const AppLocalizations& t = l10n::tr();
  // Also a start from another page is refused while the claim is held, questions included.
  if (container->read(cloudSttBusyProvider) || container->read(cloudSttClaimProvider)) co_return;
  // No suspension lies between the check above and this claim, so on one thread two starts cannot
  // both pass the check.
  CloudSttClaim claim(container);
  QCoro::Task<bool> consenting = ConsentStore::ensureCloudSttConsent(*context);
  if (!co_await std::move(consenting) || !context->mounted()) co_return;
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  if (askBeforeReplacing) {
    ConfirmDialogRequest request{.title = t.recloudConfirmTitle(),
                                 .body = t.recloudConfirmBody(),
                                 .cancelLabel = t.cancel(),
                                 .confirmLabel = t.startTranscription()};
    QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
    // Only an explicit true goes on: an empty answer counts as a no, and the claim is given back
    // on return.
    if (co_await std::move(asking) != true) co_return;
  }
  container->read(cloudSttBusyProvider.notifier)->set(true);
  int written = 0;
  // C++ allows no co_await inside a handler, so the error text is carried out of the catch and the
  // dialog is shown after it.
  std::optional<QString> failure;
  try {
    const std::shared_ptr<LectureWrites> writes = container->read(lectureWritesProvider);
    QCoro::Task<int> transcribing = writes->transcribeInCloud(id);
    written = co_await std::move(transcribing);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // A failure ends the operation here: the step is not noted as done and no refinement starts.
  if (failure) {
    // The barrier goes before the dialog opens.
    claim.release();
    if (context->mounted()) {
      QCoro::Task<void> shown = showMessage(dialogs, t.cloudFailedTitle(), *failure);
      co_await std::move(shown);
    }
    co_return;
  }
  // The transcript has been replaced by now: a failure to note the guide's step is no failure of the
  // transcription, so it is only logged and the outcome is still told as a success.
  try {
    const std::shared_ptr<LectureWorkflowStore> store = container->read(lectureWorkflowStoreProvider);
    QCoro::Task<void> marking = store->markWhisperDone(id);
    co_await std::move(marking);
    // Sent after the flags are written, so that the reload it triggers finds the new values.
    DataReaders::changed(*container, {.changed = {StoredData::workflowSteps}, .recordingId = id});
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << id << ": the transcription step could not be noted:"
                                  << rx::errorText(std::current_exception());
  }
  // Given back before the refinement and the dialog, so that neither keeps the next transcription
  // waiting.
  claim.release();
  try {
    QCoro::Task<void> refining = refineInBackground(container->read(coursePipelineProvider), id);
    // A QCoro task starts running when it is called and goes on after its task object is gone, so
    // dropping it detaches the refinement. The handler below is for what fails before that, such
    // as the provider read.
    static_cast<void>(refining);
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << id << ": the speaker refinement did not start:"
                                  << rx::errorText(std::current_exception());
  }
  if (!context->mounted()) co_return;
  QCoro::Task<void> shown = showMessage(dialogs, t.cloudDoneTitle(), t.segmentsWritten(written));
  co_await std::move(shown);
}

// A failed write reaches the caller and skips the notice, so readers are told only of a skip that
// was stored.
QCoro::Task<void> LectureTranscriptActions::skipCloudTranscription(qint64 recordingId) {
  const std::shared_ptr<LectureWorkflowStore> store = container_.read(lectureWorkflowStoreProvider);
  QCoro::Task<void> noting = store->skipWhisper(recordingId);
  co_await std::move(noting);
  DataReaders::changed(container_, {.changed = {StoredData::workflowSteps}, .recordingId = recordingId});
}

QCoro::Task<void> LectureTranscriptActions::editSegment(std::shared_ptr<ViewContext> context, TranscriptSegment segment) {
  rx::ProviderContainer* container = &container_;
  QCoro::Task<std::optional<QString>> editing = showSegmentEditDialog(context, segment.originalText());
  const std::optional<QString> text = co_await std::move(editing);
  // An empty result from the dialog, or a page closed while it was open, leaves the segment as it
  // was.
  if (!text || !context->mounted()) co_return;
  QCoro::Task<void> writing = writeSegmentText(container, segment.recordingId(), segment.id(), *text);
  co_await std::move(writing);
}

QCoro::Task<void> LectureTranscriptActions::correctSegment(std::shared_ptr<ViewContext> context,
                                                           TranscriptSegment segment, std::optional<QString> language) {
  rx::ProviderContainer* container = &container_;
  const qint64 id = segment.id();
  const qint64 recordingId = segment.recordingId();
  // The closures are made in statements of their own, not inside the co_await (docs/toolchain-notes.md).
  const QString text = segment.originalText();
  // The closures hold copies and the container pointer, not this object or references to locals,
  // so they stay valid wherever the correction flow keeps them.
  std::function<QCoro::Task<QString>()> compute = [container, language, text] {
    return correctWith(container->read(aiTasksProvider), language, text);
  };
  std::function<QCoro::Task<void>(QString)> apply = [container, recordingId, id](QString corrected) {
    return writeSegmentText(container, recordingId, id, std::move(corrected));
  };
  std::function<void(const QString&)> showMessage = [context](const QString& message) {
    showGrammarSnack(*context, message);
  };
  QCoro::Task<void> correcting =
      runSegmentGrammarCorrection(context, text, std::move(compute), std::move(apply), std::move(showMessage));
  co_await std::move(correcting);
}

QCoro::Task<void> LectureTranscriptActions::deleteSegment(std::shared_ptr<ViewContext> context,
                                                          TranscriptSegment segment) {
  QCoro::Task<bool> asking = confirmDeleteSegmentDialog(context, segment.originalText());
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !context->mounted()) co_return;
  // The member is read after a suspension here, so the actions object has to live until the answer
  // is in.
  const std::shared_ptr<LectureWrites> writes = container_.read(lectureWritesProvider);
  QCoro::Task<void> deleting = writes->deleteSegment(segment.recordingId(), segment.id());
  co_await std::move(deleting);
}
