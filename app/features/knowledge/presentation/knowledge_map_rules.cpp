/*
 * Turns a course's flat list of nodes into the three levels of the map and decides how a node is
 * labelled and where a tap leads. The functions keep no state and depend on ids rather than on the
 * order of the list, so a reload in another order gives the same layout.
 */
#include "features/knowledge/presentation/knowledge_map_rules.h"

#include "core/router/routes.h"
#include "features/knowledge/providers/knowledge_node_rules.h"
#include "l10n/l10n.h"
#include "models/quiz_actions.h"

#include <algorithm>
#include <cmath>

namespace knowledge_map {

namespace {

// The nodes whose parent is `parentId`, by id.
std::vector<KnowledgeNode> childrenOf(const std::vector<KnowledgeNode>& nodes, qint64 parentId) {
  std::vector<KnowledgeNode> children;
  for (const KnowledgeNode& node : nodes) {
    // parentId() is optional, and an empty optional never equals a number, so parentless nodes are
    // left out.
    if (node.parentId() == parentId) children.push_back(node);
  }
  std::sort(children.begin(), children.end(),
            [](const KnowledgeNode& a, const KnowledgeNode& b) { return a.id() < b.id(); });
  return children;
}

}  // namespace

Layout arrange(const std::vector<KnowledgeNode>& nodes) {
  Layout layout;
  for (const KnowledgeNode& node : nodes) {
    if (!node.parentId() && (!layout.root || node.id() < layout.root->id())) layout.root = node;
  }
  if (!layout.root) return layout;
  for (KnowledgeNode& subtopic : childrenOf(nodes, layout.root->id())) {
    // The leaves are fetched first, since the next line moves the subtopic away and its id is
    // needed here.
    std::vector<KnowledgeNode> leaves = childrenOf(nodes, subtopic.id());
    layout.subtopics.push_back(Subtopic{std::move(subtopic), std::move(leaves)});
  }
  return layout;
}

QString rootHeading(const KnowledgeNode& root) {
  return QuizActions::isExamPointsRoot(root) ? l10n::tr().sectionExam() : root.title();
}

bool isSuggested(const KnowledgeNode& node) { return node.status() == knowledge_nodes::kSuggested; }

LeafLabel leafLabel(const KnowledgeNode& leaf, const QMap<qint64, StudentNodeState>& mastery) {
  if (isSuggested(leaf)) return {};
  const auto state = mastery.constFind(leaf.id());
  // An accepted point without a learner state is waiting for review, which differs from a mastery
  // of 0, shown as "0%".
  if (state == mastery.constEnd()) return {LeafLabel::Kind::pendingReview, {}};
  // std::round rounds halves away from zero.
  const auto percent = static_cast<qint64>(std::round(state->mastery() * 100));
  return {LeafLabel::Kind::mastery, QString::number(percent) + QLatin1Char('%')};
}

std::optional<QString> leafLocation(std::optional<qint64> recordingId, std::optional<qint64> sourceMs) {
  if (!recordingId) return std::nullopt;
  return routes::lecture(*recordingId, {.seekMs = sourceMs});
}

}  // namespace knowledge_map
