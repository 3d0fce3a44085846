#pragma once

#include "platform/secure_store.h"

#include <QMap>

namespace test_support {

// The secure store in memory, for unit tests. Operations finish without suspending. `failWith` makes
// every following operation throw SecureStoreError with that message, until `stopFailing`.
class InMemorySecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // What the store holds now, for assertions.
  const QMap<QString, QString>& entries() const { return entries_; }

  void failWith(const QString& message) { failure_ = message; }
  void stopFailing() { failure_.reset(); }

 private:
  void throwIfFailing() const;

  QMap<QString, QString> entries_;
  std::optional<QString> failure_;
};

}  // namespace test_support
