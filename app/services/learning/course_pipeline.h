#pragma once

// The post-processing of a finished lecture: when a recording stops, its emphasis marks are cleared and
// speaker refinement starts in the background; the refinement's phases go to a callback (in the
// application, the speaker-refine progress that the lecture screen watches).

#include "core/providers/speaker_refine_phase.h"
#include "core/providers/speaker_refine_ui_controller.h"
#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "data/repositories/recording_repository.h"
#include "services/learning/emphasis_service.h"
#include "services/speech/speakers/speaker_diarization_provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class CoursePipeline {
 public:
  // Refines the speakers of a recording (`labelSingle`: label a recording with one speaker too); fails
  // when the refinement fails.
  using Refinement = std::function<QCoro::Task<void>(qint64 recordingId, bool labelSingle)>;
  using PhaseCallback = std::function<void(qint64 recordingId, SpeakerRefinePhase phase)>;

  CoursePipeline(std::shared_ptr<EmphasisService> emphasis, Refinement refinement,
                 std::shared_ptr<RecordingRepository> recordings, PhaseCallback onRefinePhase);

  // Clears the lecture's emphasis marks (a failure reaches the caller), then starts the refinement
  // without waiting for it.
  QCoro::Task<void> onLectureReady(qint64 recordingId);

  // Refines a recording that has audio, reporting started and then succeeded or failed; a refinement's
  // failure is reported, never raised. A recording that is missing or has no audio path reports nothing;
  // only a failure to read the recording reaches the caller.
  QCoro::Task<void> refineSpeakers(qint64 recordingId, bool labelSingle = true);

 private:
  std::shared_ptr<EmphasisService> emphasis_;
  Refinement refinement_;
  std::shared_ptr<RecordingRepository> recordings_;
  PhaseCallback onRefinePhase_;
};

// The speaker refinement the pipeline runs: the speaker separation's refinement of the whole recording.
CoursePipeline::Refinement refinementBy(std::shared_ptr<SpeakerDiarizationService> diarization);

extern const rx::Provider<CoursePipeline::Refinement> speakerRefinementProvider;

extern const rx::Provider<std::shared_ptr<CoursePipeline>> coursePipelineProvider;
