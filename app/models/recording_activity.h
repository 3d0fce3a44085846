#pragma once

#include "core/rx/rx.h"

#include <functional>

// Whether a recording session is under way (recording or paused), for screens that must wait for its
// end, such as the speech model sheet of the learner page. The recording feature gives the answer
// (recordingUnderWayOverride in features/recording/recording_activity.h) and the composition root hands
// it in (AppStartup::wiring); a container without it has no recording under way.
using RecordingUnderWay = std::function<bool()>;

extern const rx::Provider<RecordingUnderWay> recordingUnderWayProvider;
