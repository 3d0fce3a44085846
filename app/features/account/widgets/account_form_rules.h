#pragma once

#include <QString>

#include <optional>

// The rules of the account forms (sign-in, registration, password reset), apart from their views. A
// validator gives nothing for a valid value, else the message to show under the field; the messages
// come from the message table of the interface language in effect. Forms validate on submit only.
namespace account_form {

inline constexpr int kCodeLength = 6;
inline constexpr int kPasswordMinLength = 8;
inline constexpr int kPasswordMaxLength = 72;

// Trimmed; empty gives `enterEmail`; anything but one at sign with text before it and a dot with text
// on both sides after it (no white space anywhere) gives `emailInvalid`.
std::optional<QString> validateEmail(const QString& value);

// Counted in UTF-16 code units and not trimmed: fewer than 8 gives `passwordMin`, more than 72
// `passwordMax`, no ASCII letter or no ASCII digit `passwordMix`.
std::optional<QString> validateNewPassword(const QString& value);

// The password of a sign-in: only an empty value is refused (`enterPassword`); spaces count.
std::optional<QString> validatePassword(const QString& value);

// The confirmation of a new password: empty gives `enterPasswordAgain`; anything not equal, unit for
// unit, to `password` gives `passwordMismatch`.
std::optional<QString> validatePasswordConfirmation(const QString& confirmation, const QString& password);

// Exactly six characters, else `enterSixDigitCode`.
std::optional<QString> validateCode(const QString& value);

// What the code field keeps of a typed or pasted text: its ASCII digits, at most six.
QString codeDigits(const QString& text);

// The address every request of the e-mail code flows sends: trimmed and lower-cased.
QString normalizedEmail(const QString& text);

// The resend button: "Sending…" and disabled while sending, "Resend (Ns)" and disabled while seconds are
// left, else "Resend code" and enabled.
struct ResendButtonState {
  QString label;
  bool enabled = false;

  friend bool operator==(const ResendButtonState&, const ResendButtonState&) = default;
};
ResendButtonState resendButtonState(bool sending, int secondsLeft);

}  // namespace account_form
