/*
 * Writes the mirroring flag to the target's attached LayoutMirroring property when the target or
 * the flag changes, once QML has completed this object.
 */
#include "shared/widgets/overlay_mirroring.h"

#include "core/log_categories.h"

#include <QQmlContext>
#include <QQmlProperty>

void OverlayMirroring::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  target_ = target;
  emit targetChanged();
  apply();
}

void OverlayMirroring::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  emit enabledChanged();
  apply();
}

void OverlayMirroring::componentComplete() {
  complete_ = true;
  apply();
}

void OverlayMirroring::apply() {
  // QML assigns the initial properties one by one before completion; waiting for it gives one
  // write with both values known.
  if (!complete_ || target_ == nullptr) return;
  // The attached property is found through the imports of the file that declared this object.
  QQmlContext* context = qmlContext(this);
  QQmlProperty mirrored(target_, QStringLiteral("LayoutMirroring.enabled"), context);
  QQmlProperty inherit(target_, QStringLiteral("LayoutMirroring.childrenInherit"), context);
  if (!mirrored.isValid() || !inherit.isValid()) {
    qCWarning(lcScreen) << "[screen] the popup layer cannot be mirrored";
    return;
  }
  mirrored.write(enabled_);
  // Inheritance stays on when mirroring is off too, so the overlay's children also follow the
  // switch back.
  inherit.write(true);
}
