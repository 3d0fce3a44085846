#pragma once

#include "services/ai/lecture_diagram.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LectureSummaryResult;

// What a lecture's diagram shows: its picture when the summary's picture decodes, else its structure laid
// out in rows of two nodes, else the "cannot be displayed" box.
enum class DiagramKind { picture, structure, unavailable };

// One box of the structure: its number (from 1), its title and points, and its colour's index in the
// palette of six (position mod 6).
struct DiagramNodeView {
  int number = 0;
  QString title;
  QStringList points;
  int colorIndex = 0;

  friend bool operator==(const DiagramNodeView&, const DiagramNodeView&) = default;
};

// One row of the structure: a down arrow above it (except above a first row without a title), the first
// node, and a second one with a right arrow between the two (none for an odd last node).
struct DiagramRowView {
  bool arrowAbove = false;
  DiagramNodeView first;
  std::optional<DiagramNodeView> second;

  friend bool operator==(const DiagramRowView&, const DiagramRowView&) = default;
};

struct DiagramView {
  DiagramKind kind = DiagramKind::unavailable;
  // Set for a picture.
  QImage picture;
  // The structure (empty unless kind is structure); an empty title shows no title pill.
  QString title;
  QList<DiagramRowView> rows;
};

namespace diagram_view {

// The most a picture may hold: 64 MiB at four bytes a pixel, as its header declares it.
inline constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;

// The picture of a Base64 text (the standard alphabet; any other character, a line break included, fails
// the decoding), or a null image: for an empty text, a text that fails to decode, bytes that are not an
// image of a readable format, a header that does not tell the size, or one that declares more than
// kMaxPictureBytes of pixels (refused before the pixels are read).
QImage decodePicture(const QString& base64);

// The view of a decoded picture (null: none) and a structure.
DiagramView viewOf(const QImage& picture, const std::optional<LectureDiagram>& diagram);

}  // namespace diagram_view

// The view of a summary's diagram: its picture decoded, else its structure, else unavailable.
DiagramView diagramView(const LectureSummaryResult& summary);
