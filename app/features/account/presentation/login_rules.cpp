/*
 * Picks the text that the sign-in page's e-mail field starts with, without changing any state
 * itself.
 */
#include "features/account/presentation/login_rules.h"

namespace login_form {

std::optional<QString> prefill(const QString& routeEmail, const QString& typed, const std::optional<QString>& lastEmail) {
  if (!routeEmail.isEmpty()) return routeEmail;
  if (typed.isEmpty() && lastEmail && !lastEmail->isEmpty()) return lastEmail;
  return std::nullopt;
}

}  // namespace login_form
