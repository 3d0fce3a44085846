#pragma once

// The local database of this run and the repositories over it, each built on first read and kept for
// the run. Callers await databaseInitProvider before their first data access.

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/data_exceptions.h"
#include "data/data_root.h"
#include "data/database_seed.h"
#include "data/repositories/quota_repository.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"

#include <memory>

// The data root of this run. The application's start-up hands the real one in (a container without it
// has no home for its data); tests hand in a temporary one.
inline const rx::Provider<std::shared_ptr<DataRoot>> dataRootProvider(
    "dataRootProvider", [](rx::Ref&) -> std::shared_ptr<DataRoot> {
      throw DataException(QStringLiteral("no data root was handed in"));
    });

// The one database, in the data root; building it starts the preparation of its connection, and
// disposing the container closes it.
inline const rx::Provider<std::shared_ptr<AppDatabase>> databaseProvider(
    "databaseProvider", [](rx::Ref& ref) {
      auto database = std::make_shared<AppDatabase>(ref.watch(dataRootProvider));
      ref.onDispose([database] { database->close(); });
      return database;
    });

// Seeds the database once per run (the demo data set in a new database, else the first workspace);
// every later reader gets the completed result.
inline const rx::FutureProvider<void> databaseInitProvider(
    "databaseInitProvider", [](rx::Ref& ref) -> QCoro::Task<void> {
      const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
      co_await seedDatabase(*database);
    });

inline const rx::Provider<std::shared_ptr<RecordingRepository>> recordingRepositoryProvider(
    "recordingRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<RecordingRepository>(ref.watch(databaseProvider)); });

inline const rx::Provider<std::shared_ptr<TranscriptRepository>> transcriptRepositoryProvider(
    "transcriptRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<TranscriptRepository>(ref.watch(databaseProvider)); });

inline const rx::Provider<std::shared_ptr<QuotaRepository>> quotaRepositoryProvider(
    "quotaRepositoryProvider",
    [](rx::Ref& ref) { return std::make_shared<QuotaRepository>(ref.watch(databaseProvider)); });
