/*
 * Starts the application inside the host's window: style and TLS first, then an engine and a
 * router as the window's children, then the root view, with 1 returned for null arguments or a
 * failed view.
 */
#include "core/app_entry.h"

#include "core/root_view.h"
#include "core/router/app_router.h"
#include "services/net/windows_tls.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

extern "C" int penwick_app_main(QGuiApplication* application, QQuickWindow* window) {
  if (application == nullptr || window == nullptr) {
    return 1;
  }
  // Qt Quick Controls needs its style chosen before any QML that imports it is loaded.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  WindowsTls::install();

  // The engine and the router live as long as the window.
  auto* engine = new QQmlEngine(window);
  auto* router = new AppRouter(QStringLiteral("/"), {}, window);
  if (createRootView(*engine, *window, *router) == nullptr) {
    delete engine;
    return 1;
  }
  return 0;
}
