#pragma once

// Mouse input on a shown QML scene, given the way a person gives it: at the place the item is drawn.

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace test_support {

// Waits (at most half a second) for the window to draw its next frame. A change made by the previous
// input (a chip that gains a check mark, a list that reloads, a row that grows) is laid out in the
// polish before that frame: positions read before it can be the old ones, and a click there misses.
inline void waitForFrame(QQuickWindow& window) {
  if (!window.isExposed()) return;
  QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
  window.requestUpdate();
  swapped.wait(500);
}

// The point at the fractions (fx, fy) of `item`'s size, in the window's coordinates.
inline QPoint pointOn(QQuickItem* item, qreal fx = 0.5, qreal fy = 0.5) {
  return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
}

// A left click on `item` at the fractions (fx, fy) of its size (its middle by default), after the next
// frame, with the pointer moved there first as a real one is (hover states, tool tips of the last item).
inline void clickItem(QQuickWindow& window, QQuickItem* item, qreal fx = 0.5, qreal fy = 0.5) {
  ASSERT_NE(item, nullptr) << "no item to click";
  waitForFrame(window);
  const QPoint point = pointOn(item, fx, fy);
  QTest::mouseMove(&window, point);
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, point);
}

}  // namespace test_support
