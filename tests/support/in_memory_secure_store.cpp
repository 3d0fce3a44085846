/*
 * Runs each operation as a coroutine over a map, checking for the scripted failure first, so a
 * failed write or remove leaves the entries unchanged.
 */
#include "support/in_memory_secure_store.h"

namespace test_support {

void InMemorySecureStore::throwIfFailing() const {
  if (failure_.has_value()) throw SecureStoreError(*failure_);
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key) {
  // Thrown inside the coroutine, the error reaches the caller when it awaits the task.
  throwIfFailing();
  const auto it = entries_.constFind(key);
  if (it == entries_.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<void> InMemorySecureStore::write(QString key, QString value) {
  throwIfFailing();
  entries_.insert(key, value);
  co_return;
}

QCoro::Task<void> InMemorySecureStore::remove(QString key) {
  throwIfFailing();
  entries_.remove(key);
  co_return;
}

}  // namespace test_support
