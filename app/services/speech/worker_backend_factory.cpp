/*
 * Finds the model root, checks or obtains the model files under it, and starts a worker wrapped as
 * a backend. Each check builds a new LiveSttModel from the same options, so no model object is
 * kept between calls. ensureModel() yields the kind of paths that start() takes, so it comes
 * first.
 */
#include "services/speech/worker_backend_factory.h"

#include "services/speech/worker_live_stt_backend.h"
#include "services/storage/app_data_dir.h"

WorkerBackendFactory::WorkerBackendFactory() : WorkerBackendFactory(Options()) {}

WorkerBackendFactory::WorkerBackendFactory(Options options) : options_(std::move(options)) {}

QCoro::Task<QString> WorkerBackendFactory::modelRoot() {
  if (options_.modelRoot) {
    QCoro::Task<QString> root = options_.modelRoot();
    co_return co_await std::move(root);
  }
  co_return co_await AppDataDir::modelRoot();
}

QCoro::Task<bool> WorkerBackendFactory::isModelReady(LiveSttEngine engine) {
  const QString root = co_await modelRoot();
  const LiveSttModel model(engine, root, options_.model);
  co_return co_await model.isReady();
}

QCoro::Task<LiveSttPaths> WorkerBackendFactory::ensureModel(LiveSttEngine engine) {
  const QString root = co_await modelRoot();
  // Lives in the coroutine's frame, so it exists until ensure() has completed.
  LiveSttModel model(engine, root, options_.model);
  QCoro::Task<LiveSttPaths> ensuring = model.ensure();
  co_return co_await std::move(ensuring);
}

QCoro::Task<std::shared_ptr<LiveSttBackend>> WorkerBackendFactory::start(QString language, LiveSttPaths paths) {
  QCoro::Task<std::unique_ptr<LiveSttWorker>> spawning =
      LiveSttWorker::spawn(std::move(language), std::move(paths), options_.worker);
  // A failed start throws here, so no backend is made without a worker.
  std::unique_ptr<LiveSttWorker> worker = co_await std::move(spawning);
  co_return std::make_shared<WorkerLiveSttBackend>(std::move(worker));
}
