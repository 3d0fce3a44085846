/*
 * Plain lookups without state or database access that place a generated node in a domain, tie it
 * to a transcript segment and name its accepted status.
 */
#include "features/knowledge/providers/knowledge_node_rules.h"

namespace knowledge_nodes {

std::optional<qint64> domainOfTitle(const std::vector<CourseDomain>& domains, const QString& title) {
  for (const CourseDomain& domain : domains) {
    // Both tests are case-sensitive, so "algebra" does not match "Linear Algebra".
    if (title.contains(domain.name()) || domain.name().contains(title)) return domain.id();
  }
  return std::nullopt;
}

std::optional<qsizetype> leafSegmentPosition(std::optional<int> segmentIndex, qsizetype segmentCount) {
  // With 3 segments, 0 to 2 pass, while 3 and -1 give none.
  if (!segmentIndex || *segmentIndex < 0 || *segmentIndex >= segmentCount) return std::nullopt;
  return qsizetype(*segmentIndex);
}

QString acceptedStatus(const std::optional<qint64>& sourceSegmentId) {
  return sourceSegmentId ? kLinked : kConfirmed;
}

}  // namespace knowledge_nodes
