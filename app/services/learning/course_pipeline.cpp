/*
 * Runs the work that follows a finished lecture: the emphasis analysis, which is awaited, and then
 * a speaker refinement that is left running. Both ways to refine share one free function that
 * reports phases through a callback. They differ in who sees other errors, such as a failed read
 * of the recording: the detached run drops them, while refineSpeakers passes them to its caller.
 */
#include "services/learning/course_pipeline.h"

#include <exception>

namespace {

// Runs on its own after onLectureReady returns, so it holds its collaborators rather than the pipeline.
QCoro::Task<void> refine(std::shared_ptr<RecordingRepository> recordings, CoursePipeline::Refinement refinement,
                         CoursePipeline::PhaseCallback onRefinePhase, qint64 recordingId, bool labelSingle) {
  const std::optional<Recording> recording = co_await recordings->getRecordingById(recordingId);
  // Leaving before the first phase means a skipped run reports nothing, whereas a refinement that
  // throws after `started` still ends in `failed`.
  if (!recording || recording->audioPath().isEmpty() || !refinement) co_return;
  onRefinePhase(recordingId, SpeakerRefinePhase::started);
  bool succeeded = false;
  try {
    co_await refinement(recordingId, labelSingle);
    succeeded = true;
  } catch (...) {
    // The outcome is reported through the phase alone.
  }
  onRefinePhase(recordingId, succeeded ? SpeakerRefinePhase::succeeded : SpeakerRefinePhase::failed);
}

}  // namespace

CoursePipeline::CoursePipeline(std::shared_ptr<EmphasisService> emphasis, Refinement refinement,
                               std::shared_ptr<RecordingRepository> recordings, PhaseCallback onRefinePhase)
    : emphasis_(std::move(emphasis)),
      refinement_(std::move(refinement)),
      recordings_(std::move(recordings)),
      onRefinePhase_(std::move(onRefinePhase)) {}

QCoro::Task<void> CoursePipeline::onLectureReady(qint64 recordingId) {
  // If the analysis throws, the exception reaches the caller and no refinement is started.
  co_await emphasis_->analyzeLecture(recordingId);
  // Started and left to run; it reports its outcome through the phase callback only.
  QCoro::Task<void> running = [](std::shared_ptr<RecordingRepository> recordings, Refinement refinement,
                                 PhaseCallback onRefinePhase, qint64 id) -> QCoro::Task<void> {
    try {
      // The collaborators come in as parameters, not captures: parameters live in the coroutine
      // frame, while captures would die with the temporary lambda at the end of this statement.
      // Dropping a QCoro task does not cancel it, so the run goes on after `running` is destroyed.
      co_await refine(std::move(recordings), std::move(refinement), std::move(onRefinePhase), id, true);
    } catch (...) {
      // Reading the recording failed; nobody waits for this run.
    }
  }(recordings_, refinement_, onRefinePhase_, recordingId);
}

// Finishes after the last phase is reported; a failed refinement shows only in that phase, not as
// an exception.
QCoro::Task<void> CoursePipeline::refineSpeakers(qint64 recordingId, bool labelSingle) {
  co_await refine(recordings_, refinement_, onRefinePhase_, recordingId, labelSingle);
}

namespace {

QCoro::Task<void> refineWith(std::shared_ptr<SpeakerDiarizationService> diarization, qint64 recordingId,
                             bool labelSingle) {
  // The count is dropped, and the shared pointer parameter keeps the service alive until the
  // refinement ends.
  QCoro::Task<int> refined = diarization->refineRecording(recordingId, labelSingle);
  co_await std::move(refined);
}

}  // namespace

CoursePipeline::Refinement refinementBy(std::shared_ptr<SpeakerDiarizationService> diarization) {
  return [diarization](qint64 recordingId, bool labelSingle) {
    return refineWith(diarization, recordingId, labelSingle);
  };
}

const rx::Provider<CoursePipeline::Refinement> speakerRefinementProvider(
    "speakerRefinementProvider", [](rx::Ref& ref) { return refinementBy(ref.watch(speakerDiarizationProvider)); });

const rx::Provider<std::shared_ptr<CoursePipeline>> coursePipelineProvider(
    "coursePipelineProvider", [](rx::Ref& ref) {
      // The callback below holds this pointer, so a detached run can still report its outcome
      // after the provider's function has returned.
      const std::shared_ptr<SpeakerRefineUiController> progress = ref.watch(speakerRefineUiProvider.notifier);
      return std::make_shared<CoursePipeline>(
          ref.watch(emphasisServiceProvider), ref.watch(speakerRefinementProvider),
          ref.watch(recordingRepositoryProvider),
          [progress](qint64 recordingId, SpeakerRefinePhase phase) { progress->mark(recordingId, phase); });
    });
