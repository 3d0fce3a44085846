#pragma once

#include <QString>

#include <optional>

// The rules of the sign-in screen, apart from its view.
namespace login_form {

// What the e-mail field gets when the page opens: the route's address when there is one; else the last
// signed-in address, but only while the field is still empty (a typed address is never replaced);
// nothing otherwise.
std::optional<QString> prefill(const QString& routeEmail, const QString& typed, const std::optional<QString>& lastEmail);

}  // namespace login_form
