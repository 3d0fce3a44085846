/*
 * Wires the local data layer as a chain of providers: the data root leads to the database, and the
 * database to the repositories. The repositories all watch databaseProvider, so they share one
 * AppDatabase. Building a repository seeds nothing; that happens only through
 * databaseInitProvider.
 */
#include "data/database_providers.h"

const rx::Provider<std::shared_ptr<DataRoot>> dataRootProvider(
    "dataRootProvider", [](rx::Ref&) -> std::shared_ptr<DataRoot> {
      // Reached when the container was given no override for this provider.
      throw DataException(QStringLiteral("no data root was handed in"));
    });

const rx::Provider<std::shared_ptr<AppDatabase>> databaseProvider(
    "databaseProvider", [](rx::Ref& ref) {
      auto database = std::make_shared<AppDatabase>(ref.watch(dataRootProvider));
      // The captured pointer keeps the database object alive until close() has run, even if nobody
      // else holds it by then.
      ref.onDispose([database] { database->close(); });
      return database;
    });

const rx::FutureProvider<void> databaseInitProvider(
    "databaseInitProvider", [](rx::Ref& ref) -> QCoro::Task<void> {
      // This local pointer keeps the database alive while the seeding, which takes only a
      // reference, is suspended.
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      co_await seedDatabase(*database);
    });

const rx::Provider<std::shared_ptr<RecordingRepository>> recordingRepositoryProvider(
    "recordingRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<RecordingRepository>(ref.watch(databaseProvider)); });

const rx::Provider<std::shared_ptr<TranscriptRepository>> transcriptRepositoryProvider(
    "transcriptRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<TranscriptRepository>(ref.watch(databaseProvider)); });

const rx::Provider<std::shared_ptr<QuotaRepository>> quotaRepositoryProvider(
    "quotaRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<QuotaRepository>(ref.watch(databaseProvider)); });

const rx::Provider<std::shared_ptr<LectureSummaryRepository>> lectureSummaryRepositoryProvider(
    "lectureSummaryRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<LectureSummaryRepository>(ref.watch(databaseProvider)); });
