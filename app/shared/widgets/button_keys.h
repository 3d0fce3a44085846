#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

// The keys of a button made of plain items (a light row, a chip), which `ButtonKeys` presses as it
// presses a Qt Quick button: `down` while Enter, Return or Space holds it, `clicked` once on the key's
// release, while the item still has the focus. Using the attached signal makes the item such a button:
//
//   Item { id: chip; activeFocusOnTab: true; ButtonKeys.onClicked: chip.clicked() }
class ButtonKeysAttached : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool down READ down NOTIFY downChanged)

 public:
  explicit ButtonKeysAttached(QObject* parent = nullptr);

  bool down() const { return down_; }

 signals:
  void downChanged();
  void clicked();

 private:
  friend class ButtonKeys;
  void setDown(bool down);

  bool down_ = false;
};

// Enter, Return and Space press the window's focused button, as on every desktop (Qt Quick's buttons
// take Space alone): the button is pressed with the key and clicked on its release, once however long
// the key is held, for every kind of button alike. A Qt Quick button gets Space in the key's place; a
// button of plain items (`ButtonKeys.onClicked`) its attached `down` and `clicked`. While a key holds a
// button, the keyboard's repeats and the other two keys do nothing, and a repeat that finds a button
// focused after the key went down elsewhere (a field's Return that moved the focus) does not press it;
// on X, where Qt leaves some repeats unmarked, a press stamped with the scan code and time of the release
// before it is such a repeat, marked or not.
// The key goes no further than the button: a button's own Enter handler, or a dialog's around it, is
// never reached. Check boxes, switches and radio buttons keep Space alone.
// The focus that code gave a control (a page, a sheet, the window coming back; not a click) shows no
// ring: the keyboard's first key there makes it the keyboard's. Tab and Backtab then show the ring where
// the focus is and move nothing; Enter, Return and Space show it as they press the button. Tab and
// Backtab where the focused control is the only stop of its focus chain (a sheet whose one control is
// its button) leave the focus there, as Qt does, but as the keyboard's too: its focus ring shows, as it
// does wherever Tab moves the focus. Text fields keep their Tab. Declared once in the window's root:
//
//   ButtonKeys {}
class ButtonKeys : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ButtonKeysAttached)

 public:
  explicit ButtonKeys(QQuickItem* parent = nullptr);
  ~ButtonKeys() override;

  static ButtonKeysAttached* qmlAttachedProperties(QObject* object);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QQuickWindow* window);
  bool onPress(QKeyEvent* key);
  bool onRelease(QKeyEvent* key);
  // Tab or Backtab on a focus that code gave, or with no other stop to go to: the focused item's focus
  // becomes the keyboard's. True when the key goes no further (the focus stays to show its ring).
  bool onTab(const QKeyEvent* key);
  // Whether a press or release is the keyboard's repeat of a held key.
  bool isRepeat(const QKeyEvent* key) const;
  // Lets go of the held button without clicking it (its focus went elsewhere).
  void letGo();

  // On X (the xcb platform), where a repeat's press can come unmarked.
  const bool x11_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection focusWatch_;
  // The button the held key pressed, and that key (0: none held).
  QPointer<QQuickItem> held_;
  int heldKey_ = 0;
  // The last release of a button key: its key's scan code and its time.
  struct {
    quint32 scanCode = 0;
    quint64 time = 0;
  } lastRelease_;
};
