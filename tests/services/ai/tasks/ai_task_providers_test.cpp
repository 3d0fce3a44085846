// The AI tasks' providers: the tasks send through whatever completion the container is given, and a
// container that was never given one says so instead of building tasks that cannot send.

#include "services/ai/ai_task_providers.h"

#include <gtest/gtest.h>

namespace {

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

TEST(AiTaskProviders, AnUnboundCompletionFailsWithItsName) {
  rx::ProviderContainer container;
  try {
    container.read(aiTasksProvider);
    ADD_FAILURE() << "built";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("aiCompletionProvider"), std::string::npos) << error.what();
  }
}

}  // namespace
