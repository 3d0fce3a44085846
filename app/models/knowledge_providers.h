#pragma once

// The knowledge map's data as the screens read it: every node of a course, their number (the course hub
// shows it) and the stored teacher insight. The knowledge actions (features/knowledge) invalidate
// `courseNodesProvider` of the course after each write; the count follows it.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "data/schema/knowledge_nodes_table.h"
#include "services/learning/professor_insight_data.h"

#include <optional>
#include <vector>

// Every node of the course, by id ascending.
extern const rx::Family<rx::FutureProvider<std::vector<KnowledgeNode>>, qint64> courseNodesProvider;

// The number of the course's nodes.
extern const rx::Family<rx::FutureProvider<int>, qint64> courseNodeCountProvider;

// The stored teacher insight of the course, none when none is stored or it cannot be read.
extern const rx::Family<rx::FutureProvider<std::optional<ProfessorInsightData>>, qint64> professorInsightProvider;
