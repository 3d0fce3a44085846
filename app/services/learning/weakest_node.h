#pragma once

#include "data/app_database.h"

// One entry of the weakest-points list: the node's mastery (0.0 without a state row) and the node.
struct WeakestNode {
  double mastery = 0.0;
  KnowledgeNode node;
};
