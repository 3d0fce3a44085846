#pragma once

#include "core/rx/rx.h"
#include "features/account/providers/account_state.h"
#include "features/account/providers/account_storage.h"
#include "services/account/auth_service.h"

#include <QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// The one member-account state of the application. Restores the sign-in kept from the last run and
// refreshes the member record, and signs in, completes a registration, signs out and deletes the account
// through the account service. The token lives on the AuthService for the run and in the secure store
// only when the member asked to be remembered.
//
// Every operation keeps the controller alive until it ends; a state it would publish after the
// controller was disposed is dropped, the stored data is written all the same. Nothing here logs a
// token, a password, an e-mail address or a reply body.
class AccountController final : public rx::StateNotifier<AccountState> {
 public:
  AccountController(std::shared_ptr<AuthService> auth, std::shared_ptr<AccountStorage> storage,
                    AccountState initial = AccountState());

  // The restore at start; runs once per controller, later calls do nothing. Publishes the cached member
  // when a token was kept, then the record the service returns for it. A sign-in or sign-out that ends
  // while it runs wins: the restore then only marks the state initialized. A refusal with status 401 signs
  // out and deletes the kept token and record; any other failure keeps the cached member. Never fails.
  QCoro::Task<void> init();

  // Signs in with the e-mail address trimmed and the password as typed. Fails with AccountApiException
  // (also for a reply without a usable "token" or "user", as "bad_response" with status 0); the state
  // stays as it was then.
  QCoro::Task<void> login(QString email, QString password, bool remember);

  // Finishes a registration after the code step and signs the new member in; fails as login does.
  QCoro::Task<void> completeRegister(std::optional<QString> displayName, QString email, QString password,
                                     QString passwordConfirm, bool remember, QString verifyToken);

  // Tells the service (any failure of that is ignored) and signs out here. Never fails.
  QCoro::Task<void> logout();

  // Deletes the account at the service, then signs out here. A refusal (a wrong password, no network)
  // reaches the caller and the member stays signed in.
  QCoro::Task<void> deleteAccount(QString password);

  // The last e-mail address that signed in, for prefilling the sign-in form.
  std::optional<QString> lastEmail() const;

 private:
  QCoro::Task<void> applyLogin(nlohmann::ordered_json data, bool remember);
  QCoro::Task<void> clearLocalSession();

  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<AccountStorage> storage_;
  bool initStarted_ = false;
  // Counts the sign-ins and sign-outs of this run; the restore at start applies what it read only when
  // none happened while it was reading, so it never replaces a newer session with the kept one.
  int sessionChanges_ = 0;
};

// The account state of the application, kept for the whole run. Its first read builds the controller
// over the account client and the storage and starts the restore without waiting for it.
extern const rx::StateNotifierProvider<AccountController> accountControllerProvider;
