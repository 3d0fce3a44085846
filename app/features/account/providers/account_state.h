#pragma once

#include "services/account/account_user.h"

#include <optional>

// The member account as the screens see it: whether the restore at start has finished, who is signed
// in (nobody when `user` is empty) and whether the last sign-in asked to stay signed in.
class AccountState {
 public:
  // What copyWith replaces; a value left out keeps the old one, and `clearUser` empties `user` whatever
  // `user` holds.
  struct Changes {
    std::optional<bool> initialized;
    std::optional<AccountUser> user;
    std::optional<bool> remember;
    bool clearUser = false;
  };

  AccountState() = default;
  AccountState(bool initialized, std::optional<AccountUser> user, bool remember)
      : initialized_(initialized), user_(std::move(user)), remember_(remember) {}

  bool initialized() const { return initialized_; }
  const std::optional<AccountUser>& user() const { return user_; }
  bool remember() const { return remember_; }

  AccountState copyWith(Changes changes) const {
    std::optional<AccountUser> user = changes.clearUser ? std::nullopt : (changes.user ? changes.user : user_);
    return AccountState(changes.initialized.value_or(initialized_), std::move(user),
                        changes.remember.value_or(remember_));
  }

  friend bool operator==(const AccountState&, const AccountState&) = default;

 private:
  bool initialized_ = false;
  std::optional<AccountUser> user_;
  bool remember_ = true;
};
