#pragma once

#include "core/rx/rx.h"

#include <QString>

#include <optional>

// The path of a shared audio file waiting to be imported: written by the router (one event-loop turn
// after it saw the file's location) and by the app shell, read and cleared by the app shell.
extern const rx::StateProvider<std::optional<QString>> pendingSharedAudioPathProvider;
