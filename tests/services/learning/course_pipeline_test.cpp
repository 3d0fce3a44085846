// The end-of-lecture pipeline over a real database file, with a scripted speaker refinement that can be
// held open, succeed or fail.

#include "services/learning/course_pipeline.h"

#include "core/app_error.h"
#include "support/gate.h"
#include "support/temp_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

using Phase = std::pair<qint64, SpeakerRefinePhase>;

// What the refinement saw and how it ends: at once, or when the gate fires; failing or not.
struct ScriptedRefinement {
  // Recording id and label flag of each run, noted before the gate is awaited, so a test can check
  // them while the run is still held open.
  QList<std::pair<qint64, bool>> calls;
  bool fail = false;
  std::unique_ptr<test_support::Gate> gate;  // when set, the refinement waits until it opens

  // The returned function reads fail and gate through this when it runs. CoursePipelineTest can
  // therefore hand it to the pipeline once in SetUp and change both later, but the struct has to
  // outlive the function.
  CoursePipeline::Refinement function() {
    return [this](qint64 recordingId, bool labelSingle) -> QCoro::Task<void> {
      calls << std::make_pair(recordingId, labelSingle);
      if (gate) co_await *gate;
      if (fail) throw AppError("the diarization worker stopped");
    };
  }
};

class CoursePipelineTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
    // The last argument receives the phases; storing them with their id lets a test compare both
    // the order and the recording.
    pipeline_ = std::make_shared<CoursePipeline>(
        std::make_shared<EmphasisService>(db_), refinement_.function(), std::make_shared<RecordingRepository>(db_),
        [this](qint64 id, SpeakerRefinePhase phase) { phases_ << Phase(id, phase); });
  }

  // A null path makes a recording without audio.
  qint64 addRecording(const QString& audioPath) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audioPath;
    return awaitTask(db_->recordings().insert(RecordingsCompanion::insert(
        1, 1, QStringLiteral("Lecture"), QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(1'600'000'000), options)));
  }
  void addMark(qint64 recordingId) {
    awaitTask(db_->emphasisMarks().insert(EmphasisMarksCompanion::insert(recordingId, 1, QStringLiteral("keyword"))));
  }
  qsizetype marksOf(qint64 recordingId) {
    const EmphasisMarksTable& marks = db_->emphasisMarks();
    return qsizetype(awaitTask(marks.select(SelectQuery(marks.recordingId.equals(recordingId)))).size());
  }

  std::shared_ptr<AppDatabase> db_;
  ScriptedRefinement refinement_;
  QList<Phase> phases_;
  // Declared last and so destroyed first, while the refinement script and the phase list that its
  // callbacks use still exist.
  std::shared_ptr<CoursePipeline> pipeline_;
};

TEST_F(CoursePipelineTest, LectureWithoutAudioOrRowHasItsMarksClearedAndReportsNothing) {
  // Two ways to have nothing to refine: a row without an audio path, and an id with no row at all.
  const qint64 noAudio = addRecording(QString());
  const qint64 missing = 4242;
  for (qint64 id : {noAudio, missing}) {
    SCOPED_TRACE(id);
    addMark(id);
    awaitTask(pipeline_->onLectureReady(id));
    EXPECT_EQ(marksOf(id), 0);
    // onLectureReady does not wait for its refinement, so empty lists right after it would prove
    // little. This awaited call takes the same path to its end before they are checked.
    awaitTask(pipeline_->refineSpeakers(id));  // the same check, awaited, so nothing is still under way
  }
  EXPECT_TRUE(refinement_.calls.isEmpty());
  EXPECT_TRUE(phases_.isEmpty());
}

TEST_F(CoursePipelineTest, RefinementRunsDetachedAndReportsItsOutcome) {
  const struct {
    const char* name;
    bool fail;
    SpeakerRefinePhase last;
  } cases[] = {{"succeeds", false, SpeakerRefinePhase::succeeded}, {"fails", true, SpeakerRefinePhase::failed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    phases_.clear();
    refinement_.calls.clear();
    refinement_.fail = c.fail;
    // A gate that has been opened would no longer hold the next run, so each case gets a new one.
    // The case before has reported its last phase by then.
    refinement_.gate = std::make_unique<test_support::Gate>();
    const qint64 id = addRecording(QStringLiteral("recordings/a.wav"));
    const qint64 other = addRecording(QStringLiteral("recordings/b.wav"));
    addMark(id);
    addMark(other);

    // The lecture is ready once its marks are cleared; the refinement is still held open then.
    awaitTask(pipeline_->onLectureReady(id));
    EXPECT_EQ(marksOf(id), 0);
    // Clearing is limited to the lecture that became ready; the mark of the other recording stays.
    EXPECT_EQ(marksOf(other), 1);
    // The refinement runs on its own after onLectureReady returns, so the test waits for its first
    // phase instead of expecting it at once.
    ASSERT_TRUE(waitUntil([&] { return !phases_.isEmpty(); }));
    EXPECT_EQ(phases_, QList<Phase>{Phase(id, SpeakerRefinePhase::started)});
    // onLectureReady asks for a single speaker to be labelled as well, hence true; refineSpeakers
    // lets its caller choose.
    EXPECT_EQ(refinement_.calls, (QList<std::pair<qint64, bool>>{{id, true}}));

    refinement_.gate->open();
    // Waits for the second phase, which cannot come before the gate opens; the case decides
    // whether it is succeeded or failed.
    ASSERT_TRUE(waitUntil([&] { return phases_.size() == 2; }));
    EXPECT_EQ(phases_, (QList<Phase>{Phase(id, SpeakerRefinePhase::started), Phase(id, c.last)}));
  }
}

TEST_F(CoursePipelineTest, RefineSpeakersPassesTheLabelFlagAndNeverFails) {
  const qint64 id = addRecording(QStringLiteral("recordings/a.wav"));
  refinement_.fail = true;
  // The refinement throws, yet awaiting this must not: the error ends as the failed phase, which
  // is what a caller gets to see.
  awaitTask(pipeline_->refineSpeakers(id, false));
  EXPECT_EQ(refinement_.calls, (QList<std::pair<qint64, bool>>{{id, false}}));
  EXPECT_EQ(phases_, (QList<Phase>{Phase(id, SpeakerRefinePhase::started), Phase(id, SpeakerRefinePhase::failed)}));
}

TEST_F(CoursePipelineTest, ProviderReportsPhasesToTheSpeakerRefineProgress) {
  const qint64 ok = addRecording(QStringLiteral("recordings/a.wav"));
  const qint64 broken = addRecording(QStringLiteral("recordings/b.wav"));
  // The exception stays in the task until the pipeline awaits it. The co_return makes the lambda a
  // coroutine in plain sight, with nothing to wait for.
  const CoursePipeline::Refinement refinement = [broken](qint64 id, bool) -> QCoro::Task<void> {
    if (id == broken) throw AppError("no speakers");
    co_return;
  };
  rx::ProviderContainer container(
      {databaseProvider.overrideWithValue(db_), speakerRefinementProvider.overrideWithValue(refinement)});
  QList<SpeakerRefineUiState> published;
  // Keeps the listener registered; without the subscription in a variable the states below would
  // not be collected.
  auto subscription =
      container.listen(speakerRefineUiProvider, [&](const SpeakerRefineUiState& state) { published << state; });
  const std::shared_ptr<CoursePipeline> pipeline = container.read(coursePipelineProvider);
  EXPECT_EQ(pipeline, container.read(coursePipelineProvider));

  awaitTask(pipeline->refineSpeakers(broken));
  awaitTask(pipeline->refineSpeakers(ok));
  // The first set holds the running recordings, the second the failed ones. The broken one starts,
  // then moves to failed; the good one starts and then leaves the running set. The earlier failure
  // remains throughout, so one recording's success does not clear another's error.
  const QList<SpeakerRefineUiState> expected = {
      SpeakerRefineUiState({broken}, {}), SpeakerRefineUiState({}, {broken}), SpeakerRefineUiState({ok}, {broken}),
      SpeakerRefineUiState({}, {broken})};
  EXPECT_EQ(published, expected);
  EXPECT_EQ(container.read(speakerRefineUiProvider), expected.back());
}

}  // namespace
