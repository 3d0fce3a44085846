/*
 * Runs the two writes that reach across the whole app and then announces what changed through
 * DataReaders. Both read what they work with from the container at call time and await the storage
 * work before announcing, so that a reloading reader finds the new state. They differ on failure:
 * a failed reset leaves the coroutine before anything is announced, while a failed wipe is
 * announced first and raised afterwards.
 */
#include "models/app_data_writes.h"

#include "data/database_providers.h"
#include "models/data_readers.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_settings_store.h"
#include "services/learning/student_model_service.h"
#include "services/storage/local_data_wipe.h"

#include <exception>

const rx::Provider<std::shared_ptr<AppDataWrites>> appDataWritesProvider(
    "appDataWritesProvider", [](rx::Ref& ref) { return std::make_shared<AppDataWrites>(ref.container()); });

QCoro::Task<void> AppDataWrites::resetLearnerModel() {
  const std::shared_ptr<StudentModelService> students = container_.read(studentModelServiceProvider);
  QCoro::Task<void> resetting = students->resetAll();
  co_await std::move(resetting);
  DataReaders::changed(container_, {.changed = {StoredData::learnerModel}});
}

QCoro::Task<void> AppDataWrites::wipeAll() {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const std::shared_ptr<AiSettingsStore> aiSettings = container_.read(aiSettingsStoreProvider);
  const std::shared_ptr<PreferenceStore> preferences = container_.read(preferenceStoreProvider);
  // Carries the wipe's exception past the catch block, because the announcement has to run before
  // it is raised again; it stays null when the wipe succeeded.
  std::exception_ptr failure;
  try {
    LocalDataWipe wipe(*database, aiSettings, preferences);
    QCoro::Task<void> wiping = wipe.wipeAll();
    co_await std::move(wiping);
  } catch (...) {
    failure = std::current_exception();
  }
  DataReaders::changed(
      container_, {.changed = {StoredData::recordings, StoredData::audioFiles, StoredData::transcripts,
                               StoredData::summaries, StoredData::courseLinks, StoredData::courses,
                               StoredData::courseDetails, StoredData::coursePreviews, StoredData::courseMaterials,
                               StoredData::knowledge, StoredData::quiz, StoredData::learnerModel,
                               StoredData::professorModel, StoredData::workflowSteps}});
  if (failure) std::rethrow_exception(failure);
}
