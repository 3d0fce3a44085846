#pragma once

#include "services/speech/models/speaker_model_file.h"
#include "services/speech/speakers/speaker_embedding_engine.h"
#include "services/speech/workers/speaker_embedding_worker.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

struct SherpaSpeakerEmbeddingOptions {
  // Where the model is downloaded from (SpeakerModelFile::loadSource gives the stored setting).
  QUrl source = SpeakerModelFile::defaultSource();
  // The digest the model file must have. Only tests give another one.
  QString expectedSha256 = QString::fromLatin1(SpeakerModelFile::kExpectedSha256);
  // The model root; by default AppDataDir::modelRoot().
  std::function<QCoro::Task<QString>()> modelRoot;
  SpeakerModelDownloadOptions download;
  SpeakerEmbeddingWorkerOptions worker;
};

// The CAM++ speaker model run by sherpa-onnx's speaker-embedding extractor. The extractor lives in a
// worker process (SpeakerEmbeddingWorker): a model file that the library accepts but cannot run crashes
// the worker, not the application. Calls come from the UI thread.
//
// The object may go away while a call runs; the call then finishes on its own state.
class SherpaSpeakerEmbedding final : public SpeakerEmbeddingEngine {
 public:
  static constexpr double kMatchThreshold = 0.62;

  explicit SherpaSpeakerEmbedding(SherpaSpeakerEmbeddingOptions options = {});
  ~SherpaSpeakerEmbedding() override;

  // True when the model file is verified and a worker with its extractor runs. Concurrent calls share
  // one pending result; a false result is forgotten, so the next call tries again, and a worker that has
  // ended is replaced by a new one on the next call.
  QCoro::Task<bool> ensureReady();

  // The extractor's embedding; none when not ready, below 6,400 samples, or when the worker gives none
  // or ends.
  QCoro::Task<std::optional<std::vector<double>>> extract(std::vector<float> samples) override;
  double matchThreshold() const override { return kMatchThreshold; }

  struct State;

 private:
  std::shared_ptr<State> state_;
};
