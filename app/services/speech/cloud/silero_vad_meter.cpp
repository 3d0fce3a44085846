/*
 * Finds or downloads the detector's model, starts a worker on it and asks that worker for the
 * voiced time of each chunk. prepare() starts one load, which runs through ensureModel() and
 * loadDetector() and leaves the worker in the shared State; voicedMs() uses the worker if it is
 * there and otherwise answers with the chunk's whole length. Coroutines hold State by shared
 * pointer, so it outlives a meter destroyed while they wait. The closed flag tells them on
 * resuming that a worker must no longer be kept.
 */
#include "services/speech/cloud/silero_vad_meter.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "services/speech/models/model_download.h"
#include "services/storage/app_data_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <optional>

struct SileroVadMeter::State {
  SileroVadMeterOptions options;
  std::unique_ptr<LiveSttWorker> worker;
  std::optional<QFuture<void>> load;
  bool closed = false;

  // Can be called repeatedly: once the pointer is reset, a further call does nothing.
  void dropWorker() {
    if (worker) worker->close();
    worker.reset();
  }
};

namespace {

using MeterState = SileroVadMeter::State;

// The model file to load, downloading it once when it is missing or too small; none when there is none.
struct DetectorFile {
  QString path;
  bool onlyTrusted = false;  // in a model root other accounts can write (LiveSttPaths::onlyTrusted)
};

// In a model root other accounts can write: the root's file or this account's own when one meets the
// rule and has the published size and SHA-256, else this account's own downloaded, checked and placed
// (obtainSharedModelFile).
QCoro::Task<std::optional<DetectorFile>> ensureSharedModel(SileroVadMeterOptions options, QString root) {
  ModelFileSource source;
  source.url = options.source;
  source.limits = {options.downloadTimeout, options.maxModelBytes};
  if (options.published) {
    source.sha256 = options.published->sha256;
    source.bytes = options.published->bytes;
  }
  source.category = lcSpeech;
  source.logPrefix = QStringLiteral("[speech] voiced-time meter:");
  QCoro::Task<std::optional<QString>> obtaining = obtainSharedModelFile(
      std::move(source), root, QLatin1String(SileroVadMeter::kFolderName), QLatin1String(SileroVadMeter::kFileName));
  // An empty result means that no usable file was obtained, and the meter then goes on without a
  // detector.
  const std::optional<QString> path = co_await std::move(obtaining);
  if (!path) co_return std::nullopt;
  co_return DetectorFile{*path, true};
}

QCoro::Task<std::optional<DetectorFile>> ensureModel(SileroVadMeterOptions options) {
  QCoro::Task<QString> rootTask = options.modelRoot();
  const QString root = co_await std::move(rootTask);
  if (AppDataDir::isSharedModelRoot(root)) {
    QCoro::Task<std::optional<DetectorFile>> shared = ensureSharedModel(options, root);
    co_return co_await std::move(shared);
  }
  const QString folder = QDir(root).filePath(QLatin1String(SileroVadMeter::kFolderName));
  const QString target = QDir(folder).filePath(QLatin1String(SileroVadMeter::kFileName));
  // Gives three answers: empty when the folder cannot be made, false when the file is missing or
  // has at most 102,400 bytes, true when it can be loaded as it is. Only false leads to a
  // download.
  auto present = [folder, target] {
    if (!QDir().mkpath(folder)) return std::optional<bool>();
    const QFileInfo file(target);
    return std::optional<bool>(file.isFile() && file.size() > SileroVadMeter::kMinModelBytes);
  };
  const std::optional<bool> found = co_await background::run(std::move(present));
  if (!found) {
    qCWarning(lcSpeech).noquote() << "[speech] voiced-time meter: the model folder cannot be made";
    co_return std::nullopt;
  }
  if (*found) co_return DetectorFile{target};

  QCoro::Task<std::optional<QByteArray>> download =
      downloadModelBody(options.source, {options.downloadTimeout, options.maxModelBytes}, lcSpeech,
                        QStringLiteral("[speech] voiced-time meter: model download"));
  std::optional<QByteArray> body = co_await std::move(download);
  if (!body) co_return std::nullopt;
  if (body->size() < SileroVadMeter::kMinModelBytes) {
    qCWarning(lcSpeech).noquote() << "[speech] voiced-time meter: the downloaded model is too small:"
                                  << body->size() << "bytes";
    co_return std::nullopt;
  }
  // The closure owns the downloaded bytes, so they stay alive until the write has ended.
  auto write = [target, body = std::move(*body)] { return writeModelFileInPlace(target, body); };
  const bool written = co_await background::run(std::move(write));
  if (!written) {
    qCWarning(lcSpeech).noquote() << "[speech] voiced-time meter: the model cannot be written";
    co_return std::nullopt;
  }
  co_return DetectorFile{target};
}

// Loads the detector into the state unless the meter was closed meanwhile; every failure leaves the
// meter without one.
QCoro::Task<void> loadDetector(std::shared_ptr<MeterState> state, std::shared_ptr<QPromise<void>> done) {
  try {
    QCoro::Task<std::optional<DetectorFile>> modelTask = ensureModel(state->options);
    const std::optional<DetectorFile> model = co_await std::move(modelTask);
    // Checked before spawning, so that a meter closed during the download starts no worker.
    if (model && !state->closed) {
      QCoro::Task<std::unique_ptr<LiveSttWorker>> spawning =
          LiveSttWorker::spawnDetector(model->path, state->options.worker, model->onlyTrusted);
      std::unique_ptr<LiveSttWorker> worker = co_await std::move(spawning);
      // close() may also have come while the worker was starting. It found no worker in the state
      // to drop then, so the new one has to be closed here.
      if (state->closed) {
        worker->close();
      } else {
        state->worker = std::move(worker);
      }
    }
  } catch (const std::exception& error) {
    qCWarning(lcSpeech).noquote() << "[speech] voiced-time meter: no detector:" << error.what();
  }
  // Reached after a caught failure as well as after success; without it, the callers waiting in
  // prepare() would never resume.
  done->finish();
}

}  // namespace

