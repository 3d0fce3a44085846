#include "features/recording/recordings_list_provider.h"

#include "features/recording/left_recordings.h"
#include "models/data_readers.h"

const rx::FutureProvider<std::vector<Recording>> recordingsListProvider(
    "recordingsListProvider", [](rx::Ref& ref) -> QCoro::Task<std::vector<Recording>> {
      // The seeding step, then the rows an earlier run left "recording" finished from their files.
      QCoro::Task<void> seeded = ref.watchFuture(leftRecordingsProvider);
      co_await std::move(seeded);
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      // Tasks are made in statements of their own before they are awaited (docs/toolchain-notes.md).
      const SelectQuery first = SelectQuery().limit(1);
      QCoro::Task<std::optional<Workspace>> workspaceTask = database->workspaces().getSingleOrNull(first);
      const std::optional<Workspace> workspace = co_await std::move(workspaceTask);
      if (!workspace) co_return std::vector<Recording>();
      const std::shared_ptr<RecordingRepository> recordings = ref.watch(recordingRepositoryProvider);
      QCoro::Task<std::vector<Recording>> listed = recordings->getRecordingsByWorkspace(workspace->id());
      std::vector<Recording> rows = co_await std::move(listed);
      std::stable_sort(rows.begin(), rows.end(), [](const Recording& a, const Recording& b) {
        const bool aLive = a.status() == QStringLiteral("recording");
        const bool bLive = b.status() == QStringLiteral("recording");
        if (aLive != bLive) return aLive;
        return a.createdAt() > b.createdAt();
      });
      co_return rows;
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
[[maybe_unused]] const bool readersDeclared =
    DataReaders::declare({recordingsListProvider.name(),
                          {StoredData::recordings},
                          DataReaders::whole(recordingsListProvider)});
}  // namespace
