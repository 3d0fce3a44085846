/*
 * Builds models from a copy of the factory's options, completed in order: the sources from the
 * store, the model root, then whether that root is shared. The provider adds a load check that
 * starts a worker on a set of files and closes it again, turning the library's refusal into
 * LiveSttSetRefused and passing other failures on.
 */
#include "services/speech/models/live_stt_model_factory.h"

#include "platform/platform_providers.h"
#include "services/speech/models/live_stt_settling.h"
#include "services/storage/app_data_dir.h"


LiveSttModelFactory::LiveSttModelFactory(Options options) : options_(std::move(options)) {}

QCoro::Task<std::shared_ptr<LiveSttModel>> LiveSttModelFactory::create(LiveSttEngine engine) const {
  // A copy, so the sources loaded for this model never reach options_; the next call reads the
  // store afresh.
  LiveSttModelOptions model = options_.model;
  if (options_.store) model.sources = LiveSttModelSources::load(*options_.store);
  QCoro::Task<QString> rootTask = options_.modelRoot ? options_.modelRoot() : AppDataDir::modelRoot();
  const QString root = co_await std::move(rootTask);
  QCoro::Task<LiveSttModelOptions> forRoot = liveSttOptionsForRoot(std::move(model), root);
  co_return std::make_shared<LiveSttModel>(engine, root, co_await std::move(forRoot));
}

QCoro::Task<LiveSttModelOptions> liveSttOptionsForRoot(LiveSttModelOptions options, QString root) {
  // A caller that knows the root to be shared (a test) keeps that.
  options.sharedRoot = options.sharedRoot || AppDataDir::isSharedModelRoot(root);
  co_return options;
}

namespace {

// Both parameters are taken by value: the coroutine's frame then owns them while it is suspended,
// whatever becomes of the caller's.
QCoro::Task<void> loadWithWorker(LiveSttPaths paths, LiveSttWorkerOptions worker) {
  std::unique_ptr<LiveSttWorker> loaded;
  try {
    QCoro::Task<std::unique_ptr<LiveSttWorker>> spawning =
        LiveSttWorker::spawn(QString(), std::move(paths), std::move(worker));
    loaded = co_await std::move(spawning);
  } catch (const LiveSttModelRefusedError& refused) {
    // Only the library's refusal is a verdict on the files; any other failure of the start is passed on
    // as it is (the load could not be made).
    throw LiveSttSetRefused(refused.message().toStdString());
  }
  // Reached only when the spawn did not throw; the worker was wanted for its start alone.
  loaded->close();
}

}  // namespace

std::function<QCoro::Task<void>(LiveSttPaths)> liveSttWorkerLoadCheck(LiveSttWorkerOptions worker) {
  // Hands on a copy of the captured options, so one check can serve several loads.
  return [worker](LiveSttPaths paths) { return loadWithWorker(std::move(paths), worker); };
}

const rx::Provider<std::shared_ptr<LiveSttModelFactory>> liveSttModelFactoryProvider(
    "liveSttModelFactoryProvider", [](rx::Ref& ref) {
      LiveSttModelFactory::Options options;
      options.store = ref.read(preferenceStoreProvider);
      options.model.checkLoad = liveSttWorkerLoadCheck();
      options.model.settled = ref.read(liveSttSettlingProvider);
      return std::make_shared<LiveSttModelFactory>(std::move(options));
    });
