/*
 * Starts the cell at nullopt, so nothing is pending until a path is written.
 */
#include "features/shell/pending_shared_audio.h"

const rx::StateProvider<std::optional<QString>> pendingSharedAudioPathProvider(
    "pendingSharedAudioPathProvider", [](rx::Ref&) { return std::optional<QString>(); });
