#pragma once

#include "core/rx/rx.h"
#include "data/database_providers.h"

#include <vector>

// The recordings of the first workspace for the lists, once the rows an earlier run left "recording"
// are finished (leftRecordingsProvider): rows still "recording" (left by a screen that closed during a
// capture in this run) first, then the rest, newest first within each group. Empty without a
// workspace. Invalidated by the session's stop, the audio import and the screens that edit recordings.
extern const rx::FutureProvider<std::vector<Recording>> recordingsListProvider;
