/*
 * Checks and normalizes the input of the account forms with stateless functions. Validators test
 * in a fixed order and return the first message that applies, so a value with several faults shows
 * one message.
 */
#include "features/account/widgets/account_form_rules.h"

#include "core/ecma_regex.h"
#include "l10n/l10n.h"

#include <QRegularExpression>

#include <algorithm>

namespace account_form {

namespace {

const QRegularExpression& emailPattern() {
  static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
  return pattern;
}

bool isLatinLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isLatinDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<QString> validateEmail(const QString& value) {
  const QString trimmed = value.trimmed();
  if (trimmed.isEmpty()) return l10n::tr().enterEmail();
  if (!emailPattern().match(trimmed).hasMatch()) return l10n::tr().emailInvalid();
  return std::nullopt;
}

// Length is tested before content: "abc1" gives the minimum message, "abcdefgh" the mix message,
// and "abcdefg1" passes.
std::optional<QString> validateNewPassword(const QString& value) {
  if (value.size() < kPasswordMinLength) return l10n::tr().passwordMin();
  if (value.size() > kPasswordMaxLength) return l10n::tr().passwordMax();
  const bool letter = std::any_of(value.cbegin(), value.cend(), isLatinLetter);
  const bool digit = std::any_of(value.cbegin(), value.cend(), isLatinDigit);
  if (!letter || !digit) return l10n::tr().passwordMix();
  return std::nullopt;
}

std::optional<QString> validatePassword(const QString& value) {
  if (value.isEmpty()) return l10n::tr().enterPassword();
  return std::nullopt;
}

std::optional<QString> validatePasswordConfirmation(const QString& confirmation, const QString& password) {
  if (confirmation.isEmpty()) return l10n::tr().enterPasswordAgain();
  if (confirmation != password) return l10n::tr().passwordMismatch();
  return std::nullopt;
}

// Tests the length only; codeDigits is what reduces a text to digits.
std::optional<QString> validateCode(const QString& value) {
  if (value.size() != kCodeLength) return l10n::tr().enterSixDigitCode();
  return std::nullopt;
}

// "12 34-5678" gives "123456": separators are skipped and the rest is cut after the sixth digit.
QString codeDigits(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (digits.size() == kCodeLength) break;
    if (isLatinDigit(c)) digits.append(c);
  }
  return digits;
}

QString normalizedEmail(const QString& text) { return text.trimmed().toLower(); }

// Sending takes precedence over seconds still left; zero or fewer seconds enable the button.
ResendButtonState resendButtonState(bool sending, int secondsLeft) {
  if (sending) return {l10n::tr().sending(), false};
  if (secondsLeft > 0) return {l10n::tr().resendIn(secondsLeft), false};
  return {l10n::tr().resendCode(), true};
}

}  // namespace account_form
