#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Mirrors the window's popup layer with the page below it. Dialogs, sheets and menus live in the
// window's overlay, outside the root view, so they do not inherit its right-to-left layout on their
// own; QML cannot set an attached property of another item, hence this helper:
//
//   OverlayMirroring { target: root.Overlay.overlay; enabled: root.LayoutMirroring.enabled }
class OverlayMirroring : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

 public:
  using QObject::QObject;

  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void targetChanged();
  void enabledChanged();

 private:
  void apply();

  QPointer<QQuickItem> target_;
  bool enabled_ = false;
  bool complete_ = false;
};
