/*
 * Paints the diagram model's picture as a Qt Quick item, taking it anew when the model is set or
 * its view changes.
 */
#include "features/lecture/widgets/diagram_picture.h"

#include "features/lecture/widgets/lecture_diagram_model.h"

#include <QPainter>

DiagramPicture::DiagramPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setMipmap(true);
}

void DiagramPicture::setDiagram(LectureDiagramModel* diagram) {
  if (diagram_ == diagram) return;
  // Without this the former model would go on triggering updates here.
  QObject::disconnect(connection_);
  diagram_ = diagram;
  if (diagram_) connection_ = connect(diagram_, &LectureDiagramModel::viewChanged, this, &DiagramPicture::takePicture);
  takePicture();
  emit diagramChanged();
}

void DiagramPicture::takePicture() {
  // Without a model the picture is null, which clears the item.
  const QImage picture = diagram_ ? diagram_->picture() : QImage();
  // The model keeps its decoded picture while only the structure changes; the same picture is not drawn
  // again.
  if (picture.cacheKey() == image_.cacheKey()) return;
  image_ = picture;
  setImplicitSize(image_.width(), image_.height());
  update();
}

void DiagramPicture::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretches the picture over the whole item; proportions hold only if the item keeps those of
  // the implicit size.
  painter->drawImage(QRectF(0, 0, width(), height()), image_);
}
