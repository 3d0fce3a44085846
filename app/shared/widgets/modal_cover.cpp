/*
 * Tells an item whether a modal popup is stacked above it in its window. One PopupStack per window
 * finds the overlay among the content item's children, watches the overlay's children and their
 * visibility, and signals changes. Each ModalCover listens to the stack of its item's current
 * window and asks it again on every signal, emitting its own only when the answer differs.
 */
#include "shared/widgets/modal_cover.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace {

// The overlay's children as they are stacked: by z, then in the order they were added.
QList<QQuickItem*> stackingOrder(const QQuickItem* overlay) {
  QList<QQuickItem*> layers = overlay->childItems();
  std::stable_sort(layers.begin(), layers.end(),
                   [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
  return layers;
}

// A popup's own item has the popup as its QObject parent.
bool isModalPopupItem(const QQuickItem* layer) {
  const QObject* popup = layer->parent();
  return layer->isVisible() && popup != nullptr && popup->inherits("QQuickPopup") &&
         popup->property("modal").toBool();
}

}  // namespace

PopupStack* PopupStack::of(QQuickWindow* window) {
  if (auto* stack = window->findChild<PopupStack*>(QString(), Qt::FindDirectChildrenOnly)) return stack;
  return new PopupStack(window);
}

PopupStack::PopupStack(QQuickWindow* window) : QObject(window), window_(window) {
  // The overlay, the layer of the popups, is made with the first popup that opens.
  connect(window_->contentItem(), &QQuickItem::childrenChanged, this, &PopupStack::findOverlay);
  // The overlay may exist already, and then no childrenChanged signal would announce it.
  findOverlay();
}

void PopupStack::findOverlay() {
  if (overlay_) return;
  for (QQuickItem* child : window_->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    overlay_ = child;
    connect(child, &QQuickItem::childrenChanged, this, &PopupStack::watchPopups);
    watchPopups();
    return;
  }
}

void PopupStack::watchPopups() {
  // Replacing the context object drops the old visibility connections, so a popup that stays in
  // the overlay is not connected twice.
  popupWatch_ = std::make_unique<QObject>();
  for (QQuickItem* layer : overlay_->childItems()) {
    connect(layer, &QQuickItem::visibleChanged, popupWatch_.get(), [this] { emit changed(); });
  }
  emit changed();
}

bool PopupStack::covers(const QQuickItem* item) const {
  if (!overlay_) return false;
  const QList<QQuickItem*> layers = stackingOrder(overlay_);
  qsizetype top = -1;
  for (qsizetype i = 0; i < layers.size(); ++i) {
    if (isModalPopupItem(layers[i])) top = i;
  }
  if (top < 0) return false;
  // Climbs to the ancestor lying directly in the overlay and compares its layer with the top modal
  // one. With modal popups at 0 and 2, top is 2: an item in layer 1 is covered, one in layer 2 is
  // not.
  for (const QQuickItem* it = item; it != nullptr; it = it->parentItem()) {
    if (it->parentItem() == overlay_) return layers.indexOf(it) < top;
  }
  return true;
}

ModalCover::ModalCover(QObject* parent) : QObject(parent), item_(qobject_cast<QQuickItem*>(parent)) {
  if (!item_) return;
  connect(item_, &QQuickItem::windowChanged, this, &ModalCover::watchWindow);
  watchWindow(item_->window());
}

ModalCover* ModalCover::qmlAttachedProperties(QObject* object) { return new ModalCover(object); }

void ModalCover::watchWindow(QQuickWindow* window) {
  // Leaves the previous window's stack first, so its changes no longer reach this item; with a
  // null window the item ends up not covered.
  disconnect(stackConnection_);
  if (window != nullptr) stackConnection_ = connect(PopupStack::of(window), &PopupStack::changed, this, &ModalCover::update);
  update();
}

void ModalCover::update() {
  QQuickWindow* window = item_ ? item_->window() : nullptr;
  const bool covered = window != nullptr && PopupStack::of(window)->covers(item_);
  if (covered == covered_) return;
  covered_ = covered;
  emit coveredChanged();
}
