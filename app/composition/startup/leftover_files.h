#pragma once

#include "core/rx/rx.h"

// What merges and model downloads of an earlier run left behind when the application ended in their
// midst, cleared once at the start of the application, off the UI thread: the merge files that no lecture
// names (LectureMergeService::removeUnnamedMergeFiles) and the staging and set-aside folders of the model
// sets (liveSttSettlingProvider). A failure is logged and leaves the files for the next start. It reads
// what it uses without watching it, so it runs once per process.
extern const rx::FutureProvider<void> leftoverFilesProvider;
