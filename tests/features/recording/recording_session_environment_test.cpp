// The recording session's grammar correction goes to the AI tasks: the live segment's text reaches the
// model inside the correction prompt, and the model's reply comes back as the corrected text.

#include "features/recording/recording_session_environment.h"
#include "services/ai/ai_task_providers.h"
#include "data/database_providers.h"
#include "support/await.h"
#include "support/fixed_data_root.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RecordedCompletion final : public AiCompletion {
 public:
  QCoro::Task<QString> complete(QString prompt, bool jsonMode) override {
    prompts.append(prompt);
    jsonModes.append(jsonMode);
    co_return QStringLiteral("The lecture starts at nine.");
  }
  QCoro::Task<QString> generateImage(QString) override { co_return QString(); }

  QStringList prompts;
  QList<bool> jsonModes;
};

TEST(RecordingSessionEnvironment, CorrectsLiveTextThroughTheAiTasks) {
  const auto completion = std::make_shared<RecordedCompletion>();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  rx::ProviderContainer container(
      {aiCompletionProvider.overrideWithValue(completion),
       dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root.path()))});
  const RecordingSessionEnvironment environment = container.read(recordingSessionEnvironmentProvider);
  ASSERT_TRUE(environment.correctGrammar);

  for (const QString& language : {QStringLiteral("en-US"), QString()}) {
    QCoro::Task<QString> corrected = environment.correctGrammar(language, QStringLiteral("teh lecture start at nine"));
    EXPECT_EQ(test_support::awaitTask(std::move(corrected)), QStringLiteral("The lecture starts at nine."));
  }
  ASSERT_EQ(completion->prompts.size(), 2);
  EXPECT_TRUE(completion->prompts[0].contains(QStringLiteral("teh lecture start at nine")));
  EXPECT_EQ(completion->jsonModes, (QList<bool>{false, false}));
}

}  // namespace
