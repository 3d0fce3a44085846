#pragma once

#include "core/rx/rx.h"

// True while a whole recording is being transcribed in the cloud. The cloud transcription sets it just
// before it starts and clears it when it has ended or failed; the barrier over the whole window shows
// while it is true. Not stored: every start of the application begins with false.
extern const rx::StateProvider<bool> cloudSttBusyProvider;
