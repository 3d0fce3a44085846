#pragma once

#include "data/app_database.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The local minute counter in "usage_quotas". Holds the database and nothing else.
class QuotaRepository {
 public:
  explicit QuotaRepository(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  const std::shared_ptr<AppDatabase>& database() const { return database_; }

  // The user's counter; none when the user has no row (more than one row is an error).
  QCoro::Task<std::optional<UsageQuota>> getQuotaByUser(qint64 userId) const;
  // Adds the minutes to the user's used minutes when the sum stays within the total: true when they
  // were added, false when they would exceed it or the user has no counter. The check and the write are
  // one statement, so overlapping calls cannot both pass against the same old value.
  QCoro::Task<bool> deductMinutes(qint64 minutes, qint64 userId) const;

 private:
  std::shared_ptr<AppDatabase> database_;
};
