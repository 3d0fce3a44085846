/*
 * Stores the account data by sending each secure-store access through the private coroutines write
 * and read, which catch and log a failing store, so that the public methods add just the key, the
 * JSON conversion and the checks on what comes back. A value that fails those checks counts as
 * absent but is left in the store. The device id is also cached in the object, a state that
 * concurrent calls share. The e-mail address takes a separate path: synchronous calls to the
 * preference store, each with its own catch.
 */
#include "features/account/providers/account_storage.h"

#include "core/header_value.h"
#include "core/log_categories.h"
#include "platform/preference_keys.h"
#include "services/account/auth_service.h"

#include <QLoggingCategory>
#include <QUuid>

#include <exception>

namespace {

using nlohmann::ordered_json;

const QLatin1String kTokenKey(secure_store_keys::kAccountToken);
const QLatin1String kUserKey(secure_store_keys::kAccountUser);
const QLatin1String kDeviceIdKey(secure_store_keys::kAccountDeviceId);
const QLatin1String kLastEmailKey(preference_keys::kAccountLastEmail);

// The store's own message names what failed; it never holds a stored value.
void logStoreFailure(const char* action, const QString& key, const std::exception& error) {
  qCWarning(lcAccount).noquote() << "[account]" << action << key << "failed, ignored:" << QString::fromUtf8(error.what());
}

}  // namespace

AccountStorage::AccountStorage(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> preferences)
    : secureStore_(std::move(secureStore)), preferences_(std::move(preferences)) {}

// An empty value means removal, which lets saveToken and saveUser clear an entry through the same
// path. A caller that awaits this cannot tell a dropped write from a finished one; only the log
// shows it.
QCoro::Task<void> AccountStorage::write(QString key, std::optional<QString> value) {
  try {
    if (value) {
      auto writing = secureStore_->write(key, *value);
      co_await std::move(writing);
    } else {
      auto removal = secureStore_->remove(key);
      co_await std::move(removal);
    }
  } catch (const std::exception& error) {
    logStoreFailure(value ? "writing" : "deleting", key, error);
  }
}

QCoro::Task<std::optional<QString>> AccountStorage::read(QString key) {
  try {
    auto reading = secureStore_->read(key);
    co_return co_await std::move(reading);
  } catch (const std::exception& error) {
    logStoreFailure("reading", key, error);
  }
  // Reached only after a caught exception, so callers see a failed read exactly as they see a
  // missing entry.
  co_return std::nullopt;
}

QCoro::Task<void> AccountStorage::saveToken(std::optional<QString> token) {
  auto writing = write(kTokenKey, std::move(token));
  co_await std::move(writing);
}

QCoro::Task<std::optional<QString>> AccountStorage::readToken() {
  auto reading = read(kTokenKey);
  std::optional<QString> token = co_await std::move(reading);
  // The token is sent as a header value: one holding a control character is no usable token.
  if (token && !isHeaderSafe(*token)) {
    qCWarning(lcAccount).noquote() << "[account] the stored token holds a control character, counted as none";
    co_return std::nullopt;
  }
  co_return token;
}

QCoro::Task<void> AccountStorage::saveUser(std::optional<AccountUser> user) {
  std::optional<QString> value;
  if (user) value = QString::fromStdString(user->toJson().dump());
  auto writing = write(kUserKey, std::move(value));
  co_await std::move(writing);
}

QCoro::Task<std::optional<AccountUser>> AccountStorage::readUser() {
  auto reading = read(kUserKey);
  const std::optional<QString> stored = co_await std::move(reading);
  if (!stored) co_return std::nullopt;
  const std::string bytes = stored->toStdString();
  // With exceptions turned off, malformed text gives a discarded value instead of a throw, which
  // is why is_discarded is tested next.
  const ordered_json json = ordered_json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) co_return std::nullopt;
  try {
    co_return AccountUser::fromJson(json);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// `co_return` of a member hands QCoro a non-const lvalue, which its promise moves from: the cached id is
// returned as a copy.
QCoro::Task<QString> AccountStorage::deviceId() {
  if (deviceId_) co_return QString(*deviceId_);
  auto reading = read(kDeviceIdKey);
  const std::optional<QString> stored = co_await std::move(reading);
  // Another call may have settled the id while this one was reading: there is only ever one id per run.
  if (deviceId_) co_return QString(*deviceId_);
  // Seven characters are refused and replaced below, eight are kept.
  if (stored && stored->size() >= kMinDeviceIdLength) {
    deviceId_ = *stored;
    co_return QString(*stored);
  }
  // The UUID text alone has 36 characters, so a generated id passes the length check when a later
  // run reads it.
  const QString id =
      AuthService::platformName().left(1) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Set before the write suspends: a call that arrives during the write then returns this id
  // instead of creating a second one.
  deviceId_ = id;
  auto writing = write(kDeviceIdKey, id);
  co_await std::move(writing);
  co_return id;
}

std::optional<QString> AccountStorage::lastEmail() const {
  try {
    return preferences_->getString(kLastEmailKey);
  } catch (const std::exception& error) {
    logStoreFailure("reading", kLastEmailKey, error);
    return std::nullopt;
  }
}

void AccountStorage::saveLastEmail(const QString& email) {
  try {
    preferences_->setString(kLastEmailKey, email);
  } catch (const std::exception& error) {
    logStoreFailure("writing", kLastEmailKey, error);
  }
}

// The cached device id belongs to the object, so callers have to share this instance to agree on
// one id.
const rx::Provider<std::shared_ptr<AccountStorage>> accountStorageProvider(
    "accountStorageProvider", [](rx::Ref& ref) {
      return std::make_shared<AccountStorage>(ref.watch(secureStoreProvider), ref.watch(preferenceStoreProvider));
    });
