#include "shared/ports/screen_ports.h"

const rx::Provider<ScreenPorts> screenPortsProvider("screenPortsProvider", [](rx::Ref& ref) {
  return ScreenPorts{std::make_shared<RouterNavPort>(ref.read(appRouterProvider)),
                     std::make_shared<QmlSnackPort>(ScreenHost::instance()),
                     std::make_shared<QmlDialogPort>(ScreenHost::instance())};
});
