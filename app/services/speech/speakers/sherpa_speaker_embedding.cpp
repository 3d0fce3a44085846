/*
 * Produces CAM++ embeddings by obtaining the model file, starting a worker process with it and
 * passing samples on. Both public calls go through ensureReadyOn(), which reuses a running worker,
 * joins a load in progress or begins a new one. The coroutines hold the shared State rather than
 * the object.
 */
#include "services/speech/speakers/sherpa_speaker_embedding.h"

#include "core/log_categories.h"
#include "live_stt/speaker_embedding_protocol.h"
#include "services/storage/app_data_dir.h"

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

struct SherpaSpeakerEmbedding::State {
  SherpaSpeakerEmbeddingOptions options;
  std::unique_ptr<SpeakerEmbeddingWorker> worker;
  std::optional<QFuture<bool>> pending;  // the load all current callers of ensureReady wait for
};

namespace {

using EmbeddingState = SherpaSpeakerEmbedding::State;

// Obtains the model file and starts a worker with it; false on any failure.
QCoro::Task<bool> load(std::shared_ptr<EmbeddingState> state) {
  try {
    const QString root = co_await state->options.modelRoot();
    const SpeakerModelFile model(root, state->options.source, state->options.expectedSha256,
                                 state->options.download);
    const std::optional<SpeakerModelFile::Obtained> obtained = co_await model.obtain();
    if (!obtained) co_return false;
    std::unique_ptr<SpeakerEmbeddingWorker> worker =
        co_await SpeakerEmbeddingWorker::spawn(obtained->path, state->options.worker, obtained->onlyTrusted);
    // Stored only once spawn() has succeeded, so a failed load leaves no worker behind.
    state->worker = std::move(worker);
    co_return true;
  } catch (const std::exception& error) {
    qCWarning(lcSpeaker).noquote() << "[speaker] CAM++ extractor unavailable:" << error.what();
    co_return false;
  }
}

QCoro::Task<bool> ensureReadyOn(std::shared_ptr<EmbeddingState> state) {
  if (state->worker && state->worker->running()) co_return true;
  if (state->pending) {
    // Copied, because the loading call clears the stored future before it completes it.
    QFuture<bool> pending = *state->pending;
    co_return co_await pending;
  }
  state->worker.reset();  // a worker that ended is not used again
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  state->pending = promise->future();
  const bool ready = co_await load(state);
  // Cleared before the waiters are released, so a caller that tries again after a failure starts a
  // new load instead of joining the finished one.
  state->pending.reset();
  promise->addResult(ready);
  promise->finish();
  co_return ready;
}

}  // namespace

SherpaSpeakerEmbedding::SherpaSpeakerEmbedding(SherpaSpeakerEmbeddingOptions options)
    : state_(std::make_shared<State>()) {
  if (!options.modelRoot) options.modelRoot = [] { return AppDataDir::modelRoot(); };
  state_->options = std::move(options);
}

// Drops only this object's share of the State; the worker is closed when the last running call
// lets go of it.
SherpaSpeakerEmbedding::~SherpaSpeakerEmbedding() = default;

QCoro::Task<bool> SherpaSpeakerEmbedding::ensureReady() { return ensureReadyOn(state_); }

QCoro::Task<std::optional<std::vector<double>>> SherpaSpeakerEmbedding::extract(std::vector<float> samples) {
  const std::shared_ptr<EmbeddingState> state = state_;
  const bool ready = co_await ensureReadyOn(state);
  // The length is checked after the engine is ready, so even a clip that is too short starts the
  // worker.
  if (!ready || !state->worker || samples.size() < static_cast<size_t>(speaker_embedding_protocol::kMinSamples)) {
    co_return std::nullopt;
  }
  const std::optional<std::vector<float>> values = co_await state->worker->embed(std::move(samples));
  if (!values) co_return std::nullopt;
  co_return std::vector<double>(values->begin(), values->end());
}
