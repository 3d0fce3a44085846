#include "models/recording_activity.h"

namespace {

// Until the start-up hands in the recording feature's answer, no recording is under way.
RecordingUnderWay noRecording(rx::Ref&) {
  return [] { return false; };
}

}  // namespace

const rx::Provider<RecordingUnderWay> recordingUnderWayProvider("recordingUnderWayProvider", noRecording);
