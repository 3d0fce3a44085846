#pragma once

#include "core/clock.h"
#include "services/ai/chatgpt_oauth_settings.h"

#include <QString>

#include <nlohmann/json.hpp>

// The user's ChatGPT sign-in: the OAuth tokens of their plan with the account they belong to. Immutable;
// every text is "" when absent. Stored as the JSON of toJson in the secure store only; the tokens never
// reach a log, an error text or the screen.
class ChatGptSession {
 public:
  ChatGptSession() = default;
  ChatGptSession(QString accessToken, QString refreshToken, qint64 expiresAtMs, QString accountId, QString email,
                 QString planType);

  const QString& accessToken() const { return accessToken_; }    // bearer token for the ChatGPT backend
  const QString& refreshToken() const { return refreshToken_; }  // token for a refresh
  qint64 expiresAtMs() const { return expiresAtMs_; }            // expiry of the access token, epoch ms
  const QString& accountId() const { return accountId_; }        // sent with every backend request
  const QString& email() const { return email_; }
  const QString& planType() const { return planType_; }          // the vendor's name of the plan

  // {"accessToken", "refreshToken", "expiresAtMs", "accountId", "email", "planType"}, in this order.
  nlohmann::ordered_json toJson() const;

  // The session of a stored object: a missing or null text gives "", a missing or null "expiresAtMs"
  // gives 0 and any number there counts with its fraction dropped. A value that is not an object, or a
  // member of another type, is a JsonFormatError.
  static ChatGptSession fromJson(const nlohmann::ordered_json& object);

  // The session of the sign-in server's token reply (a JSON object): "access_token", "refresh_token",
  // "expires_in" (seconds from `clock`'s now, 3600 when missing), the account id, e-mail and plan type
  // from the access token's claims, each falling back to the "id_token"'s. Fails with
  // ChatGptAuthException: `chatgptTokenMissingFields` without an access or a refresh token,
  // `chatgptAccountNotFound` without an account id.
  static ChatGptSession fromTokenResponse(const nlohmann::ordered_json& reply, const Clock& clock,
                                          const ChatGptOAuthSettings& settings = ChatGptOAuthSettings::defaults());

  // Access token, refresh token and account id are all there, none with a control character (they are
  // sent as header values).
  bool isUsable() const;
  // The access token expires within 60 s or has expired.
  bool needsRefresh(const Clock& clock) const;
  bool needsRefresh() const { return needsRefresh(*Clock::system()); }

  // How the settings and account screens name the sign-in: "a@b（Plus）" with e-mail and plan (the plan
  // with its first letter in upper case), else the e-mail, else the plan, else the account id.
  QString accountLabel() const;

  friend bool operator==(const ChatGptSession&, const ChatGptSession&) = default;

 private:
  QString accessToken_;
  QString refreshToken_;
  qint64 expiresAtMs_ = 0;
  QString accountId_;
  QString email_;
  QString planType_;
};
