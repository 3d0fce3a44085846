// A lecture summary's diagram as the views show it: the picture when its Base64 text decodes strictly to
// an image of at most 64 MiB of pixels, else the structure in rows of two, else "cannot be displayed";
// and the model the views share, which decodes a picture again only when its text changes.

#include "features/lecture/widgets/diagram_view.h"
#include "features/lecture/widgets/lecture_diagram_model.h"
#include "services/ai/lecture_summary_result.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>

namespace {

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

QString base64Png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return QString::fromLatin1(pngOf(image).toBase64());
}

// A one-bit picture: a few hundred bytes of PNG, a few MB decoded, while its header declares `size`.
QString base64MonoPng(QSize size) {
  QImage image(size, QImage::Format_Mono);
  image.fill(0);
  return QString::fromLatin1(pngOf(image).toBase64());
}

QList<LectureDiagramNode> nodes(int count) {
  QList<LectureDiagramNode> list;
  for (int i = 1; i <= count; ++i) {
    list.append(LectureDiagramNode(QStringLiteral("Node %1").arg(i), {QStringLiteral("point %1").arg(i)}));
  }
  return list;
}

LectureSummaryResult summaryWith(const QString& base64, std::optional<LectureDiagram> diagram) {
  LectureSummaryResult::Fields fields;
  fields.diagram = std::move(diagram);
  fields.diagramImageBase64 = base64;
  return LectureSummaryResult(fields);
}

TEST(DiagramView, ThePictureShowsWhenItDecodesElseTheStructureElseNothing) {
  const QString png = base64Png(QSize(40, 30), Qt::red);
  // The same PNG with a line break and a stray character inside: a lenient decoding skips both and
  // still gets the picture.
  const QString damaged = png.left(20) + QStringLiteral("\n*") + png.mid(20);
  QString urlAlphabet = base64Png(QSize(41, 33), Qt::blue);
  ASSERT_TRUE(urlAlphabet.contains(QLatin1Char('+')) || urlAlphabet.contains(QLatin1Char('/')));
  urlAlphabet.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString notAnImage = QString::fromLatin1(QByteArray("these bytes are no picture at all").toBase64());
  const LectureDiagram structure(QStringLiteral("Cells"), nodes(2));

  const struct {
    const char* name;
    QString base64;
    bool withStructure;
    DiagramKind kind;
    QSize pictureSize;
  } cases[] = {
      {"a picture and a structure", png, true, DiagramKind::picture, {40, 30}},
      {"a picture alone", png, false, DiagramKind::picture, {40, 30}},
      {"no picture, a structure", QString(), true, DiagramKind::structure, {}},
      {"neither", QString(), false, DiagramKind::unavailable, {}},
      {"Base64 with a break and a stray character", damaged, true, DiagramKind::structure, {}},
      {"the URL alphabet", urlAlphabet, true, DiagramKind::structure, {}},
      {"text that is not Base64 at all", QStringLiteral("not base64 ✓"), false, DiagramKind::unavailable, {}},
      {"bytes that are not an image, no structure", notAnImage, false, DiagramKind::unavailable, {}},
      {"bytes that are not an image, a structure", notAnImage, true, DiagramKind::structure, {}},
      {"exactly 64 MiB of pixels", base64MonoPng(QSize(4096, 4096)), false, DiagramKind::picture, {4096, 4096}},
      {"one column more than 64 MiB", base64MonoPng(QSize(4097, 4096)), false, DiagramKind::unavailable, {}},
      {"5,000 x 5,000 declared, a structure", base64MonoPng(QSize(5000, 5000)), true, DiagramKind::structure, {}},
      {"5,000 x 5,000 declared, no structure", base64MonoPng(QSize(5000, 5000)), false, DiagramKind::unavailable, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramView view = diagramView(summaryWith(c.base64, c.withStructure ? std::optional(structure) : std::nullopt));
    EXPECT_EQ(view.kind, c.kind);
    EXPECT_EQ(view.picture.isNull() ? QSize() : view.picture.size(), c.pictureSize);
    EXPECT_EQ(view.rows.size(), c.kind == DiagramKind::structure ? 1 : 0);
  }
}

DiagramNodeView node(int number) {
  return {.number = number,
          .title = QStringLiteral("Node %1").arg(number),
          .points = {QStringLiteral("point %1").arg(number)},
          .colorIndex = (number - 1) % 6};
}

TEST(DiagramView, TheStructureLaysItsNodesOutInRowsOfTwo) {
  const struct {
    const char* name;
    QString title;
    int nodeCount;
    QList<DiagramRowView> rows;
  } cases[] = {
      {"five nodes under a title",
       QStringLiteral("Cell biology"),
       5,
       {{true, node(1), node(2)}, {true, node(3), node(4)}, {true, node(5), std::nullopt}}},
      {"no title: no arrow above the first row",
       QString(),
       3,
       {{false, node(1), node(2)}, {true, node(3), std::nullopt}}},
      {"one node", QString(), 1, {{false, node(1), std::nullopt}}},
      {"six nodes take the six colours",
       QStringLiteral("T"),
       6,
       {{true, node(1), node(2)}, {true, node(3), node(4)}, {true, node(5), node(6)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramView view = diagramView(summaryWith(QString(), LectureDiagram(c.title, nodes(c.nodeCount))));
    EXPECT_EQ(view.kind, DiagramKind::structure);
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.rows, c.rows);
  }
}

TEST(LectureDiagramModel, DecodesThePictureAgainOnlyWhenItsTextChanges) {
  LectureDiagramModel model;
  QSignalSpy changed(&model, &LectureDiagramModel::viewChanged);
  const QString red = base64Png(QSize(20, 10), Qt::red);
  const LectureDiagram first(QStringLiteral("One"), nodes(1));

  model.setSummary(summaryWith(red, first));
  ASSERT_EQ(model.kindName(), QStringLiteral("picture"));
  const qint64 firstKey = model.picture().cacheKey();
  EXPECT_EQ(model.picture().pixelColor(5, 5), QColor(Qt::red));

  // The same summary again changes nothing; a new structure beside the same picture keeps the decoded one.
  model.setSummary(summaryWith(red, first));
  EXPECT_EQ(changed.count(), 1);
  model.setSummary(summaryWith(red, LectureDiagram(QStringLiteral("Two"), nodes(2))));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(model.picture().cacheKey(), firstKey);

  // A new picture is decoded and replaces the old one.
  model.setSummary(summaryWith(base64Png(QSize(20, 10), Qt::blue), first));
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(model.picture().pixelColor(5, 5), QColor(Qt::blue));

  // Without a picture the structure's rows reach the views as maps.
  model.setSummary(summaryWith(QString(), LectureDiagram(QString(), nodes(3))));
  EXPECT_EQ(model.kindName(), QStringLiteral("structure"));
  const QVariantList rows = model.rows();
  ASSERT_EQ(rows.size(), 2);
  const QVariantMap last = rows[1].toMap();
  EXPECT_TRUE(last.value(QStringLiteral("arrowAbove")).toBool());
  EXPECT_EQ(last.value(QStringLiteral("first")).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Node 3"));
  EXPECT_TRUE(last.value(QStringLiteral("second")).isNull());
}

}  // namespace
