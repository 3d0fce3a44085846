#pragma once

#include "core/app_error.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// A failure of the secure credential store (no keyring, access denied, ...). The message names what
// failed and never holds a stored secret.
class SecureStoreError : public AppError {
 public:
  explicit SecureStoreError(const QString& message);
};

// The operating system's store for secrets (API keys, tokens), one text value per key.
class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The stored text, or nothing when the key holds no value.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removing a key that holds no value is not an error.
  virtual QCoro::Task<void> remove(QString key) = 0;
};
