// The lecture page's cloud transcription of the whole recording: one at a time in the whole application,
// behind the window's barrier while the service runs, with its outcome in a dialog.

#include "core/log_categories.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "features/recording/recordings_list_provider.h"
#include "l10n/l10n.h"
#include "services/consent/consent_store.h"
#include "services/learning/course_pipeline.h"
#include "services/speech/file_stt_service.h"

#include <exception>
#include <optional>

namespace {

// The application's one cloud-transcription claim, held for as long as the operation runs. Giving it
// back also clears the busy flag, so that the barrier is gone whichever way the operation ends.
class CloudSttClaim {
 public:
  explicit CloudSttClaim(rx::ProviderContainer* container) : container_(container) {
    container_->read(cloudSttClaimProvider.notifier)->set(true);
  }
  ~CloudSttClaim() { release(); }
  CloudSttClaim(const CloudSttClaim&) = delete;
  CloudSttClaim& operator=(const CloudSttClaim&) = delete;

  // Clears the busy flag and gives the claim back; once.
  void release() {
    if (released_) return;
    released_ = true;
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

}  // namespace

QCoro::Task<void> LectureDetailViewModel::cloudTranscribe(bool hasSegments) {
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 id = recordingId_;
  const AppLocalizations& t = l10n::tr();
  // Also a start from another page is refused while the claim is held, questions included.
  if (container->read(cloudSttBusyProvider) || container->read(cloudSttClaimProvider)) co_return;
  CloudSttClaim claim(container);
  QCoro::Task<bool> consenting = ConsentStore::ensureCloudSttConsent(*context);
  if (!co_await std::move(consenting) || !context->mounted()) co_return;
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  if (hasSegments) {
    ConfirmDialogRequest request{.title = t.recloudConfirmTitle(),
                                 .body = t.recloudConfirmBody(),
                                 .cancelLabel = t.cancel(),
                                 .confirmLabel = t.startTranscription()};
    QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
    if (co_await std::move(asking) != true) co_return;
  }
  container->read(cloudSttBusyProvider.notifier)->set(true);
  int written = 0;
  std::optional<QString> failure;
  try {
    const std::shared_ptr<FileSttService> stt = container->read(fileSttServiceProvider);
    QCoro::Task<int> transcribing = stt->transcribeRecording(id);
    written = co_await std::move(transcribing);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  if (failure) {
    // The barrier goes before the dialog opens.
    claim.release();
    if (context->mounted()) {
      QCoro::Task<void> shown = showMessage(dialogs, t.cloudFailedTitle(), *failure);
      co_await std::move(shown);
    }
    co_return;
  }
  container->invalidate(lectureDetailProvider(id));
  container->invalidate(recordingsListProvider);
  // The transcript has been replaced by now: a failure to note the guide's step is no failure of the
  // transcription, so it is only logged and the outcome is still told as a success.
  try {
    const std::shared_ptr<LectureWorkflowStore> store = container->read(lectureWorkflowStoreProvider);
    QCoro::Task<void> marking = store->markWhisperDone(id);
    co_await std::move(marking);
    container->invalidate(lectureWorkflowProvider(id));
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << id << ": the transcription step could not be noted:"
                                  << rx::errorText(std::current_exception());
  }
  claim.release();
  try {
    QCoro::Task<void> refining = refineInBackground(container->read(coursePipelineProvider), id);
    static_cast<void>(refining);
  } catch (...) {
    qCWarning(lcScreen).noquote() << "[screen] lecture" << id << ": the speaker refinement did not start:"
                                  << rx::errorText(std::current_exception());
  }
  if (!context->mounted()) co_return;
  QCoro::Task<void> shown = showMessage(dialogs, t.cloudDoneTitle(), t.segmentsWritten(written));
  co_await std::move(shown);
}
