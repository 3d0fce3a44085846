#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// One box of a lecture diagram: a title (never empty) and up to three short points.
class LectureDiagramNode {
 public:
  LectureDiagramNode() = default;
  LectureDiagramNode(QString title, QStringList points);

  const QString& title() const { return title_; }
  const QStringList& points() const { return points_; }

  // {"title", "points"}
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const LectureDiagramNode&, const LectureDiagramNode&) = default;

 private:
  QString title_;
  QStringList points_;
};

// The structured diagram of a lecture: an optional title and one to six nodes.
class LectureDiagram {
 public:
  static constexpr int kMaxNodes = 6;
  static constexpr int kMaxPoints = 3;

  LectureDiagram() = default;
  LectureDiagram(QString title, QList<LectureDiagramNode> nodes);

  const QString& title() const { return title_; }
  const QList<LectureDiagramNode>& nodes() const { return nodes_; }

  // Reads a diagram from a stored value or a model reply. A value that is not an object, or that holds
  // no node with a title, gives none. Node and point texts are trimmed, blank ones dropped; at most six
  // nodes with at most three points each are kept. "nodes" or "points" of a type other than an array
  // (or null) throw JsonFormatError.
  static std::optional<LectureDiagram> tryParse(const nlohmann::ordered_json& value);

  // {"title", "nodes": [...]}
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const LectureDiagram&, const LectureDiagram&) = default;

 private:
  QString title_;
  QList<LectureDiagramNode> nodes_;
};
