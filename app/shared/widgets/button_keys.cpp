#include "shared/widgets/button_keys.h"

#include "shared/widgets/keyboard_focus.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <optional>
#include <utility>

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool isButtonKey(int key) { return isEnter(key) || key == Qt::Key_Space; }

bool isTab(int key) { return key == Qt::Key_Tab || key == Qt::Key_Backtab; }

bool isControlButton(const QQuickItem* item) { return item->inherits("QQuickAbstractButton"); }

// Check boxes, switches and radio buttons, and the delegates built on them: there Enter belongs to the
// dialog around the box, and Space alone ticks it.
bool isBox(const QQuickItem* item) {
  for (const char* box : {"QQuickCheckBox", "QQuickSwitch", "QQuickRadioButton", "QQuickCheckDelegate",
                          "QQuickSwitchDelegate", "QQuickRadioDelegate"}) {
    if (item->inherits(box)) return true;
  }
  return false;
}

ButtonKeysAttached* plainButtonKeys(const QQuickItem* item) {
  return qobject_cast<ButtonKeysAttached*>(qmlAttachedPropertiesObject<ButtonKeys>(item, false));
}

// Whether `key` presses `item`: an enabled, visible Qt Quick button (a box by Space only) or a button of
// plain items.
bool pressedBy(const QQuickItem* item, int key) {
  if (item == nullptr || !item->isEnabled() || !item->isVisible()) return false;
  if (isControlButton(item)) return key == Qt::Key_Space || !isBox(item);
  return plainButtonKeys(item) != nullptr;
}

// How `item` gained its active focus: a Qt Quick control keeps the reason, a light item its KeyboardFocus;
// nothing for other items.
std::optional<Qt::FocusReason> focusReasonOf(const QQuickItem* item) {
  const QVariant reason = item->property("focusReason");
  if (reason.isValid()) return reason.value<Qt::FocusReason>();
  if (auto* keyboard = qobject_cast<KeyboardFocus*>(qmlAttachedPropertiesObject<KeyboardFocus>(item, false))) {
    return keyboard->reason();
  }
  return std::nullopt;
}

// Whether code gave `item` its focus (a page placing it on the first answer, a sheet on its first row,
// the window coming back): neither the keyboard, whose focus shows its ring, nor a click, whose
// pointer shows where it is.
bool focusGivenByCode(const QQuickItem* item) {
  const std::optional<Qt::FocusReason> reason = focusReasonOf(item);
  if (!reason) return false;
  switch (*reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
      return false;
    default:
      return true;
  }
}

// Tells `item` that the keyboard gave it its focus, as Tab from another stop would have: its ring shows.
void giveToKeyboard(QQuickItem* item, Qt::FocusReason reason) {
  QFocusEvent again(QEvent::FocusIn, reason);
  QCoreApplication::sendEvent(item, &again);
}

// Space in place of `key`, with its modifiers (the keypad's aside).
void sendSpace(QQuickItem* button, QEvent::Type type, const QKeyEvent* key) {
  QKeyEvent space(type, Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "));
  QCoreApplication::sendEvent(button, &space);
}

}  // namespace

ButtonKeysAttached::ButtonKeysAttached(QObject* parent) : QObject(parent) {
  // A button that loses the focus while a key holds it is let go, unclicked.
  if (auto* item = qobject_cast<QQuickItem*>(parent)) {
    connect(item, &QQuickItem::activeFocusChanged, this, [this](bool focused) {
      if (!focused) setDown(false);
    });
  }
}

void ButtonKeysAttached::setDown(bool down) {
  if (down == down_) return;
  down_ = down;
  emit downChanged();
}

ButtonKeys::ButtonKeys(QQuickItem* parent)
    : QQuickItem(parent), x11_(QGuiApplication::platformName() == QLatin1String("xcb")) {}

ButtonKeys::~ButtonKeys() { watch(nullptr); }

ButtonKeysAttached* ButtonKeys::qmlAttachedProperties(QObject* object) { return new ButtonKeysAttached(object); }

void ButtonKeys::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watch(value.window);
  QQuickItem::itemChange(change, value);
}

