#include "shared/widgets/button_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <utility>

namespace {

bool isEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// A button that Enter presses: enabled, and no check box, switch or radio button (there Enter belongs to
// the dialog around the box). The delegates built on them are boxes too.
bool takesEnter(const QQuickItem* item) {
  if (item == nullptr || !item->isEnabled() || !item->isVisible()) return false;
  if (!item->inherits("QQuickAbstractButton")) return false;
  for (const char* box : {"QQuickCheckBox", "QQuickSwitch", "QQuickRadioButton", "QQuickCheckDelegate",
                          "QQuickSwitchDelegate", "QQuickRadioDelegate"}) {
    if (item->inherits(box)) return false;
  }
  return true;
}

// Space in place of `key`, with its modifiers (the keypad's aside).
void sendSpace(QQuickItem* button, QEvent::Type type, const QKeyEvent* key) {
  QKeyEvent space(type, Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(button, &space);
}

}  // namespace

ButtonKeys::ButtonKeys(QQuickItem* parent) : QQuickItem(parent) {}

ButtonKeys::~ButtonKeys() { watch(nullptr); }

void ButtonKeys::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watch(value.window);
  QQuickItem::itemChange(change, value);
}

void ButtonKeys::watch(QQuickWindow* window) {
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  pressedButton_.clear();
  if (window_) window_->installEventFilter(this);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
    return QQuickItem::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (!isEnter(key)) return false;
  return event->type() == QEvent::KeyPress ? onPress(key) : onRelease(key);
}

bool ButtonKeys::onPress(QKeyEvent* key) {
  QQuickItem* button = window_->activeFocusItem();
  if (!takesEnter(button)) return false;
  // The key held down repeats: the button pressed by its first press stays pressed, clicked once.
  if (key->isAutoRepeat() && !pressedButton_.isNull()) return true;
  // The button first, with its own Keys handlers, as the window sends it.
  key->accept();
  QCoreApplication::sendEvent(button, key);
  if (key->isAccepted()) return true;
  pressedButton_ = button;
  sendSpace(button, QEvent::KeyPress, key);
  return true;
}

bool ButtonKeys::onRelease(QKeyEvent* key) {
  if (pressedButton_.isNull()) return false;
  if (key->isAutoRepeat()) return true;
  const QPointer<QQuickItem> button = std::exchange(pressedButton_, nullptr);
  sendSpace(button, QEvent::KeyRelease, key);
  return true;
}
