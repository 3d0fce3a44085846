// The anchor of a share sheet: a laid-out view's global box, nothing before layout.

#include "services/export/share_origin.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace {

TEST(ShareOriginTest, ALaidOutViewGivesItsGlobalBox) {
  EXPECT_FALSE(shareOriginFromContext(nullptr).has_value());

  QQuickItem detached;
  detached.setSize(QSizeF(30, 40));
  EXPECT_FALSE(shareOriginFromContext(&detached).has_value());  // in no window

  QQuickWindow window;
  window.setGeometry(100, 200, 320, 240);
  QQuickItem view(window.contentItem());
  EXPECT_FALSE(shareOriginFromContext(&view).has_value());  // no size yet
  view.setPosition(QPointF(5, 7));
  view.setSize(QSizeF(30, 0));
  EXPECT_FALSE(shareOriginFromContext(&view).has_value());
  view.setSize(QSizeF(30, 40));
  const std::optional<QRectF> origin = shareOriginFromContext(&view);
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->topLeft(), QPointF(window.position() + QPoint(5, 7)));
  EXPECT_EQ(origin->size(), QSizeF(30, 40));
}

}  // namespace
