#pragma once

// Providers of the language-model tasks.

#include "core/rx/rx.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_gateway.h"
#include "services/ai/ai_tasks.h"

#include <memory>

// The completion the AI tasks send through: the application's language-model gateway (tests may
// override it with their own).
extern const rx::Provider<std::shared_ptr<AiCompletion>> aiCompletionProvider;

// The AI tasks over that completion.
extern const rx::Provider<std::shared_ptr<AiTasks>> aiTasksProvider;
