/*
 * Keeps the member's session in the auth service's token, in storage and in the published state.
 * init restores it from storage and then refreshes the member from the service; login and
 * completeRegister both end in applyLogin, logout and deleteAccount in clearLocalSession. Those
 * two endings raise sessionChanges_, which init compares with its starting value after waits, so
 * that a slow restore gives way to a newer sign-in or sign-out. The public coroutines hold a
 * shared pointer to the controller, which keeps it alive until they finish.
 */
#include "features/account/providers/account_controller.h"

#include "core/header_value.h"
#include "core/log_categories.h"
#include "core/text_trim.h"
#include "services/account/account_api_exception.h"

#include <QLoggingCategory>

#include <exception>

namespace {

using nlohmann::ordered_json;

// A sign-in reply's token and member; nothing when either is missing or of the wrong type, or when the
// token holds a control character (it is sent as a header value).
std::optional<std::pair<QString, AccountUser>> signInOf(const ordered_json& data) {
  // On JSON that is not an object, find returns end(), so such a reply is rejected by the same
  // test as one with a missing key.
  const auto token = data.find("token");
  const auto user = data.find("user");
  if (token == data.end() || !token->is_string() || user == data.end() || !user->is_object()) return std::nullopt;
  const QString tokenText = QString::fromStdString(token->get<std::string>());
  if (!isHeaderSafe(tokenText)) return std::nullopt;
  try {
    return std::make_pair(tokenText, AccountUser::fromJson(*user));
  } catch (const std::exception&) {
    // A member record that cannot be read counts as an incomplete reply, which leaves applyLogin a
    // single failure case.
    return std::nullopt;
  }
}

}  // namespace

AccountController::AccountController(std::shared_ptr<AuthService> auth, std::shared_ptr<AccountStorage> storage,
                                     AccountState initial)
    : StateNotifier(std::move(initial)), auth_(std::move(auth)), storage_(std::move(storage)) {}

QCoro::Task<void> AccountController::init() {
  if (initStarted_) co_return;
  initStarted_ = true;
  const auto self = shared_from_this();
  // Taken before the first wait. If it is 0 here and a login finishes while the token is being
  // read, the count is 1 afterwards and the token read from storage is not applied.
  const int sessionAtStart = sessionChanges_;

  auto gettingDeviceId = storage_->deviceId();
  const QString deviceId = co_await std::move(gettingDeviceId);
  auto readingToken = storage_->readToken();
  const std::optional<QString> token = co_await std::move(readingToken);
  std::optional<AccountUser> cached;
  if (token) {
    auto readingUser = storage_->readUser();
    cached = co_await std::move(readingUser);
  }
  // A sign-in or sign-out that ended meanwhile keeps its own token and member.
  const bool superseded = sessionChanges_ != sessionAtStart;
  // Comes before the mounted check: the auth service is a shared object and gets its token even
  // when this notifier is no longer mounted.
  if (!superseded) auth_->setToken(token);
  if (!mounted()) co_return;
  if (superseded) {
    AccountState::Changes done;
    // The newer sign-in or sign-out publishes its own member, so nothing but the end of the
    // restore is reported.
    done.initialized = true;
    setState(state().copyWith(done));
    co_return;
  }

  AccountState::Changes restored;
  if (token) {
    restored.remember = true;
    if (cached) restored.user = cached;
  }
  // Publishes the cached member before the request below, so screens need not wait for the
  // network; initialized is not set until the refresh has ended.
  setState(state().copyWith(restored));

  bool unauthorized = false;
  if (token) {
    try {
      auto refreshing = auth_->me(deviceId);
      const ordered_json data = co_await std::move(refreshing);
      // A missing "user" reads as null, which is no member record either.
      const AccountUser member = AccountUser::fromJson(data.value("user", ordered_json()));
      // The reply belongs to the token read at the start; after a newer sign-in it could describe
      // another member, so it is dropped.
      if (sessionChanges_ == sessionAtStart) {
        auto saving = storage_->saveUser(member);
        co_await std::move(saving);
        AccountState::Changes refreshed;
        refreshed.user = member;
        setState(state().copyWith(refreshed));
      }
    } catch (const AccountApiException& error) {
      // Only the code and the status: the message may repeat what the member typed.
      qCDebug(lcAccount).noquote() << "[account] refreshing the member failed:" << error.code() << error.status();
      // Only a 401 ends the session. Other failures, such as a missing connection, keep the token
      // and the cached member.
      unauthorized = error.status() == 401;
    } catch (const std::exception& error) {
      // Our own record-reading errors name the field, never its value.
      qCDebug(lcAccount).noquote() << "自動登入失敗：" << QString::fromUtf8(error.what());
    }
  }
  // Done after the handlers because C++ does not allow co_await inside a catch block. The count is
  // compared again, since a 401 for the old token says nothing about a newer session.
  if (unauthorized && sessionChanges_ == sessionAtStart) {
    auto clearing = clearLocalSession();
    co_await std::move(clearing);
  }

  AccountState::Changes done;
  done.initialized = true;
  setState(state().copyWith(done));
}

