#pragma once

// Providers of the language-model tasks.

#include "core/rx/rx.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_tasks.h"

#include <memory>
#include <stdexcept>

// The completion the AI tasks send through. It has no value of its own: the composition root binds it
// to the application's language-model gateway, tests to their own. Reading it unbound is a wiring fault.
inline const rx::Provider<std::shared_ptr<AiCompletion>> aiCompletionProvider(
    "aiCompletionProvider", [](rx::Ref&) -> std::shared_ptr<AiCompletion> {
      throw std::logic_error(
          "aiCompletionProvider is not bound: override it with the language-model gateway before reading "
          "aiTasksProvider");
    });

// The AI tasks over that completion.
inline const rx::Provider<std::shared_ptr<AiTasks>> aiTasksProvider(
    "aiTasksProvider",
    [](rx::Ref& ref) { return std::make_shared<AiTasks>(ref.watch(aiCompletionProvider)); });
