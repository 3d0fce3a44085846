#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>

namespace test_support {

// Finds an item by objectName in the visual tree below `root` (QObject::findChild misses items created
// by repeaters and views, whose QObject parent is not their visual parent).
inline QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == objectName) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, objectName)) return found;
  }
  return nullptr;
}

// Finds an item by objectName in the whole scene of `window`, popups included. Of several items of that
// name (a page that the stack hides keeps its own), the first one shown; else the first one.
inline QQuickItem* findInScene(QQuickWindow& window, const QString& objectName) {
  QQuickItem* top = window.contentItem();
  while (top->parentItem() != nullptr) top = top->parentItem();
  QQuickItem* first = nullptr;
  QQuickItem* shown = nullptr;
  const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    if (shown != nullptr) return;
    if (item->objectName() == objectName) {
      if (first == nullptr) first = item;
      if (item->isVisible()) shown = item;
    }
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(top);
  return shown != nullptr ? shown : first;
}

// Whether the kit's focus ring shows on `item` (the ring is a child of the control or of its background).
inline bool focusRingShown(QQuickItem* item) {
  QQuickItem* ring = findItem(item, QStringLiteral("focusRing"));
  return ring != nullptr && ring->isVisible() && ring->width() > 0;
}

// The name an item gives assistive technology (its `Accessible.name`); empty when it sets none. The
// attached object is a child of the item, found by its class so that no private Qt header is needed.
inline QString accessibleName(const QObject* item) {
  if (item == nullptr) return {};
  for (const QObject* child : item->children()) {
    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) {
      return child->property("name").toString();
    }
  }
  return {};
}

// Whether the popup (dialog, sheet, menu) that shows `item` has opened: its enter transition has ended
// and its `opened` handlers (a dialog handing the keyboard to its view) have run. False for an item
// outside any popup. The popup's own item has the popup as its QObject parent.
inline bool popupOpened(const QQuickItem* item) {
  for (const QQuickItem* it = item; it != nullptr; it = it->parentItem()) {
    const QObject* owner = it->parent();
    if (owner != nullptr && owner->inherits("QQuickPopup")) return owner->property("opened").toBool();
  }
  return false;
}

}  // namespace test_support
