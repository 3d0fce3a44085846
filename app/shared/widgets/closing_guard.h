#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// A popup in which nothing acts once it starts to close: the popup is disabled on `aboutToHide` and
// enabled again on `aboutToShow`, so a click during its exit transition (after Escape, its cancel or a
// click outside) goes nowhere where it used to press the control fading out. Every popup of the
// interface declares it: dialogs, sheets, menus, and combo boxes for their list (the guard follows the
// box's `popup`).
//
//   Menu { ClosingGuard.active: true }
//   ComboBox { ClosingGuard.active: true }
class ClosingGuard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_ATTACHED(ClosingGuard)
  QML_UNCREATABLE("ClosingGuard is an attached property")
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit ClosingGuard(QObject* parent = nullptr);

  bool active() const { return active_; }
  void setActive(bool active);

  static ClosingGuard* qmlAttachedProperties(QObject* object);

 signals:
  void activeChanged();

 private slots:
  void opening();
  void closing();
  // Follows the combo box's popup when the box is given another.
  void follow();

 private:
  void watch(QObject* popup);

  QPointer<QObject> popup_;
  QMetaObject::Connection show_;
  QMetaObject::Connection hide_;
  bool active_ = false;
};
