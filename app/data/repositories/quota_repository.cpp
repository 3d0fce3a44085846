/*
 * Reads a user's minute counter and raises it with a single conditional UPDATE, whose changed-row
 * count is the answer.
 */
#include "data/repositories/quota_repository.h"

QCoro::Task<std::optional<UsageQuota>> QuotaRepository::getQuotaByUser(qint64 userId) const {
  const UsageQuotasTable& quotas = database_->usageQuotas();
  const SelectQuery query(quotas.userId.equals(userId));
  co_return co_await quotas.getSingleOrNull(query);
}

QCoro::Task<bool> QuotaRepository::deductMinutes(qint64 minutes, qint64 userId) const {
  QString sql = QStringLiteral(
      "UPDATE usage_quotas SET used_minutes = used_minutes + ? "
      "WHERE user_id = ? AND used_minutes + ? <= total_minutes");
  // Bound by position, so the minutes appear twice. With 22 of 120 used, 98 more gives 120 and
  // passes; 99 gives 121 and matches no row.
  std::vector<SqlValue> args;
  args.emplace_back(minutes);
  args.emplace_back(userId);
  args.emplace_back(minutes);
  const qint64 changed = co_await database_->customUpdate(std::move(sql), std::move(args));
  co_return changed > 0;
}
