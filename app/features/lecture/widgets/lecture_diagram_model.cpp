/*
 * Keeps the current diagram view for QML and rebuilds it when a new summary differs from the last
 * one. The Base64 text and its decoded image are cached apart from the structure, so a change of
 * structure alone reuses the image. One signal covers all the properties, and the rows are
 * converted to maps on each read.
 */
#include "features/lecture/widgets/lecture_diagram_model.h"

#include "services/ai/lecture_summary_result.h"

#include <QVariantMap>

namespace {

QVariantMap nodeMap(const DiagramNodeView& node) {
  return {{QStringLiteral("number"), node.number},
          {QStringLiteral("title"), node.title},
          {QStringLiteral("points"), node.points},
          {QStringLiteral("colorIndex"), node.colorIndex}};
}

}  // namespace

LectureDiagramModel::LectureDiagramModel(QObject* parent) : QObject(parent) {}

void LectureDiagramModel::setSummary(const LectureSummaryResult& summary) {
  // The flag makes the first summary count as a change even when it has no picture and no
  // structure, which would otherwise equal the initial members and emit nothing.
  const bool pictureChanged = !summarySet_ || summary.diagramImageBase64() != base64_;
  if (!pictureChanged && summary.diagram() == diagram_) return;
  summarySet_ = true;
  if (pictureChanged) {
    // The text is stored even when decoding gives a null image, so the same undecodable text is
    // not tried again.
    base64_ = summary.diagramImageBase64();
    decoded_ = diagram_view::decodePicture(base64_);
  }
  diagram_ = summary.diagram();
  view_ = diagram_view::viewOf(decoded_, diagram_);
  emit viewChanged();
}

QString LectureDiagramModel::kindName() const {
  switch (view_.kind) {
    case DiagramKind::picture:
      return QStringLiteral("picture");
    case DiagramKind::structure:
      return QStringLiteral("structure");
    case DiagramKind::unavailable:
      break;
  }
  return QStringLiteral("unavailable");
}

QVariantList LectureDiagramModel::rows() const {
  QVariantList list;
  for (const DiagramRowView& row : view_.rows) {
    list.append(QVariantMap{{QStringLiteral("arrowAbove"), row.arrowAbove},
                            {QStringLiteral("first"), nodeMap(row.first)},
                            {QStringLiteral("second"), row.second ? QVariant(nodeMap(*row.second)) : QVariant()}});
  }
  return list;
}
