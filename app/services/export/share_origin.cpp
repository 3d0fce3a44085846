/*
 * Turns a view's top-left corner and size into a global rectangle, or gives nothing when it has no
 * place.
 */
#include "services/export/share_origin.h"

#include <QQuickItem>

std::optional<QRectF> shareOriginFromContext(const QQuickItem* view) {
  if (view == nullptr || view->window() == nullptr) return std::nullopt;
  if (view->width() <= 0 || view->height() <= 0) return std::nullopt;
  return QRectF(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->width(), view->height()));
}
