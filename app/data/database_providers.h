#pragma once

// The local database of this run and the repositories over it, each built on first read and kept for
// the run. Callers await databaseInitProvider before their first data access.

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/data_exceptions.h"
#include "data/data_root.h"
#include "data/database_seed.h"
#include "data/repositories/lecture_summary_repository.h"
#include "data/repositories/quota_repository.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"

#include <memory>

// The data root of this run. The application's start-up hands the real one in (a container without it
// has no home for its data); tests hand in a temporary one.
extern const rx::Provider<std::shared_ptr<DataRoot>> dataRootProvider;

// The one database, in the data root; building it starts the preparation of its connection, and
// disposing the container closes it.
extern const rx::Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// Seeds the database once per run (the demo data set in a new database, else the first workspace);
// every later reader gets the completed result.
extern const rx::FutureProvider<void> databaseInitProvider;

extern const rx::Provider<std::shared_ptr<RecordingRepository>> recordingRepositoryProvider;

extern const rx::Provider<std::shared_ptr<TranscriptRepository>> transcriptRepositoryProvider;

extern const rx::Provider<std::shared_ptr<QuotaRepository>> quotaRepositoryProvider;

extern const rx::Provider<std::shared_ptr<LectureSummaryRepository>> lectureSummaryRepositoryProvider;