SileroVadMeter::SileroVadMeter(SileroVadMeterOptions options) : state_(std::make_shared<State>()) {
  // Filled in here because ensureModel() calls modelRoot without checking that it is set.
  if (!options.modelRoot) options.modelRoot = [] { return AppDataDir::modelRoot(); };
  state_->options = std::move(options);
}

SileroVadMeter::~SileroVadMeter() {
  // Set before the worker is dropped, and seen through the shared state by a load that is still
  // running.
  state_->closed = true;
  state_->dropWorker();
}

QCoro::Task<void> SileroVadMeter::prepare() {
  // The local copy keeps the state alive across the wait, when the meter itself may be destroyed.
  const std::shared_ptr<MeterState> state = state_;
  if (!state->load) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Stored before the load begins, so a later prepare() finds it and waits for the same load
    // instead of starting a second one.
    state->load = done->future();
    loadDetector(state, done);
  }
  QFuture<void> load = *state->load;
  co_await load;
}

QCoro::Task<qint64> SileroVadMeter::voicedMs(QByteArray pcm) {
  const std::shared_ptr<MeterState> state = state_;
  // A chunk under 2 bytes holds no complete 16-bit sample, so the worker is not asked.
  if (!state->worker || pcm.size() < 2) co_return wholeMs(pcm.size());
  QCoro::Task<std::optional<qint64>> measuring = state->worker->measureVoiced(pcm);
  const std::optional<qint64> voiced = co_await std::move(measuring);
  if (voiced) co_return *voiced;
  // Checked again after the wait: close() or another call may have dropped the worker meanwhile.
  // That also keeps the warning from being logged a second time for the same loss.
  if (state->worker && !state->closed) {
    qCWarning(lcSpeech).noquote() << "[speech] voiced-time meter: the detector's worker ended; every chunk counts"
                                  << "as voiced from now on";
    state->dropWorker();
  }
  // The chunk whose measurement failed counts as voiced too: 6,400 bytes give 200 ms.
  co_return wholeMs(pcm.size());
}

QCoro::Task<void> SileroVadMeter::close() {
  state_->closed = true;
  state_->dropWorker();
  co_return;
}

bool SileroVadMeter::ready() const { return state_->worker != nullptr; }

qint64 SileroVadMeter::workerProcessId() const { return state_->worker ? state_->worker->processId() : 0; }
