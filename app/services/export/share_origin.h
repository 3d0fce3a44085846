#pragma once

#include <QRectF>

#include <optional>

class QQuickItem;

// Where a share sheet opened from `view` is anchored: the view's laid-out box in global screen
// coordinates; none without a view, before it is in a window, or while it has no size.
std::optional<QRectF> shareOriginFromContext(const QQuickItem* view);
