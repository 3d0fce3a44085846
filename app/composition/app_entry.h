#pragma once

// The one C entry of the application library. The host program resolves it by name after loading
// data/app.so and hands it the application object and the top-level window it created.
class QGuiApplication;
class QQuickWindow;

#define PENWICK_APP_ENTRY_NAME "penwick_app_main"

// Returns 0 when the root view was created inside `window`, non-zero when it could not be.
extern "C" using PenwickAppEntry = int (*)(QGuiApplication* application, QQuickWindow* window);
extern "C" __attribute__((visibility("default"))) int penwick_app_main(QGuiApplication* application,
                                                                        QQuickWindow* window);
