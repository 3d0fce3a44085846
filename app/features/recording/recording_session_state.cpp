/*
 * Offers a forced split only while recording, testing the draft's text with a throwaway splitter.
 */
#include "features/recording/recording_session_state.h"

#include "features/recording/utterance_splitter.h"

bool RecordingSessionState::canForceSplit() const {
  if (status != RecordingSessionStatus::recording || !hasDraft()) return false;
  return UtteranceSplitter().draftHasCompleteSentence(segments.last().text);
}
