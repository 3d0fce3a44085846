#include "services/speech/models/live_stt_settling.h"

#include "core/log_categories.h"
#include "platform/platform_providers.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "services/storage/app_data_dir.h"

namespace {

// Runs on by itself; nobody awaits it. The gate opens however it ends.
QCoro::Task<void> settle(std::function<QCoro::Task<QString>()> modelRoot, std::shared_ptr<LiveSttSettlingGate> gate) {
  struct Opener {
    std::shared_ptr<LiveSttSettlingGate> gate;
    ~Opener() { gate->open(); }
  } opener{gate};
  try {
    QCoro::Task<QString> finding = modelRoot();
    const QString root = co_await std::move(finding);
    QCoro::Task<void> settling = LiveSttModel::settleLeftovers(root, AppDataDir::isSharedModelRoot(root));
    co_await std::move(settling);
  } catch (const std::exception& error) {
    qCWarning(lcAppData).noquote() << "[app-data] settling the model folders failed:" << error.what();
  }
}

}  // namespace

std::shared_ptr<LiveSttSettlingGate> startLiveSttSettling(std::function<QCoro::Task<QString>()> modelRoot) {
  auto gate = std::make_shared<LiveSttSettlingGate>();
  settle(std::move(modelRoot), gate);
  return gate;
}

const rx::Provider<std::shared_ptr<LiveSttSettlingGate>> liveSttSettlingProvider(
    "liveSttSettlingProvider", [](rx::Ref& ref) {
      // The own model folder of a shared root is remembered in the account's settings, read before the
      // settling looks for it.
      live_stt_own_folder::rememberIn(ref.read(preferenceStoreProvider));
      return startLiveSttSettling([] { return AppDataDir::modelRoot(); });
    });
