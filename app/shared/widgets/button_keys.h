#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

// Enter and Return press the window's focused button, as Space does and as on every desktop (Qt Quick's
// buttons take Space alone). The key goes to the button first, as the window would send it: a button's
// own Enter handler keeps its meaning. When the button leaves the key, it gets Space in its place,
// pressed with the key and clicked on its release, once however long the key is held; the key then goes
// no further (a dialog's own Enter does not also act). Check boxes, switches and radio buttons keep Space
// alone. Declared once in the window's root:
//
//   ButtonKeys {}
class ButtonKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit ButtonKeys(QQuickItem* parent = nullptr);
  ~ButtonKeys() override;

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QQuickWindow* window);
  bool onPress(QKeyEvent* key);
  bool onRelease(QKeyEvent* key);

  QPointer<QQuickWindow> window_;
  // The button that was given Space for the Enter key held down: it gets the key's release.
  QPointer<QQuickItem> pressedButton_;
};
