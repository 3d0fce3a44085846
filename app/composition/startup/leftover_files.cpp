#include "composition/startup/leftover_files.h"

#include "core/log_categories.h"
#include "data/data_root.h"
#include "data/database_providers.h"
#include "services/lectures/lecture_merge_service.h"
#include "services/speech/models/live_stt_settling.h"

#include <QDateTime>

const rx::FutureProvider<void> leftoverFilesProvider(
    "leftoverFilesProvider", [](rx::Ref& ref) -> QCoro::Task<void> {
      // Files written from here on belong to this run.
      const QDateTime started = QDateTime::currentDateTime();
      // The model folders' settling starts here at the latest, its gate closed before anything is awaited.
      const std::shared_ptr<LiveSttSettlingGate> models = ref.read(liveSttSettlingProvider);
      // Read, not watched: the sweep runs once. Run again with a later start, it would take the file of a
      // merge of this run for a leftover.
      const std::shared_ptr<AppDatabase> database = ref.read(databaseProvider);
      const std::shared_ptr<DataRoot> dataRoot = ref.read(dataRootProvider);
      QCoro::Task<void> seeded = ref.container().future(databaseInitProvider);
      co_await std::move(seeded);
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
      QCoro::Task<void> settled = models->passed();
      co_await std::move(settled);
    });
