#pragma once

#include "core/rx/rx.h"

// The recording feature's answer to recordingUnderWayProvider (models/recording_activity.h): true while
// the container's recording session is recording or paused. A session that does not exist is not built
// to find that out (its provider disposes itself when nobody watches it).
rx::Override recordingUnderWayOverride();
