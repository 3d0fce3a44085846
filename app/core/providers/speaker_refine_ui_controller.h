#pragma once

#include "core/providers/speaker_refine_phase.h"
#include "core/providers/speaker_refine_ui_state.h"
#include "core/rx/rx.h"

// Keeps the progress of speaker refinement that background jobs report, for the lecture screen.
class SpeakerRefineUiController final : public rx::StateNotifier<SpeakerRefineUiState> {
 public:
  SpeakerRefineUiController() : StateNotifier(SpeakerRefineUiState()) {}

  // started: running, no longer failed; succeeded: neither; failed: no longer running, failed.
  // Every report publishes a new state.
  void mark(qint64 recordingId, SpeakerRefinePhase phase);
};

extern const rx::StateNotifierProvider<SpeakerRefineUiController> speakerRefineUiProvider;
