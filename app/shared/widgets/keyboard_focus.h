#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Whether an item's active focus came from the keyboard (Tab, Backtab or a shortcut), for the kit's
// light items that are no Controls and so have no `visualFocus`: their focus ring shows for the
// keyboard's focus, not for a click's or for the focus given back when a dialog or the window closes.
//
//   FocusRing { shown: tile.KeyboardFocus.visual }
//   TapHandler { onPressedChanged: if (pressed) tile.KeyboardFocus.takeFromPointer() }
class KeyboardFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(KeyboardFocus)
  QML_UNCREATABLE("KeyboardFocus is an attached property")
  Q_PROPERTY(bool visual READ visual NOTIFY visualChanged)

 public:
  explicit KeyboardFocus(QObject* parent = nullptr);

  bool visual() const { return visual_; }
  // How the item last gained the active focus (NoFocusReason before it first did).
  Qt::FocusReason reason() const { return reason_; }

  // Gives the item the active focus as a press of the pointer gives it to a button: without the ring.
  Q_INVOKABLE void takeFromPointer();

  static KeyboardFocus* qmlAttachedProperties(QObject* object);

 signals:
  void visualChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setVisual(bool visual);

  bool visual_ = false;
  Qt::FocusReason reason_ = Qt::NoFocusReason;
};
