#pragma once

// The rules of the knowledge map screen: which nodes it shows in which role, the label of a knowledge
// point and where a tap on a point leads.

#include "data/schema/knowledge_nodes_table.h"
#include "data/schema/student_node_states_table.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace knowledge_map {

struct Subtopic {
  KnowledgeNode node;
  std::vector<KnowledgeNode> leaves;  // by id
};

// The map as shown: the root is the parentless node with the lowest id, its children are the subtopics
// and theirs the leaves, each in id order. Other parentless nodes, their children and nodes further down
// are not shown.
struct Layout {
  std::optional<KnowledgeNode> root;
  std::vector<Subtopic> subtopics;
};

Layout arrange(const std::vector<KnowledgeNode>& nodes);

// The map's heading for its root: the root's title, but for the exam-points root (whose stored title is
// the same in every language) the interface language's name for the exam points.
QString rootHeading(const KnowledgeNode& root);

// A node is a suggestion only with the status "suggested" exactly; every other status counts as accepted.
bool isSuggested(const KnowledgeNode& node);

// The label after an accepted point's title: its mastery in percent (mastery x 100 rounded half away
// from zero, then "%") when it has a learner state, else the "to review" label. A suggestion has none.
struct LeafLabel {
  enum class Kind { none, mastery, pendingReview };
  Kind kind = Kind::none;
  QString percent;  // "63%" for Kind::mastery

  bool operator==(const LeafLabel&) const = default;
};
LeafLabel leafLabel(const KnowledgeNode& leaf, const QMap<qint64, StudentNodeState>& mastery);

// Where a tap on a point with a source segment leads: the lecture of that segment, at the point's source
// time when it has one ("/lectures/12?seekMs=65000"); nowhere when the segment is gone.
std::optional<QString> leafLocation(std::optional<qint64> recordingId, std::optional<qint64> sourceMs);

}  // namespace knowledge_map
