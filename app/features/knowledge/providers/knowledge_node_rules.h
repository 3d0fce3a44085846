#pragma once

// The rules by which a generation from a lecture places its nodes: the domain a title falls under and
// the transcript segment a knowledge point comes from.

#include "data/schema/course_domains_table.h"

#include <QString>

#include <optional>
#include <vector>

namespace knowledge_nodes {

// Node statuses: proposed by the model, accepted without a source segment, accepted with one.
inline const QString kSuggested = QStringLiteral("suggested");
inline const QString kConfirmed = QStringLiteral("confirmed");
inline const QString kLinked = QStringLiteral("linked");

// The id of the first domain (in the given order) whose name occurs in the title or contains the title;
// a domain with an empty name matches every title. None when no domain matches.
std::optional<qint64> domainOfTitle(const std::vector<CourseDomain>& domains, const QString& title);

// The position of a knowledge point's segment among `segmentCount` segments: the model's index when it
// gave one and it lies from 0 to segmentCount - 1, else none.
std::optional<qsizetype> leafSegmentPosition(std::optional<int> segmentIndex, qsizetype segmentCount);

// The status an accepted node gets: "linked" with a source segment, else "confirmed".
QString acceptedStatus(const std::optional<qint64>& sourceSegmentId);

}  // namespace knowledge_nodes
