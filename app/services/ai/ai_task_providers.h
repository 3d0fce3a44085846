#pragma once

// Providers of the language-model tasks.

#include "core/rx/rx.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_gateway.h"
#include "services/ai/ai_tasks.h"

#include <memory>

// The completion the AI tasks send through: the application's language-model gateway (tests may
// override it with their own).
inline const rx::Provider<std::shared_ptr<AiCompletion>> aiCompletionProvider(
    "aiCompletionProvider",
    [](rx::Ref& ref) -> std::shared_ptr<AiCompletion> { return ref.watch(aiGatewayProvider); });

// The AI tasks over that completion.
inline const rx::Provider<std::shared_ptr<AiTasks>> aiTasksProvider(
    "aiTasksProvider",
    [](rx::Ref& ref) { return std::make_shared<AiTasks>(ref.watch(aiCompletionProvider)); });
