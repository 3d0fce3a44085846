/*
 * Turns a lecture summary into the plain values the diagram widgets draw. The Base64 text is
 * decoded first, and the result, a null image on any failure, goes to the view builder together
 * with the optional structure. A usable picture wins over the structure, and with neither the view
 * keeps its default unavailable kind. Nothing is stored between calls, so a caller can keep a
 * decoded image and build a new view from it.
 */
#include "features/lecture/widgets/diagram_view.h"

#include "services/ai/lecture_summary_result.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace diagram_view {

namespace {

constexpr int kPaletteSize = 6;

}  // namespace

QImage decodePicture(const QString& base64) {
  if (base64.isEmpty()) return {};
  // The default decoding skips characters outside the alphabet, so a damaged text would still "decode".
  QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};

  // The buffer reads the decoded bytes in place, so they have to outlive both the buffer and the
  // reader.
  QBuffer buffer(&decoded.decoded);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The size comes from the header; the pixels are only read below when it is small enough.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // Both factors are widened before multiplying, so a huge declared size cannot overflow int. The
  // limit is inclusive: 4096 x 4096 x 4 is exactly 64 MiB and passes, 4097 x 4096 is refused.
  if (qint64(size.width()) * qint64(size.height()) * 4 > kMaxPictureBytes) return {};
  return reader.read();
}

DiagramView viewOf(const QImage& picture, const std::optional<LectureDiagram>& diagram) {
  DiagramView view;
  if (!picture.isNull()) {
    view.kind = DiagramKind::picture;
    view.picture = picture;
    return view;
  }
  if (!diagram) return view;

  view.kind = DiagramKind::structure;
  view.title = diagram->title();
  const QList<LectureDiagramNode>& nodes = diagram->nodes();
  // The seventh node has index 6, so it shows number 7 and wraps round to colour 0.
  const auto nodeAt = [&](int index) {
    return DiagramNodeView{.number = index + 1,
                           .title = nodes[index].title(),
                           .points = nodes[index].points(),
                           .colorIndex = index % kPaletteSize};
  };
  // Five nodes give the rows (1, 2), (3, 4) and (5, none).
  for (int index = 0; index < nodes.size(); index += 2) {
    DiagramRowView row;
    row.arrowAbove = index > 0 || !view.title.isEmpty();
    row.first = nodeAt(index);
    if (index + 1 < nodes.size()) row.second = nodeAt(index + 1);
    view.rows.append(row);
  }
  return view;
}

}  // namespace diagram_view

DiagramView diagramView(const LectureSummaryResult& summary) {
  return diagram_view::viewOf(diagram_view::decodePicture(summary.diagramImageBase64()), summary.diagram());
}
