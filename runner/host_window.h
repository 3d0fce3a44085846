#pragma once

#include <QRect>
#include <QString>

class QGuiApplication;
class QQuickWindow;

// What the host needs to open its one window.
struct HostWindowParams {
  QString title;
  QRect geometry;  // origin and size in logical units
};

// The parameters of the application's window: "Tallowin" at (10, 10), 1280 x 720 logical units.
HostWindowParams defaultHostWindowParams();

// Path of the application library inside the data folder beside the executable.
QString appLibraryPath(const QString& executableDir);

// Loads the application library, hands it the application object and `window`, and shows the window
// once the root view exists. Returns the process exit code to use when start-up failed (1), or 0 when
// the window is up and the event loop may run. Prints one line naming a missing library file.
int startHostWindow(QGuiApplication& application, QQuickWindow& window, const QString& executableDir);
