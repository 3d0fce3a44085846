#include "shared/widgets/scroll_into_view.h"

#include <QGuiApplication>
#include <QQuickItem>

#include <algorithm>

namespace scroll_into_view {

std::optional<qreal> contentYShowing(const View& view, qreal top, qreal bottom, qreal margin) {
  if (view.height <= 0) return std::nullopt;
  const qreal most = std::max(view.least, view.most);
  if (top < view.contentY) return std::max(view.least, top - margin);
  if (bottom > view.contentY + view.height) return std::min(most, bottom - view.height + margin);
  return std::nullopt;
}

}  // namespace scroll_into_view

void ScrollIntoView::reveal(QQuickItem* flickable, QQuickItem* item, qreal margin) const {
  if (flickable == nullptr || item == nullptr) return;
  // The focus a press gives stays where the pointer found the item: moved under the held button, a row
  // of which only a strip showed at the edge left the pointer behind, and the release outside it was no
  // tap.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  auto* content = flickable->property("contentItem").value<QQuickItem*>();
  if (content == nullptr) return;
  const auto real = [flickable](const char* name) { return flickable->property(name).toReal(); };
  const qreal originY = real("originY");
  const qreal least = originY - real("topMargin");
  scroll_into_view::View view{real("contentY"), flickable->height(), least,
                              originY + real("contentHeight") + real("bottomMargin") - flickable->height()};
  const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
  if (const auto contentY = scroll_into_view::contentYShowing(view, top, top + item->height(), margin)) {
    flickable->setProperty("contentY", *contentY);
  }
}
