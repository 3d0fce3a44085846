/*
 * Turns each reported phase into a new pair of sets, and leaves the reported recording in at most
 * one of them.
 */
#include "core/providers/speaker_refine_ui_controller.h"

void SpeakerRefineUiController::mark(qint64 recordingId, SpeakerRefinePhase phase) {
  // Work on copies: the current state stays unchanged until setState replaces both sets together.
  QSet<qint64> running = state().running();
  QSet<qint64> failed = state().failed();
  switch (phase) {
    // A retry clears the earlier failure as soon as it starts.
    case SpeakerRefinePhase::started:
      running.insert(recordingId);
      failed.remove(recordingId);
      break;
    case SpeakerRefinePhase::succeeded:
      running.remove(recordingId);
      failed.remove(recordingId);
      break;
    case SpeakerRefinePhase::failed:
      running.remove(recordingId);
      failed.insert(recordingId);
      break;
  }
  setState(state().copyWith(std::move(running), std::move(failed)));
}

const rx::StateNotifierProvider<SpeakerRefineUiController> speakerRefineUiProvider(
    "speakerRefineUiProvider", [](rx::Ref&) { return std::make_shared<SpeakerRefineUiController>(); });
