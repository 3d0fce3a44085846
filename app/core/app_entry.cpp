#include "core/app_entry.h"

#include "core/app_theme.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

constexpr auto kRootView = "qrc:/Tallowin/qml/Root.qml";

}  // namespace

extern "C" int penwick_app_main(QGuiApplication* application, QQuickWindow* window) {
  if (application == nullptr || window == nullptr) {
    return 1;
  }
  QQuickStyle::setStyle(QStringLiteral("Material"));
  window->setColor(AppTheme::light().pageBackground);

  // The engine lives as long as the window; the root item fills the window's content item.
  auto* engine = new QQmlEngine(window);
  engine->addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(engine, QUrl(QString::fromLatin1(kRootView)));
  QObject* object = component.beginCreate(engine->rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (root == nullptr) {
    for (const auto& error : component.errors()) {
      qWarning().noquote() << "[app] root view:" << error.toString();
    }
    delete object;
    delete engine;
    return 1;
  }
  root->setParent(window);
  root->setParentItem(window->contentItem());
  component.completeCreate();
  return 0;
}
