/*
 * Converts lecture diagrams between JSON and value objects. Reading goes from the outer object to
 * its nodes and then to their points, cleaning texts and applying the size limits on the way;
 * writing uses the same keys, so stored output can be read back. The limits and the non-empty
 * titles are enforced only while reading, not by the constructors.
 */
#include "services/ai/lecture_diagram.h"

#include "core/text_trim.h"
#include "services/ai/json_reading.h"

using nlohmann::ordered_json;

using json_reading::trimmedTextOf;

LectureDiagramNode::LectureDiagramNode(QString title, QStringList points)
    : title_(std::move(title)), points_(std::move(points)) {}

ordered_json LectureDiagramNode::toJson() const {
  ordered_json object = ordered_json::object();
  object["title"] = title_.toStdString();
  object["points"] = json_reading::toJson(points_);
  return object;
}

LectureDiagram::LectureDiagram(QString title, QList<LectureDiagramNode> nodes)
    : title_(std::move(title)), nodes_(std::move(nodes)) {}

std::optional<LectureDiagram> LectureDiagram::tryParse(const ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  QList<LectureDiagramNode> nodes;
  if (const ordered_json* array = json_reading::optionalArray(value, "nodes")) {
    for (const ordered_json& element : *array) {
      // The cap counts kept nodes, so untitled ones use up no place. Elements after the sixth kept
      // node are not looked at, and a wrong type inside them does not throw.
      if (nodes.size() >= kMaxNodes) break;
      if (!element.is_object()) continue;
      QString title = trimmedTextOf(element, "title");
      if (title.isEmpty()) continue;
      QStringList points;
      if (const ordered_json* pointArray = json_reading::optionalArray(element, "points")) {
        for (const ordered_json& point : *pointArray) {
          // Blank points do not count towards the cap: ["", "a", "b", "c", "d"] keeps a, b and c.
          if (points.size() >= kMaxPoints) break;
          // A JSON null reads as the word "null", as any other value reads as its text.
          const QString text = trimText(json_reading::textForm(point));
          if (!text.isEmpty()) points.append(text);
        }
      }
      nodes.append(LectureDiagramNode(std::move(title), std::move(points)));
    }
  }
  if (nodes.isEmpty()) return std::nullopt;
  // A diagram without its own title is still accepted, with an empty title; only the lack of nodes
  // rejects it.
  return LectureDiagram(trimmedTextOf(value, "title"), std::move(nodes));
}

ordered_json LectureDiagram::toJson() const {
  ordered_json object = ordered_json::object();
  object["title"] = title_.toStdString();
  ordered_json array = ordered_json::array();
  for (const LectureDiagramNode& node : nodes_) array.push_back(node.toJson());
  object["nodes"] = std::move(array);
  return object;
}
