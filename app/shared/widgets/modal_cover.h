#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickItem;
class QQuickWindow;

// The popups (sheets, dialogs, menus) open in one window, in their stacking order: which modal popup is
// on top, and whether an item lies under it. One per window, made on first use.
class PopupStack : public QObject {
  Q_OBJECT

 public:
  static PopupStack* of(QQuickWindow* window);

  // Whether a modal popup stands above `item`: one is open and the item lies neither in it nor in a
  // popup above it.
  bool covers(const QQuickItem* item) const;

 signals:
  // A popup opened or closed.
  void changed();

 private:
  explicit PopupStack(QQuickWindow* window);
  void findOverlay();
  void watchPopups();

  QQuickWindow* window_;
  QPointer<QQuickItem> overlay_;
  // The context of the connections to the popups' visibility, made anew when the popups change.
  std::unique_ptr<QObject> popupWatch_;
};

// Whether a modal popup covers the item: Qt Quick's modal sheets and dialogs stop a press at the first
// item in them that takes it, but the pointer handlers of the page below still see the press (a handler's
// passive grab does not end the press's delivery), and when the popup closes on the release they tap as
// well: a choice in a sheet also opened the page's row under the pointer. The kit's handlers are off
// while their item is covered, so one click acts once:
//
//   TapHandler { enabled: !row.ModalCover.covered }
class ModalCover : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ModalCover)
  QML_UNCREATABLE("ModalCover is an attached property")
  Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)

 public:
  explicit ModalCover(QObject* parent = nullptr);

  bool covered() const { return covered_; }

  static ModalCover* qmlAttachedProperties(QObject* object);

 signals:
  void coveredChanged();

 private:
  void watchWindow(QQuickWindow* window);
  void update();

  QPointer<QQuickItem> item_;
  QMetaObject::Connection stackConnection_;
  bool covered_ = false;
};