QCoro::Task<void> AccountController::login(QString email, QString password, bool remember) {
  const auto self = shared_from_this();
  auto gettingDeviceId = storage_->deviceId();
  const QString deviceId = co_await std::move(gettingDeviceId);
  // The address is trimmed but the password goes out exactly as typed. A refusal throws here,
  // before any part of the current session has changed.
  auto signingIn = auth_->login(deviceId, trimText(email), std::move(password), remember);
  ordered_json data = co_await std::move(signingIn);
  auto applying = applyLogin(std::move(data), remember);
  co_await std::move(applying);
}

QCoro::Task<void> AccountController::completeRegister(std::optional<QString> displayName, QString email,
                                                      QString password, QString passwordConfirm, bool remember,
                                                      QString verifyToken) {
  const auto self = shared_from_this();
  auto gettingDeviceId = storage_->deviceId();
  const QString deviceId = co_await std::move(gettingDeviceId);
  auto completing = auth_->completeRegister(deviceId, std::move(displayName), trimText(email), std::move(password),
                                            std::move(passwordConfirm), remember, std::move(verifyToken));
  ordered_json data = co_await std::move(completing);
  // The reply is read for the same token and user as a login's, so a finished registration leaves
  // the member signed in.
  auto applying = applyLogin(std::move(data), remember);
  co_await std::move(applying);
}

QCoro::Task<void> AccountController::applyLogin(ordered_json data, bool remember) {
  const auto signIn = signInOf(data);
  // Checked before anything is changed, so an incomplete reply leaves an earlier session intact.
  if (!signIn) throw AccountApiException::incompleteSignIn();
  const QString& token = signIn->first;
  const AccountUser& member = signIn->second;

  // The token serves the rest of this run whatever `remember` says; only the stored copy depends on it.
  ++sessionChanges_;
  // Counter and token both change before the first wait, so an init that resumes during the saves
  // below already sees a newer session.
  auth_->setToken(token);
  // These stay empty without `remember`, and saving them empty removes what an earlier remembered
  // sign-in had stored.
  std::optional<QString> storedToken;
  std::optional<AccountUser> storedUser;
  if (remember) {
    storedToken = token;
    storedUser = member;
  }
  auto savingToken = storage_->saveToken(std::move(storedToken));
  co_await std::move(savingToken);
  auto savingUser = storage_->saveUser(std::move(storedUser));
  co_await std::move(savingUser);
  // Kept whatever `remember` says; the sign-in page offers this address the next time.
  storage_->saveLastEmail(member.email());

  AccountState::Changes signedIn;
  signedIn.user = member;
  signedIn.remember = remember;
  // Published last, so listeners see the member only after the storage writes have finished.
  setState(state().copyWith(signedIn));
}

QCoro::Task<void> AccountController::logout() {
  const auto self = shared_from_this();
  try {
    // The service is called while the token is still set, as clearLocalSession takes it away. A
    // failure is only logged, so signing out on this device works without a connection too.
    auto signingOut = auth_->logout();
    co_await std::move(signingOut);
  } catch (const AccountApiException& error) {
    qCDebug(lcAccount).noquote() << "[account] signing out at the service failed, signed out here all the same:" << error.code()
                       << error.status();
  } catch (const std::exception&) {
    qCDebug(lcAccount).noquote() << "[account] signing out at the service failed, signed out here all the same";
  }
  auto clearing = clearLocalSession();
  co_await std::move(clearing);
}

QCoro::Task<void> AccountController::deleteAccount(QString password) {
  const auto self = shared_from_this();
  auto deleting = auth_->deleteAccount(std::move(password));
  // Unlike in logout, an exception leaves the method here: when the service refuses the deletion,
  // the member stays signed in and the caller gets the error.
  co_await std::move(deleting);
  auto clearing = clearLocalSession();
  co_await std::move(clearing);
}

std::optional<QString> AccountController::lastEmail() const { return storage_->lastEmail(); }

// Raises the counter first, so a running init drops what it has read. The last e-mail address is
// left in storage for the sign-in page.
QCoro::Task<void> AccountController::clearLocalSession() {
  ++sessionChanges_;
  auth_->setToken(std::nullopt);
  auto deletingToken = storage_->saveToken(std::nullopt);
  co_await std::move(deletingToken);
  auto deletingUser = storage_->saveUser(std::nullopt);
  co_await std::move(deletingUser);
  AccountState::Changes signedOut;
  // An unset user in Changes means no change, so removing the member needs a flag of its own.
  signedOut.clearUser = true;
  setState(state().copyWith(signedOut));
}

const rx::StateNotifierProvider<AccountController> accountControllerProvider(
    "accountControllerProvider", [](rx::Ref& ref) {
      // init calls shared_from_this, which needs an owning shared_ptr, so it is started after
      // make_shared and not from the constructor.
      auto controller = std::make_shared<AccountController>(ref.watch(authServiceProvider),
                                                            ref.watch(accountStorageProvider));
      controller->init();  // not awaited: the screens show the signed-out state until the restore publishes
      return controller;
    });
