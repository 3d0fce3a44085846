// The recording session's environment of the run: the grammar correction goes to the AI tasks (the live
// segment's text reaches the model inside the correction prompt, and the model's reply comes back as the
// corrected text), the live speakers come from speaker separation, and a finished lecture goes to the
// course pipeline of the same run.

#include "features/recording/recording_session_environment.h"
#include "data/database_providers.h"
#include "services/ai/ai_task_providers.h"
#include "services/learning/course_pipeline.h"
#include "support/await.h"
#include "support/fixed_data_root.h"

#include <QDateTime>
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

TEST(RecordingSessionEnvironment, LiveSpeakersComeFromSpeakerSeparation) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  rx::ProviderContainer container(
      {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root.path()))});
  const RecordingSessionEnvironment environment = container.read(recordingSessionEnvironmentProvider);
  test_support::awaitTask(environment.beginSpeakers());
  // This platform's speaker audio gives no samples, so speaker separation answers "Unknown" for every
  // span (without it the session would get no answer at all and keep the line's own label).
  for (const auto& [start, end] : {std::pair<qint64, qint64>{0, 2000}, {5000, 5800}}) {
    QCoro::Task<std::optional<QString>> asked = environment.speakerOfSpan(7, start, end);
    EXPECT_EQ(test_support::awaitTask(std::move(asked)), std::optional<QString>(QStringLiteral("Unknown")));
  }
}

// The lecture-ready call of the run reaches the run's own course pipeline over the run's database: the
// finished lecture's emphasis marks are cleared (another lecture's stay) and its speaker refinement
// reports through the speaker-refinement progress everyone else reads.
TEST(RecordingSessionEnvironment, FinishedLectureGoesToTheCoursePipelineOfTheRun) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QList<qint64> refined;
  const CoursePipeline::Refinement refinement = [&refined](qint64 id, bool) -> QCoro::Task<void> {
    refined << id;
    co_return;
  };
  rx::ProviderContainer container(
      {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root.path())),
       speakerRefinementProvider.overrideWithValue(refinement)});
  test_support::awaitTask(container.future(databaseInitProvider));
  const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
  const auto addLecture = [&db] {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = QStringLiteral("recordings/lecture.wav");
    const qint64 id = test_support::awaitTask(db->recordings().insert(RecordingsCompanion::insert(
        1, 1, QStringLiteral("Lecture"), QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(1'600'000'000),
        options)));
    test_support::awaitTask(
        db->emphasisMarks().insert(EmphasisMarksCompanion::insert(id, 1, QStringLiteral("keyword"))));
    return id;
  };
  const auto marksOf = [&db](qint64 id) {
    const EmphasisMarksTable& marks = db->emphasisMarks();
    return test_support::awaitTask(marks.select(SelectQuery(marks.recordingId.equals(id)))).size();
  };
  const qint64 finished = addLecture();
  const qint64 other = addLecture();

  QList<SpeakerRefineUiState> published;
  auto subscription =
      container.listen(speakerRefineUiProvider, [&](const SpeakerRefineUiState& state) { published << state; });

  const RecordingSessionEnvironment environment = container.read(recordingSessionEnvironmentProvider);
  test_support::awaitTask(environment.onLectureReady(finished));
  ASSERT_TRUE(test_support::waitUntil([&] { return published.size() >= 2; }));

  EXPECT_EQ(published, (QList<SpeakerRefineUiState>{SpeakerRefineUiState({finished}, {}), SpeakerRefineUiState()}));

  EXPECT_EQ(marksOf(finished), 0u);
  EXPECT_EQ(marksOf(other), 1u);
  EXPECT_EQ(refined, QList<qint64>{finished});
}

}  // namespace
