/*
 * Defines the two cloud transcription flags, each false until something sets it.
 */
#include "features/lecture/providers/cloud_stt_busy.h"

const rx::StateProvider<bool> cloudSttBusyProvider("cloudSttBusyProvider", [](rx::Ref&) { return false; });

const rx::StateProvider<bool> cloudSttClaimProvider("cloudSttClaimProvider", [](rx::Ref&) { return false; });
