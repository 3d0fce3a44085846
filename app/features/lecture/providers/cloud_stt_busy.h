#pragma once

#include "core/rx/rx.h"

// True while a whole recording is being transcribed in the cloud. The cloud transcription sets it just
// before it starts and clears it when it has ended or failed; the barrier over the whole window shows
// while it is true. Not stored: every start of the application begins with false.
extern const rx::StateProvider<bool> cloudSttBusyProvider;

// True from the start of a cloud transcription, before its consent and overwrite questions, until it has
// ended: the application runs one at a time, and the busy flag alone turns true only after the questions
// (the barrier must not cover them), which would let a second start through while the first still asks.
extern const rx::StateProvider<bool> cloudSttClaimProvider;
