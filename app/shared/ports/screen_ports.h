#pragma once

#include "core/router/router_providers.h"
#include "core/rx/rx.h"
#include "shared/ports/dialog_port.h"
#include "shared/ports/nav_port.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/qml_snack_port.h"
#include "shared/ports/router_nav_port.h"
#include "shared/ports/screen_host.h"
#include "shared/ports/snack_port.h"

#include <memory>

// The ports every screen's view context hands out. One set per container: navigation over the
// application's router, dialogs and snack bars through the window's hosts. Tests override the provider
// with fakes.
struct ScreenPorts {
  std::shared_ptr<NavPort> nav;
  std::shared_ptr<SnackPort> snacks;
  std::shared_ptr<DialogPort> dialogs;
};

extern const rx::Provider<ScreenPorts> screenPortsProvider;
