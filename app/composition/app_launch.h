#pragma once

#include "core/rx/rx.h"

#include <vector>

class QGuiApplication;
class QQuickWindow;

// The application's start inside `window`, as the library's entry does it (penwick_app_main passes no
// overrides): one copy per data root, playback and TLS set up, the service container over the stored
// preferences, the root view. `first` come before the container's own wiring, so each replaces that
// provider for the whole run; the end-to-end test replaces only what lies outside the program (the
// microphone, the recogniser program, the desktop's share sheet). The run ends with the window.
// Returns 0 when the root view was created, non-zero when it could not be.
int launchPenwickApp(QGuiApplication* application, QQuickWindow* window, std::vector<rx::Override> first);
