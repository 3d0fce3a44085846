#include "features/recording/recording_session_environment.h"

#include "core/app_error.h"

namespace {

// The grammar correction of a live segment fails with this until the AI tasks connect it.
class GrammarCorrectionUnavailableError : public AppError {
 public:
  GrammarCorrectionUnavailableError() : AppError(QStringLiteral("grammar correction is not available")) {}
};

}  // namespace

RecordingSessionEnvironment withDefaults(RecordingSessionEnvironment environment) {
  if (!environment.clock) environment.clock = Clock::system();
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
  return environment;
}
