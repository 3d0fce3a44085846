/*
 * Looks up the rows still marked as recording, repairs the header of each one's file from the
 * file's size, and completes the row with the length found. The provider waits for the database's
 * seeding, runs the pass once, and tells the lecture writer which paths were finished. Failures
 * are caught at two levels: one per row, so the other rows still get their turn, and one around
 * the whole pass, so that whatever waits for the provider goes on.
 */
#include "features/recording/left_recordings.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "data/database_providers.h"
#include "models/lecture_writes.h"
#include "services/audio/wav_pcm.h"
#include "services/storage/audio_path_service.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace left_recordings {

// Clearing the lowest bit drops half of a two-byte sample cut off at the end: 1001 bytes after the
// header count as 1000.
qint64 sampleBytesOf(qint64 fileBytes) {
  const qint64 samples = std::clamp<qint64>(fileBytes - WavPcm::headerBytes, 0, WavPcm::maxDataBytes);
  return samples & ~qint64{1};
}

std::optional<qint64> patchToFileSize(const QString& path) {
  const std::optional<WavInfo> info = WavPcm::inspectFileNow(path);
  // The length is worked out from `headerBytes`, so a file whose samples begin at another offset
  // would be measured wrongly and is left alone.
  if (!info || !info->matchesAppPcm() || info->dataOffset != WavPcm::headerBytes) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    throw AudioFileError(QStringLiteral("open"), path, file.errorString());
  }
  // The size comes from the file itself, not from the header just inspected, because that header
  // may count fewer samples than were written.
  const qint64 samples = sampleBytesOf(file.size());
  WavPcm::patchHeader(file, samples);
  file.close();
  return WavPcm::bytesToMs(samples);
}

QCoro::Task<QStringList> finishAll(AppDatabase& database, LectureWrites& writes,
                                   std::function<QCoro::Task<QString>(QString)> resolve) {
  const RecordingsTable& table = database.recordings();
  const SelectQuery query(table.status.equals(QStringLiteral("recording")));
  QCoro::Task<std::vector<Recording>> listing = table.select(query);
  const std::vector<Recording> left = co_await std::move(listing);
  QStringList finished;
  for (const Recording& row : left) {
    if (row.audioPath().isEmpty()) continue;
    try {
      QCoro::Task<QString> resolving = resolve(row.audioPath());
      const QString path = co_await std::move(resolving);
      // The job carries its own copy of the path, as the blocking patch is handed to
      // `background::run`.
      auto job = [path] { return patchToFileSize(path); };
      QCoro::Task<std::optional<qint64>> patching = background::run(std::move(job));
      const std::optional<qint64> lengthMs = co_await std::move(patching);
      if (!lengthMs) continue;
      // Whole seconds, rounded down: 61900 ms is stored as 61.
      QCoro::Task<bool> completing = writes.completeLeftRecording(row.id(), *lengthMs / 1000);
      if (!co_await std::move(completing)) continue;
      // The path as stored in the row, not the resolved one that was patched.
      finished.append(row.audioPath());
      qCInfo(lcRecording).noquote() << "[recording] finished the left recording" << row.id() << "with"
                                    << *lengthMs << "ms from its file";
    } catch (const std::exception& error) {
      // Tried again at the next start.
      qCWarning(lcRecording).noquote() << "[recording] could not finish the left recording" << row.id() << ":"
                                       << error.what();
    }
  }
  co_return finished;
}

}  // namespace left_recordings

const rx::FutureProvider<void> leftRecordingsProvider(
    "leftRecordingsProvider", [](rx::Ref& ref) -> QCoro::Task<void> {
      QCoro::Task<void> seeded = ref.watchFuture(databaseInitProvider);
      co_await std::move(seeded);
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      rx::ProviderContainer& container = ref.container();
      const std::shared_ptr<LectureWrites> writes = container.read(lectureWritesProvider);
      std::function<QCoro::Task<QString>(QString)> resolve = [](QString stored) {
        return AudioPathService::resolvePath(std::move(stored));
      };
      QStringList finished;
      try {
        QCoro::Task<QStringList> finishing = left_recordings::finishAll(*database, *writes, std::move(resolve));
        finished = co_await std::move(finishing);
      } catch (const std::exception& error) {
        // The lists and new recordings wait for this step: its failure must not stop them.
        qCWarning(lcRecording).noquote() << "[recording] looking for left recordings failed:" << error.what();
      }
      // With no row changed, nothing needs to be read again.
      if (finished.isEmpty()) co_return;
      writes->leftRecordingsFinished(std::move(finished));
    });
