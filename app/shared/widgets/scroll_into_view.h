#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

class QQuickItem;

namespace scroll_into_view {

// Where a vertical scroll view stands: its content position, its height and the least and most content
// positions it may take (its origin and margins taken into account).
struct View {
  qreal contentY = 0;
  qreal height = 0;
  qreal least = 0;
  qreal most = 0;
};

// The content position that shows the span from `top` to `bottom` (content coordinates): moved by the
// least amount, with `margin` to spare on the side it moves to, within the view's bounds. Nothing when
// the span is already in view or the view has no height yet (it is not laid out).
std::optional<qreal> contentYShowing(const View& view, qreal top, qreal bottom, qreal margin);

}  // namespace scroll_into_view

// Scrolls a Flickable (a ListView, or a ScrollView's contentItem) so that an item inside it, typically
// one just reached with Tab, is in view; not while a mouse button is held, as when a press gave the item
// the focus (the item is where the pointer sees it, and its release must find it there):
//
//   onActiveFocusChanged: if (row.activeFocus) ScrollIntoView.reveal(list, row, 16)
class ScrollIntoView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE void reveal(QQuickItem* flickable, QQuickItem* item, qreal margin) const;
};