void ButtonKeys::watch(QQuickWindow* window) {
  if (window_ == window) return;
  letGo();
  disconnect(focusWatch_);
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (!window_) return;
  window_->installEventFilter(this);
  // The focus leaving the held button (another item, or the window deactivated) ends the hold.
  focusWatch_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] {
    if (heldKey_ != 0 && window_->activeFocusItem() != held_) letGo();
  });
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return QQuickItem::eventFilter(watched, event);
  // A key held while the window loses the keyboard is released elsewhere.
  if (event->type() == QEvent::FocusOut) letGo();
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyPress && isTab(key->key())) return onTab(key);
  if (!isButtonKey(key->key())) return false;
  if (event->type() == QEvent::KeyPress) return onPress(key);
  const bool taken = onRelease(key);
  lastRelease_ = {key->nativeScanCode(), key->timestamp()};
  return taken;
}

bool ButtonKeys::onTab(const QKeyEvent* key) {
  if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
  QQuickItem* item = window_->activeFocusItem();
  if (item == nullptr || !item->activeFocusOnTab()) return false;
  // A text field keeps its own Tab; its caret shows where the keyboard is.
  if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return false;
  const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0;
  const Qt::FocusReason reason = forward ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  // Focus that code gave shows no ring, so Tab would leave a control the student never saw focused
  // (the first answer of a quiz question): the first Tab shows the ring where the focus is instead.
  if (focusGivenByCode(item)) {
    giveToKeyboard(item, reason);
    return true;
  }
  // Qt leaves the focus where it is when the chain holds no other stop, and so also its reason (a
  // click): the item is told that the keyboard gave it its focus, as Tab from another stop would have.
  if (item->nextItemInFocusChain(forward) == item) giveToKeyboard(item, reason);
  return false;  // Qt's own Tab goes on (it moves the focus wherever there is another stop)
}

bool ButtonKeys::isRepeat(const QKeyEvent* key) const {
  if (key->isAutoRepeat()) return true;
  // X sends a repeat as a release and a press of the same key stamped with the same time. Qt's X11
  // backend marks the pair only when the press is already queued as it reads the release, which under
  // load it missed now and then: a held Return then clicked on and on. The press of such a pair is a
  // repeat all the same. Elsewhere the platform marks its repeats itself, and an unmarked press is one.
  return x11_ && key->nativeScanCode() != 0 && key->nativeScanCode() == lastRelease_.scanCode &&
         key->timestamp() == lastRelease_.time;
}

bool ButtonKeys::onPress(QKeyEvent* key) {
  // One key at a time holds a button; its repeats and the other keys wait for its release.
  if (heldKey_ != 0) return true;
  QQuickItem* button = window_->activeFocusItem();
  if (!pressedBy(button, key->key())) return false;
  // A repeat of a key that went down before this button had the focus.
  if (isRepeat(key)) return true;
  heldKey_ = key->key();
  held_ = button;
  // The keyboard now acts where code put the focus: its ring shows there, and Tab goes on from it.
  if (focusGivenByCode(button)) giveToKeyboard(button, Qt::TabFocusReason);
  if (isControlButton(button)) {
    sendSpace(button, QEvent::KeyPress, key);
  } else {
    plainButtonKeys(button)->setDown(true);
  }
  return true;
}

bool ButtonKeys::onRelease(QKeyEvent* key) {
  if (heldKey_ == 0) return false;
  if (key->isAutoRepeat() || key->key() != heldKey_) return true;
  heldKey_ = 0;
  const QPointer<QQuickItem> button = std::exchange(held_, nullptr);
  if (button.isNull()) return true;
  if (isControlButton(button)) {
    sendSpace(button, QEvent::KeyRelease, key);
    return true;
  }
  ButtonKeysAttached* keys = plainButtonKeys(button);
  if (keys == nullptr || !keys->down()) return true;
  keys->setDown(false);
  if (button->hasActiveFocus() && button->isEnabled() && button->isVisible()) emit keys->clicked();
  return true;
}

void ButtonKeys::letGo() {
  heldKey_ = 0;
  const QPointer<QQuickItem> button = std::exchange(held_, nullptr);
  // A Qt Quick button lets itself go when it loses the focus.
  if (button.isNull() || isControlButton(button)) return;
  if (ButtonKeysAttached* keys = plainButtonKeys(button)) keys->setDown(false);
}
