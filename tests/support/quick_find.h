#pragma once

#include <QQuickItem>
#include <QString>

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

}  // namespace test_support
