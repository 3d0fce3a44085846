// The AI tasks' providers: the tasks send through the application's gateway unless the container is
// given another completion.

#include "services/ai/ai_task_providers.h"

#include "platform/platform_providers.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"

#include <gtest/gtest.h>

namespace {

// Checks which completion the AI tasks end up holding, by reading providers from a fresh container
// in each test. NoCompletion answers with empty strings at once, and only its address matters
// here.
class NoCompletion final : public AiCompletion {
 public:
  QCoro::Task<QString> complete(QString, bool) override { co_return QString(); }
  QCoro::Task<QString> generateImage(QString) override { co_return QString(); }
};

TEST(AiTaskProviders, TasksUseTheBoundCompletion) {
  const auto completion = std::make_shared<NoCompletion>();
  rx::ProviderContainer container({aiCompletionProvider.overrideWithValue(completion)});
  EXPECT_EQ(&container.read(aiTasksProvider)->completion(), completion.get());
  EXPECT_EQ(container.read(aiTasksProvider), container.read(aiTasksProvider));
}

TEST(AiTaskProviders, TasksSendThroughTheGatewayByDefault) {
  rx::ProviderContainer container(
      {preferenceStoreProvider.overrideWithValue(std::make_shared<test_support::InMemoryPreferenceStore>()),
       secureStoreProvider.overrideWithValue(std::make_shared<test_support::InMemorySecureStore>())});
  const std::shared_ptr<AiGateway> gateway = container.read(aiGatewayProvider);
  // The gateway is converted to AiCompletion first, so that both sides are addresses of the same
  // base type. Equality means the tasks hold the very gateway the container hands out, not a
  // second one.
  EXPECT_EQ(&container.read(aiTasksProvider)->completion(), static_cast<AiCompletion*>(gateway.get()));
}

}  // namespace
