/*
 * Navigation and snack bars share one router, so a snack notices the page changes that navigation
 * makes.
 */
#include "shared/ports/screen_ports.h"

const rx::Provider<ScreenPorts> screenPortsProvider("screenPortsProvider", [](rx::Ref& ref) {
  const std::shared_ptr<AppRouter> router = ref.read(appRouterProvider);
  return ScreenPorts{std::make_shared<RouterNavPort>(router), std::make_shared<QmlSnackPort>(ScreenHost::instance(), router),
                     std::make_shared<QmlDialogPort>(ScreenHost::instance())};
});
