#pragma once

#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/account/account_user.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// What the member account keeps between runs: the bearer token, the cached member record and this
// computer's device id in the secure store, the last signed-in e-mail address in the preference store
// (keys in platform/preference_keys.h).
//
// A failing store never reaches the caller: a read gives nothing, a write or delete is dropped. Each
// failure is logged with the key and the store's own error, never with a value. Nothing secret is ever
// written anywhere but the secure store, so without a keyring the member stays signed in for the run
// only.
class AccountStorage {
 public:
  // A stored device id shorter than this is replaced.
  static constexpr int kMinDeviceIdLength = 8;

  AccountStorage(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> preferences);

  // Writes the token, or deletes the stored one for nothing.
  QCoro::Task<void> saveToken(std::optional<QString> token);
  // The stored token; nothing when none is stored or it holds a control character.
  QCoro::Task<std::optional<QString>> readToken();

  // Writes the record as JSON text, or deletes the stored one for nothing.
  QCoro::Task<void> saveUser(std::optional<AccountUser> user);
  // The cached record; nothing when absent, not JSON, not an object or not a valid member.
  QCoro::Task<std::optional<AccountUser>> readUser();

  // This computer's id towards the service: the stored one when it has at least 8 characters, else a new
  // one, the platform's first letter, "-" and a random UUID (stored; a failed write leaves it for this run
  // only). Kept in memory after the first call.
  QCoro::Task<QString> deviceId();

  std::optional<QString> lastEmail() const;
  void saveLastEmail(const QString& email);

 private:
  QCoro::Task<void> write(QString key, std::optional<QString> value);
  QCoro::Task<std::optional<QString>> read(QString key);

  std::shared_ptr<SecureStore> secureStore_;
  std::shared_ptr<PreferenceStore> preferences_;
  std::optional<QString> deviceId_;
};

// The application's one account storage over the shared stores.
extern const rx::Provider<std::shared_ptr<AccountStorage>> accountStorageProvider;
