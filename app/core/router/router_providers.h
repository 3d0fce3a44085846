#pragma once

#include "core/router/app_router.h"
#include "core/rx/rx.h"

#include <memory>

// Where the router hands the path of a shared file to remember for import. None by default; the
// application's start-up points it at the pending shared audio path.
extern const rx::Provider<AppRouter::SharedFileSink> sharedFileSinkProvider;

// The one router of the run, built on the first read (the root view's first build) and never rebuilt.
extern const rx::Provider<std::shared_ptr<AppRouter>> appRouterProvider;
