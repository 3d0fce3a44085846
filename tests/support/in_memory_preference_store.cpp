/*
 * Keeps the preferences in a map; each operation here calls throwIfFailing() before touching it,
 * so a failing write or clear changes nothing.
 */
#include "support/in_memory_preference_store.h"

namespace test_support {

void InMemoryPreferenceStore::throwIfFailing() const {
  if (failure_.has_value()) throw PreferenceStoreError(*failure_);
}

std::optional<PreferenceValue> InMemoryPreferenceStore::value(const QString& key) const {
  throwIfFailing();
  const auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

void InMemoryPreferenceStore::setValue(const QString& key, const PreferenceValue& value) {
  throwIfFailing();
  values_.insert(key, value);
}

void InMemoryPreferenceStore::remove(const QString& key) {
  throwIfFailing();
  values_.remove(key);
}

void InMemoryPreferenceStore::clear() {
  throwIfFailing();
  values_.clear();
}

// The map is sorted, so the keys come in ascending order, not in the order they were set.
QStringList InMemoryPreferenceStore::keys() const {
  throwIfFailing();
  return values_.keys();
}

}  // namespace test_support
