#pragma once

#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// The one writer of a course's teacher model for the screens: each refresh stores it anew and then reloads
// every provider that reads it (DataReaders). Failures reach the caller as they were raised, and nothing
// is reloaded then (a failed refresh writes nothing). It holds only the container, through which it
// reaches the teacher model's service.
class ProfessorModelWrites {
 public:
  explicit ProfessorModelWrites(rx::ProviderContainer& container) : container_(container) {}

  // Computes and stores the course's teacher model, with the language model's suggestions when `withAi`
  // (ProfessorModelService::refresh).
  QCoro::Task<void> refresh(qint64 courseId, QString courseName, QString model, bool withAi);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<ProfessorModelWrites>> professorModelWritesProvider;
