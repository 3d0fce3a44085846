#include "shared/widgets/closing_guard.h"

#include <QMetaMethod>

namespace {

bool isPopup(const QObject* object) { return object != nullptr && object->inherits("QQuickPopup"); }

}  // namespace

ClosingGuard::ClosingGuard(QObject* parent) : QObject(parent) {
  if (parent == nullptr) return;
  if (isPopup(parent)) {
    watch(parent);
    return;
  }
  // A combo box: its list is its `popup`, which a style or the box's own declaration may set later.
  const QMetaObject* type = parent->metaObject();
  const int popupChanged = type->indexOfSignal("popupChanged()");
  if (popupChanged >= 0) {
    connect(parent, type->method(popupChanged), this, metaObject()->method(metaObject()->indexOfSlot("follow()")));
  }
  follow();
}

ClosingGuard* ClosingGuard::qmlAttachedProperties(QObject* object) { return new ClosingGuard(object); }

void ClosingGuard::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // Let go: a popup that closed under the guard takes clicks again.
  if (!active_ && popup_) popup_->setProperty("enabled", true);
  emit activeChanged();
}

void ClosingGuard::follow() {
  QObject* owner = parent();
  if (owner == nullptr || isPopup(owner)) return;
  auto* popup = owner->property("popup").value<QObject*>();
  watch(isPopup(popup) ? popup : nullptr);
}

void ClosingGuard::watch(QObject* popup) {
  if (popup == popup_) return;
  disconnect(show_);
  disconnect(hide_);
  popup_ = popup;
  if (popup == nullptr) return;
  show_ = connect(popup, SIGNAL(aboutToShow()), this, SLOT(opening()));
  hide_ = connect(popup, SIGNAL(aboutToHide()), this, SLOT(closing()));
}

void ClosingGuard::opening() {
  if (active_ && popup_) popup_->setProperty("enabled", true);
}

void ClosingGuard::closing() {
  if (active_ && popup_) popup_->setProperty("enabled", false);
}
