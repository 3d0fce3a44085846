#include "host_window.h"

#include "composition/app_entry.h"
#include "host_rules.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>

#include <cstdio>

HostWindowParams defaultHostWindowParams() {
  return {QString::fromLatin1(host_rules::kWindowTitle),
          QRect(host_rules::kWindowX, host_rules::kWindowY, host_rules::kWindowWidth, host_rules::kWindowHeight)};
}

QString appLibraryPath(const QString& executableDir) {
  return executableDir + QStringLiteral("/data/app.so");
}

int startHostWindow(QGuiApplication& application, QQuickWindow& window, const QString& executableDir) {
  const QString libraryPath = appLibraryPath(executableDir);
  if (!QFileInfo(libraryPath).isFile()) {
    // A missing application library is a packaging fault: say which file is missing.
    std::fprintf(stderr, "penwick: application library not found: %s\n", qPrintable(libraryPath));
    return 1;
  }

  // The library stays loaded for the life of the process (QLibrary does not unload on destruction).
  QLibrary library(libraryPath);
  if (!library.load()) {
    std::fprintf(stderr, "penwick: cannot load %s: %s\n", qPrintable(libraryPath),
                 qPrintable(library.errorString()));
    return 1;
  }
  auto entry = reinterpret_cast<PenwickAppEntry>(library.resolve(PENWICK_APP_ENTRY_NAME));
  if (entry == nullptr) {
    std::fprintf(stderr, "penwick: %s has no entry %s\n", qPrintable(libraryPath), PENWICK_APP_ENTRY_NAME);
    return 1;
  }

  const HostWindowParams params = defaultHostWindowParams();
  window.setTitle(params.title);
  window.setGeometry(params.geometry);
  if (entry(&application, &window) != 0) {
    return 1;
  }
  // The root view exists before the window is shown, so its first frame already holds the application.
  window.show();
  return 0;
}
