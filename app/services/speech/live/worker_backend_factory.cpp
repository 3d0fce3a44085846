#include "services/speech/live/worker_backend_factory.h"

#include "core/log_categories.h"

#include "core/background_call.h"
#include "services/speech/live/worker_live_stt_backend.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_refusals.h"
#include "services/storage/app_data_dir.h"

#include <QFileInfo>

WorkerBackendFactory::WorkerBackendFactory() : WorkerBackendFactory(Options()) {}

WorkerBackendFactory::WorkerBackendFactory(Options options) : options_(std::move(options)) {
  if (!options_.model.checkLoad) options_.model.checkLoad = liveSttWorkerLoadCheck(options_.worker);
}

QCoro::Task<QString> WorkerBackendFactory::modelRoot() {
  if (options_.modelRoot) {
    QCoro::Task<QString> root = options_.modelRoot();
    co_return co_await std::move(root);
  }
  co_return co_await AppDataDir::modelRoot();
}

QCoro::Task<LiveSttModelOptions> WorkerBackendFactory::modelOptions(QString root) {
  if (!rootKnown_) {
    // The root's sharing, once: the root does not change within a run.
    rootKnown_ = true;
    QCoro::Task<LiveSttModelOptions> forRoot = liveSttOptionsForRoot(options_.model, root);
    options_.model = co_await std::move(forRoot);
  }
  // A copy: QCoro's co_return moves from what it is given, and the factory keeps its options.
  LiveSttModelOptions options = options_.model;
  co_return options;
}

QCoro::Task<bool> WorkerBackendFactory::isModelReady(LiveSttEngine engine) {
  const QString root = co_await modelRoot();
  QCoro::Task<LiveSttModelOptions> options = modelOptions(root);
  const LiveSttModel model(engine, root, co_await std::move(options));
  co_return co_await model.isReady();
}

QCoro::Task<std::optional<LiveSttDownloadError>> WorkerBackendFactory::heldBackDownload(LiveSttEngine engine) {
  if (!options_.store) co_return std::nullopt;
  const QStringList refused = live_stt_refusals::refusedSettings(*options_.store, options_.model.sources, engine);
  if (refused.isEmpty()) co_return std::nullopt;
  co_return live_stt_refusals::heldBack(engine, refused);
}

QCoro::Task<LiveSttPaths> WorkerBackendFactory::ensureModel(LiveSttEngine engine, std::function<void()> onDownloading) {
  const QString root = co_await modelRoot();
  QCoro::Task<LiveSttModelOptions> options = modelOptions(root);
  LiveSttModel model(engine, root, co_await std::move(options));
  // A complete set needs no download, whatever was refused before.
  if (!co_await model.isReady()) {
    QCoro::Task<std::optional<LiveSttDownloadError>> checking = heldBackDownload(engine);
    if (const std::optional<LiveSttDownloadError> held = co_await std::move(checking)) throw *held;
  }
  // The model's first progress report counts what is on disk already; any later one follows bytes that
  // this download wrote.
  std::function<void(qint64)> onProgress;
  if (onDownloading) {
    onProgress = [reports = std::make_shared<int>(0), onDownloading = std::move(onDownloading)](qint64) {
      if (++*reports == 2) onDownloading();
    };
  }
  try {
    QCoro::Task<LiveSttPaths> ensuring = model.ensure(std::move(onProgress));
    co_return co_await std::move(ensuring);
  } catch (const LiveSttDownloadError& failure) {
    if (options_.store && failure.cause() == LiveSttDownloadError::Cause::otherVersion) {
      try {
        live_stt_refusals::remember(*options_.store, options_.model.sources, engine, failure.settings());
      } catch (const std::exception& error) {
        // The next start downloads again: nothing worse than before.
        qCWarning(lcSpeech).noquote() << "[live-stt] cannot remember the refused address:" << error.what();
      }
    }
    throw;
  }
}

QCoro::Task<std::shared_ptr<LiveSttBackend>> WorkerBackendFactory::start(QString language, LiveSttPaths paths) {
  const QString folder = QFileInfo(paths.tokens).absolutePath();
  const QString root = co_await modelRoot();
  QCoro::Task<LiveSttModelOptions> forRoot = modelOptions(root);
  const LiveSttModelOptions model = co_await std::move(forRoot);
  // In a root other accounts can write, the set is checked against the rule before every start, and its
  // files are held open until the worker has loaded them (on Windows nobody writes, renames or deletes
  // them meanwhile); the worker checks the rule itself again before each load, a change of language
  // included.
  auto held = std::make_shared<std::vector<model_trust::ModelFileReader>>();
  if (model.sharedRoot) {
    paths.onlyTrusted = true;
    auto check = [paths, root, held, published = model.published] {
      return LiveSttModel::checkForLoad(paths, root, *held, published);
    };
    QCoro::Task<std::optional<LiveSttDownloadError>> checking = background::run(std::move(check));
    if (const std::optional<LiveSttDownloadError> failed = co_await std::move(checking)) throw *failed;
  }
  std::unique_ptr<LiveSttWorker> worker;
  try {
    QCoro::Task<std::unique_ptr<LiveSttWorker>> spawning =
        LiveSttWorker::spawn(std::move(language), std::move(paths), options_.worker);
    worker = co_await std::move(spawning);
  } catch (const LiveSttModelRefusedError& refused) {
    // What the sheet of the model shows from now on, also after a restart: the set that is there was refused.
    LiveSttModel::markRefused(folder, true, model.sharedRoot);
    throw LiveSttSetRefused(refused.message().toStdString());
  }
  held->clear();
  // Any other failure (the worker missing, crashing, killed, not ready in time) says nothing of the set:
  // it has reached the caller as it was, and nothing was marked.
  LiveSttModel::markRefused(folder, false, model.sharedRoot);
  co_return std::make_shared<WorkerLiveSttBackend>(std::move(worker));
}
