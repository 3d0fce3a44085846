#pragma once

#include "core/app_error.h"

// A knowledge-map operation refused before anything was written (a lecture without a transcript). The
// message is localized and meant for the user.
class KnowledgeStateError : public AppError {
 public:
  explicit KnowledgeStateError(const QString& message) : AppError(message) {}
};
