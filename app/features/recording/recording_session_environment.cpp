#include "features/recording/recording_session_environment.h"

#include "core/app_error.h"
#include "features/recording/left_recordings.h"
#include "services/ai/ai_task_providers.h"
#include "services/learning/course_pipeline.h"
#include "services/speech/speakers/speaker_diarization_provider.h"

namespace {

// The grammar correction of a live segment fails with this until the AI tasks connect it.
class GrammarCorrectionUnavailableError : public AppError {
 public:
  GrammarCorrectionUnavailableError() : AppError(QStringLiteral("grammar correction is not available")) {}
};

// A live segment's correction through the AI tasks; a blank language label means none.
QCoro::Task<QString> correctWithTasks(std::shared_ptr<AiTasks> tasks, QString language, QString text) {
  std::optional<QString> label;
  if (!language.trimmed().isEmpty()) label = language;
  QCoro::Task<QString> corrected = tasks->correctGrammar(label, std::move(text));
  co_return co_await std::move(corrected);
}

// Speaker separation forgets the speakers of the previous recording.
QCoro::Task<void> beginSpeakersIn(std::shared_ptr<SpeakerDiarizationService> speakers) {
  QCoro::Task<void> begun = speakers->beginSession();
  co_await std::move(begun);
}

// The live speaker of a span: "Speaker " and a letter, or "Unknown" when speaker separation has no audio
// or too little speech for it.
QCoro::Task<std::optional<QString>> speakerIn(std::shared_ptr<SpeakerDiarizationService> speakers, qint64 startMs,
                                              qint64 endMs) {
  QCoro::Task<QString> assigned = speakers->assignLive(startMs, endMs);
  const QString label = co_await std::move(assigned);
  co_return std::optional<QString>(label);
}

// Hands a completed lecture to the course pipeline (marks cleared, speaker refinement started).
QCoro::Task<void> lectureReadyIn(std::shared_ptr<CoursePipeline> pipeline, qint64 recordingId) {
  QCoro::Task<void> ready = pipeline->onLectureReady(recordingId);
  co_await std::move(ready);
}

}  // namespace

RecordingSessionEnvironment buildRecordingSessionEnvironment(rx::Ref& ref) {
  RecordingSessionEnvironment environment;
  std::shared_ptr<SpeakerDiarizationService> speakers = ref.watch(speakerDiarizationProvider);
  environment.beginSpeakers = [speakers] { return beginSpeakersIn(speakers); };
  environment.speakerOfSpan = [speakers](qint64, qint64 startMs, qint64 endMs) {
    return speakerIn(speakers, startMs, endMs);
  };
  std::shared_ptr<CoursePipeline> pipeline = ref.watch(coursePipelineProvider);
  environment.onLectureReady = [pipeline](qint64 recordingId) { return lectureReadyIn(pipeline, recordingId); };
  std::shared_ptr<AiTasks> tasks = ref.watch(aiTasksProvider);
  environment.correctGrammar = [tasks](QString language, QString text) {
    return correctWithTasks(tasks, std::move(language), std::move(text));
  };
  return withDefaults(std::move(environment));
}

RecordingSessionEnvironment withDefaults(RecordingSessionEnvironment environment) {
  if (!environment.clock) environment.clock = Clock::system();
  if (!environment.beginSpeakers) {
    environment.beginSpeakers = []() -> QCoro::Task<void> { co_return; };
  }
  if (!environment.speakerOfSpan) {
    environment.speakerOfSpan = [](qint64, qint64, qint64) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    };
  }
  if (!environment.correctGrammar) {
    environment.correctGrammar = [](QString, QString) -> QCoro::Task<QString> {
      throw GrammarCorrectionUnavailableError();
      co_return QString();
    };
  }
  if (!environment.onLectureReady) {
    environment.onLectureReady = [](qint64) -> QCoro::Task<void> { co_return; };
  }
  if (!environment.sleeper) environment.sleeper = Sleeper::real();
  if (!environment.rewriteHeader) environment.rewriteHeader = left_recordings::patchToFileSize;
  return environment;
}

const rx::Provider<RecordingSessionEnvironment> recordingSessionEnvironmentProvider(
    "recordingSessionEnvironmentProvider", [](rx::Ref& ref) { return buildRecordingSessionEnvironment(ref); });
