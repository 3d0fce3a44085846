/*
 * Hands AiTasks the gateway only as an AiCompletion, through a provider of its own, so overriding
 * that provider redirects the tasks.
 */
#include "services/ai/ai_task_providers.h"

const rx::Provider<std::shared_ptr<AiCompletion>> aiCompletionProvider(
    "aiCompletionProvider",
    [](rx::Ref& ref) -> std::shared_ptr<AiCompletion> { return ref.watch(aiGatewayProvider); });

const rx::Provider<std::shared_ptr<AiTasks>> aiTasksProvider(
    "aiTasksProvider",
    [](rx::Ref& ref) { return std::make_shared<AiTasks>(ref.watch(aiCompletionProvider)); });
