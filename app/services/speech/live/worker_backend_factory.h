#pragma once

#include "services/speech/live/live_stt_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/workers/live_stt_worker.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;

// Model sets from LiveSttModel under the model root, recognisers in "live-stt" worker processes. A file
// that differs from the catalogue is judged by the worker's load (LiveSttModelOptions::checkLoad, the
// worker's unless set), and a set whose files the worker's library refuses at start() is marked refused
// (LiveSttModel::markRefused) until it starts again or is downloaded anew; start() then fails with
// LiveSttSetRefused. A worker that did not start for any other reason marks nothing. A download whose
// files from an address set by hand the recogniser refused (cause `otherVersion`) is remembered in the
// preference store (live_stt_refusals) and not made again while those addresses stay: ensureModel fails
// with the same cause at once. In a model root every user shares, start() hands on only files that this
// account checked (ensureModel) and that are unchanged both before the worker starts and once it has
// loaded them; else it fails and the worker is closed.
class WorkerBackendFactory final : public LiveSttBackendFactory {
 public:
  struct Options {
    // The model root; AppDataDir::modelRoot() when not set.
    std::function<QCoro::Task<QString>()> modelRoot;
    LiveSttModelOptions model;
    LiveSttWorkerOptions worker;
    // Where refused addresses are remembered; none: nothing is remembered or held back.
    std::shared_ptr<PreferenceStore> store;
  };

  WorkerBackendFactory();
  explicit WorkerBackendFactory(Options options);

  QCoro::Task<bool> isModelReady(LiveSttEngine engine) override;
  QCoro::Task<std::optional<LiveSttDownloadError>> heldBackDownload(LiveSttEngine engine) override;
  QCoro::Task<LiveSttPaths> ensureModel(LiveSttEngine engine, std::function<void()> onDownloading) override;
  QCoro::Task<std::shared_ptr<LiveSttBackend>> start(QString language, LiveSttPaths paths) override;

 private:
  QCoro::Task<QString> modelRoot();
  // The model options for `root` (liveSttOptionsForRoot), found once.
  QCoro::Task<LiveSttModelOptions> modelOptions(QString root);

  Options options_;
  bool rootKnown_ = false;  // options_.model says whether the model root is shared
};
