/*
 * Typed getters over the virtual value(), each narrowing the stored variant to one type.
 */
#include "platform/preference_store.h"

namespace {

template <typename T>
std::optional<T> typed(const std::optional<PreferenceValue>& value) {
  if (!value.has_value()) return std::nullopt;
  // get_if matches the exact alternative and converts nothing, so a stored qint64 1 read through
  // getBool gives nullopt, not true, just as a missing key does.
  if (const T* stored = std::get_if<T>(&*value)) return *stored;
  return std::nullopt;
}

}  // namespace

PreferenceStoreError::PreferenceStoreError(const QString& message) : AppError(message) {}

std::optional<QString> PreferenceStore::getString(const QString& key) const { return typed<QString>(value(key)); }

std::optional<bool> PreferenceStore::getBool(const QString& key) const { return typed<bool>(value(key)); }

std::optional<qint64> PreferenceStore::getInt(const QString& key) const { return typed<qint64>(value(key)); }

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  return typed<QStringList>(value(key));
}
