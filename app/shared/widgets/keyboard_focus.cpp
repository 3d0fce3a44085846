/*
 * Watches the focus events of the item it is attached to and derives from their reason a flag that
 * a focus loss clears.
 */
#include "shared/widgets/keyboard_focus.h"

#include <QFocusEvent>
#include <QQuickItem>

KeyboardFocus::KeyboardFocus(QObject* parent) : QObject(parent) {
  auto* item = qobject_cast<QQuickItem*>(parent);
  if (item == nullptr) return;
  // The window sends each item that gains or loses the active focus a focus event with the reason.
  item->installEventFilter(this);
}

KeyboardFocus* KeyboardFocus::qmlAttachedProperties(QObject* object) { return new KeyboardFocus(object); }

void KeyboardFocus::takeFromPointer() {
  if (auto* item = qobject_cast<QQuickItem*>(parent())) item->forceActiveFocus(Qt::MouseFocusReason);
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Stored before setVisual() emits, so a handler of visualChanged already reads the new reason.
    reason_ = reason;
    setVisual(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason);
  } else if (event->type() == QEvent::FocusOut) {
    setVisual(false);
  }
  // The event is only observed: the base filter returns false, so the item still receives it.
  return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setVisual(bool visual) {
  if (visual == visual_) return;
  visual_ = visual;
  emit visualChanged();
}
