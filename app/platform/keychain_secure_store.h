#pragma once

#include "platform/secure_store.h"

// The secure store over QtKeychain: the Secret Service (gnome-keyring, KWallet) on Linux, the
// Credential Store on Windows. Entries are filed under the service name "Tallowin". The insecure
// plain-text fallback of QtKeychain stays off: without a keyring every operation fails.
class KeychainSecureStore final : public SecureStore {
 public:
  static constexpr auto kServiceName = "Tallowin";

  explicit KeychainSecureStore(QString serviceName = QString::fromLatin1(kServiceName));

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString serviceName_;
};
