/*
 * Turns a token reply or a stored object into a session, writes a session back to JSON and tells
 * whether it can still be used. The two ways in differ in strictness: a token reply is refused
 * unless it yields both tokens and an account id fit for headers, while a stored object is checked
 * for types only, so its session may be incomplete until isUsable says otherwise. The expiry is
 * fixed once as an absolute time from the reply's lifetime, and needsRefresh compares it with the
 * clock.
 */
#include "services/ai/chatgpt_session.h"

#include "core/header_value.h"
#include "l10n/l10n.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_identity.h"
#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::ordered_json;

namespace {

// Counting a token as expired a minute early leaves a request time to finish before the real
// expiry.
constexpr qint64 kRefreshMarginMs = 60'000;
constexpr qint64 kDefaultLifetimeSeconds = 3600;

// A JSON number as a whole number, its fraction dropped; values beyond the integer range are clamped.
qint64 clampedWholeNumber(const ordered_json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      // Only unsigned values can exceed qint64, so they are capped before the cast; signed ones
      // already fit.
      return static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(),
                                                         std::numeric_limits<qint64>::max()));
    }
    return value.get<qint64>();
  }
  const double number = std::trunc(value.get<double>());
  // The largest qint64, about 9.22e18, has no exact double, and casting a double outside the range
  // is undefined. Clamping to a slightly smaller round number keeps the cast defined.
  constexpr double kLimit = 9.0e18;  // inside qint64 with room to spare
  return static_cast<qint64>(std::clamp(number, -kLimit, kLimit));
}

// The string member, or "" when it is missing or not a string.
QString textMember(const ordered_json& object, const char* key) {
  const ordered_json* value = json_reading::member(object, key);
  return value != nullptr && value->is_string() ? QString::fromStdString(value->get_ref<const std::string&>())
                                                : QString();
}

// Returns a reference to one of its arguments, so both must outlive the use of the result.
const QString& firstNonEmpty(const QString& first, const QString& second) {
  return first.isEmpty() ? second : first;
}

}  // namespace

ChatGptSession::ChatGptSession(QString accessToken, QString refreshToken, qint64 expiresAtMs, QString accountId,
                               QString email, QString planType)
    : accessToken_(std::move(accessToken)),
      refreshToken_(std::move(refreshToken)),
      expiresAtMs_(expiresAtMs),
      accountId_(std::move(accountId)),
      email_(std::move(email)),
      planType_(std::move(planType)) {}

ordered_json ChatGptSession::toJson() const {
  ordered_json object = ordered_json::object();
  object["accessToken"] = accessToken_.toStdString();
  object["refreshToken"] = refreshToken_.toStdString();
  object["expiresAtMs"] = expiresAtMs_;
  object["accountId"] = accountId_.toStdString();
  object["email"] = email_.toStdString();
  object["planType"] = planType_.toStdString();
  return object;
}

ChatGptSession ChatGptSession::fromJson(const ordered_json& object) {
  if (!object.is_object()) throw JsonFormatError("a ChatGPT session is not a JSON object");
  // Stays 0 for a session without an expiry, which needsRefresh then reports as expired under any
  // present-day clock.
  qint64 expiresAtMs = 0;
  if (const ordered_json* expiry = json_reading::member(object, "expiresAtMs"); expiry != nullptr && !expiry->is_null()) {
    // The text names the JSON type alone, so no stored value gets into the error.
    if (!expiry->is_number()) throw JsonFormatError("\"expiresAtMs\" is " + std::string(expiry->type_name()) + ", expected a number");
    expiresAtMs = clampedWholeNumber(*expiry);
  }
  return ChatGptSession(json_reading::optionalString(object, "accessToken"),
                        json_reading::optionalString(object, "refreshToken"), expiresAtMs,
                        json_reading::optionalString(object, "accountId"), json_reading::optionalString(object, "email"),
                        json_reading::optionalString(object, "planType"));
}

ChatGptSession ChatGptSession::fromTokenResponse(const ordered_json& reply, const Clock& clock,
                                                 const ChatGptOAuthSettings& settings) {
  const QString accessToken = textMember(reply, "access_token");
  const QString refreshToken = textMember(reply, "refresh_token");
  // Also kept when "expires_in" is there but not a number, such as the string "3600".
  qint64 lifetimeSeconds = kDefaultLifetimeSeconds;
  if (const ordered_json* expiresIn = json_reading::member(reply, "expires_in"); expiresIn != nullptr && expiresIn->is_number()) {
    // Bounded so that the expiry below cannot overflow, whatever the server sends.
    lifetimeSeconds = std::clamp<qint64>(clampedWholeNumber(*expiresIn), -1'000'000'000'000, 1'000'000'000'000);
  }
  const ChatGptIdentity fromAccess = decodeChatGptIdentity(accessToken, settings);
  ChatGptIdentity fromId;
  // The id token is optional: without it `fromId` stays empty and the access token's claims have
  // to suffice.
  if (const ordered_json* idToken = json_reading::member(reply, "id_token"); idToken != nullptr && idToken->is_string()) {
    fromId = decodeChatGptIdentity(QString::fromStdString(idToken->get_ref<const std::string&>()), settings);
  }
  if (accessToken.isEmpty() || refreshToken.isEmpty()) {
    throw ChatGptAuthException(l10n::tr().chatgptTokenMissingFields());
  }
  // The access token and the account id are sent as header values.
  if (!isHeaderSafe(accessToken) || !isHeaderSafe(refreshToken)) {
    throw ChatGptAuthException(l10n::tr().chatgptTokenInvalid());
  }
  // The reference points into `fromAccess` or `fromId`, which both live until the session has
  // copied the text.
  const QString& accountId = firstNonEmpty(fromAccess.accountId, fromId.accountId);
  if (accountId.isEmpty() || !isHeaderSafe(accountId)) {
    throw ChatGptAuthException(l10n::tr().chatgptAccountNotFound());
  }
  // E-mail and plan may stay empty here; only the tokens and the account id are required.
  return ChatGptSession(accessToken, refreshToken, clock.epochMs() + lifetimeSeconds * 1000, accountId,
                        firstNonEmpty(fromAccess.email, fromId.email),
                        firstNonEmpty(fromAccess.planType, fromId.planType));
}

// Repeats the demands of fromTokenResponse for sessions that did not pass through it, such as
// those from fromJson or the default constructor.
bool ChatGptSession::isUsable() const {
  return !accessToken_.isEmpty() && !refreshToken_.isEmpty() && !accountId_.isEmpty() &&
         isHeaderSafe(accessToken_) && isHeaderSafe(refreshToken_) && isHeaderSafe(accountId_);
}

// The bound is inclusive: with the clock at 1,000,000 ms, an expiry of 1,060,000 already needs a
// refresh and 1,060,001 does not.
bool ChatGptSession::needsRefresh(const Clock& clock) const { return expiresAtMs_ <= clock.epochMs() + kRefreshMarginMs; }

QString ChatGptSession::accountLabel() const {
  QString plan = planType_;
  // Indexing the first character needs a plan that is not empty. "plus" becomes "Plus" in this
  // copy, while planType_ keeps the vendor's spelling.
  if (!plan.isEmpty()) plan[0] = plan[0].toUpper();
  if (!email_.isEmpty() && !plan.isEmpty()) return email_ + QStringLiteral("（") + plan + QStringLiteral("）");
  if (!email_.isEmpty()) return email_;
  if (!plan.isEmpty()) return plan;
  return accountId_;
}
