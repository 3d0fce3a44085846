#pragma once

#include "core/rx/rx.h"

#include <QString>

// The length in whole seconds of the audio file at a stored path, probed once per path while a view
// watches it; 0 when the file cannot be read.
extern const rx::Family<rx::FutureProvider<int>, QString> audioDurationProvider;
