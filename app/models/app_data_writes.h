#pragma once

#include "core/rx/rx.h"

#include <QCoroTask>

#include <memory>

// The writes that reach across all of the student's data, each reloading every provider that reads what
// it changed (DataReaders): forgetting the learner model and deleting all local data. It holds only the
// container, through which it reaches the database, the stores and the learner model.
class AppDataWrites {
 public:
  explicit AppDataWrites(rx::ProviderContainer& container) : container_(container) {}

  // Forgets what the learner model knows of every knowledge node (StudentModelService::resetAll).
  QCoro::Task<void> resetLearnerModel();
  // Deletes all local data (LocalDataWipe::wipeAll). Every reader reloads also when the wipe fails: what
  // it removed before it stopped is gone.
  QCoro::Task<void> wipeAll();

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<AppDataWrites>> appDataWritesProvider;
