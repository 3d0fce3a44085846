#pragma once

#include "features/lecture/widgets/diagram_view.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LectureSummaryResult;

// The diagram of one lecture summary for the diagram views: the preview and the full-screen view share
// one. A view model hands it each summary it shows; the picture is decoded again only when the summary's
// Base64 text differs from the last one, and the views redraw whenever the view changes.
class LectureDiagramModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A view model hands the diagram over.")
  // "picture", "structure" or "unavailable".
  Q_PROPERTY(QString kind READ kindName NOTIFY viewChanged)
  Q_PROPERTY(QImage picture READ picture NOTIFY viewChanged)
  Q_PROPERTY(QString title READ title NOTIFY viewChanged)
  // One map per row: arrowAbove, first and second (null for none), each node a map of number, title,
  // points and colorIndex.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY viewChanged)

 public:
  explicit LectureDiagramModel(QObject* parent = nullptr);

  void setSummary(const LectureSummaryResult& summary);

  const DiagramView& view() const { return view_; }
  QString kindName() const;
  QImage picture() const { return view_.picture; }
  QString title() const { return view_.title; }
  QVariantList rows() const;

 signals:
  void viewChanged();

 private:
  bool summarySet_ = false;
  QString base64_;
  QImage decoded_;
  std::optional<LectureDiagram> diagram_;
  DiagramView view_;
};
