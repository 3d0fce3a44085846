#include "composition/startup/leftover_files.h"

#include "core/log_categories.h"
#include "data/data_root.h"
#include "data/database_providers.h"
#include "services/lectures/lecture_merge_service.h"
#include "services/speech/live_stt_model.h"
#include "services/storage/app_data_dir.h"

#include <QDateTime>

namespace {

QCoro::Task<void> settleModelFolders() {
  try {
    QCoro::Task<QString> finding = AppDataDir::modelRoot();
    const QString modelRoot = co_await std::move(finding);
    QCoro::Task<void> settling = LiveSttModel::settleLeftovers(modelRoot);
    co_await std::move(settling);
  } catch (const std::exception& error) {
    qCWarning(lcAppData).noquote() << "[app-data] settling the model folders failed:" << error.what();
  }
}

}  // namespace

const rx::FutureProvider<void> leftoverFilesProvider(
    "leftoverFilesProvider", [](rx::Ref& ref) -> QCoro::Task<void> {
      // Files written from here on belong to this run.
      const QDateTime started = QDateTime::currentDateTime();
      QCoro::Task<void> models = settleModelFolders();
      QCoro::Task<void> seeded = ref.watchFuture(databaseInitProvider);
      co_await std::move(seeded);
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      const std::shared_ptr<DataRoot> dataRoot = ref.watch(dataRootProvider);
      try {
        QCoro::Task<QString> rooting = dataRoot->path();
        const QString root = co_await std::move(rooting);
        QCoro::Task<QStringList> sweeping = LectureMergeService::removeUnnamedMergeFiles(*database, root, started);
        const QStringList removed = co_await std::move(sweeping);
        for (const QString& path : removed) {
          qCInfo(lcAppData).noquote() << "[app-data] removed the merge file no lecture names:" << path;
        }
      } catch (const std::exception& error) {
        qCWarning(lcAppData).noquote() << "[app-data] looking for left merge files failed:" << error.what();
      }
      co_await std::move(models);
    });
