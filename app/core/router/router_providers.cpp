/*
 * Builds the router at "/" with the sink that sharedFileSinkProvider holds at that moment, an
 * empty function by default.
 */
#include "core/router/router_providers.h"

const rx::Provider<AppRouter::SharedFileSink> sharedFileSinkProvider(
    "sharedFileSinkProvider", [](rx::Ref&) { return AppRouter::SharedFileSink(); });

const rx::Provider<std::shared_ptr<AppRouter>> appRouterProvider(
    "appRouterProvider", [](rx::Ref& ref) {
      return std::make_shared<AppRouter>(QStringLiteral("/"), ref.read(sharedFileSinkProvider));
    });
