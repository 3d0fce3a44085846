#pragma once

#include "features/lecture/widgets/lecture_diagram_model.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws the decoded picture of a diagram model, scaled to the item's size; its implicit size is the
// picture's. When the model's picture changes (a new diagram was generated) it repaints at once.
class DiagramPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(LectureDiagramModel* diagram READ diagram WRITE setDiagram NOTIFY diagramChanged)

 public:
  explicit DiagramPicture(QQuickItem* parent = nullptr);

  LectureDiagramModel* diagram() const { return diagram_; }
  void setDiagram(LectureDiagramModel* diagram);
  // The picture drawn now (null for none).
  const QImage& image() const { return image_; }

  void paint(QPainter* painter) override;

 signals:
  void diagramChanged();

 private:
  void takePicture();

  QPointer<LectureDiagramModel> diagram_;
  QMetaObject::Connection connection_;
  QImage image_;
};
