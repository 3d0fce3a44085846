#pragma once

#include "core/router/app_router.h"
#include "core/rx/rx.h"
#include "features/sharing/pending_shared_audio.h"

#include <memory>

// The one router of the run, built on the first read (the root view's first build) and never rebuilt.
// Its shared-file sink fills the pending shared audio path.
inline const rx::Provider<std::shared_ptr<AppRouter>> appRouterProvider(
    "appRouterProvider", [](rx::Ref& ref) {
      rx::ProviderContainer* container = &ref.container();
      return std::make_shared<AppRouter>(QStringLiteral("/"), [container](const QString& path) {
        container->read(pendingSharedAudioPathProvider.notifier)->set(path);
      });
    });
