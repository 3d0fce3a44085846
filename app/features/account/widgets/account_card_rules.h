#pragma once

#include "services/account/account_user.h"

#include <QString>

#include <optional>

// The rules of the account card, apart from its view. `member` is the signed-in member, nothing while
// signed out.
namespace account_card {

// The avatar's letter: the display name when it is not blank, else the e-mail address, trimmed; its
// first whole code point in upper case; "?" when that is empty or nobody is signed in.
QString initial(const std::optional<AccountUser>& member);

// The card's first line: `notSignedIn` while signed out, else the display name as it is (blank
// included), or the e-mail address when there is none.
QString title(const std::optional<AccountUser>& member);

// The grey second line: the e-mail address while signed in, else nothing.
QString subtitle(const std::optional<AccountUser>& member);

}  // namespace account_card
