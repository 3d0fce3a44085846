/*
 * Puts a QML item into the window's content item, either the application's root view or a plain
 * notice. Both functions create it in two phases: beginCreate makes the object, then its values
 * and parents are set, and completeCreate evaluates the bindings. On success the window owns the
 * returned item; on failure null comes back. The engine is only borrowed and must outlive the
 * view.
 */
#include "composition/root_view.h"

#include "core/log_categories.h"
#include "core/app_theme.h"
#include "core/router/app_router.h"
#include "composition/startup/penwick_app.h"
#include "core/assets/app_assets.h"
#include "shared/widgets/icon_fonts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

QQuickItem* createRootView(QQmlEngine& engine, QQuickWindow& window, AppRouter& router, PenwickApp* app) {
  window.setColor(AppTheme::light().pageBackground);
  icon_fonts::install(AppAssets::path(QStringLiteral("fonts")));
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tallowin/qml/Root.qml")));
  QObject* object = component.beginCreate(engine.rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  // Null means either that nothing was created or that the object is no QQuickItem; deleting a
  // null object does nothing, so one branch serves both.
  if (root == nullptr) {
    for (const auto& error : component.errors()) {
      qCWarning(lcApp).noquote() << "[app] root view:" << error.toString();
    }
    delete object;
    return nullptr;
  }
  // Set before completeCreate, so that bindings reading router or app find them on their first
  // evaluation.
  component.setInitialProperties(root, {{QStringLiteral("router"), QVariant::fromValue(&router)},
                                        {QStringLiteral("app"), QVariant::fromValue(static_cast<QObject*>(app))}});
  // The QObject parent decides who deletes the view, the parent item where it is drawn; neither
  // call implies the other.
  root->setParent(&window);
  root->setParentItem(window.contentItem());
  component.completeCreate();
  return root;
}

QQuickItem* createNoticeView(QQmlEngine& engine, QQuickWindow& window, const QString& text) {
  window.setColor(AppTheme::light().pageBackground);
  QQmlComponent component(&engine);
  // The text may name a folder: plain text, wrapped within the window. The window's content item goes
  // before the text as the window closes, leaving it without a parent for its last moments.
  component.setData(QByteArrayLiteral("import QtQuick\n"
                                      "Text { anchors.centerIn: parent; width: parent ? parent.width - 48 : 0;\n"
                                      "       font.pixelSize: 16;\n"
                                      "       textFormat: Text.PlainText; wrapMode: Text.Wrap;\n"
                                      "       horizontalAlignment: Text.AlignHCenter }\n"),
                    QUrl());
  QObject* object = component.beginCreate(engine.rootContext());
  auto* notice = qobject_cast<QQuickItem*>(object);
  if (notice == nullptr) {
    for (const auto& error : component.errors()) qCWarning(lcApp).noquote() << "[app] notice:" << error.toString();
    delete object;
    return nullptr;
  }
  // Set as a property, not spliced into the QML source, where a folder such as C:\new would have
  // its \n read as a line break.
  notice->setProperty("text", text);
  notice->setParent(&window);
  notice->setParentItem(window.contentItem());
  component.completeCreate();
  return notice;
}
