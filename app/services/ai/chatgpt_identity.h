#pragma once

#include "services/ai/chatgpt_oauth_settings.h"

#include <QString>

// Who a ChatGPT token belongs to, read from its claims; every text is "" when the token does not say.
struct ChatGptIdentity {
  QString accountId;
  QString email;
  QString planType;

  friend bool operator==(const ChatGptIdentity&, const ChatGptIdentity&) = default;
};

// The identity in a JWT's payload: the account id and the plan type from the auth claim's
// "chatgpt_account_id" and "chatgpt_plan_type", the e-mail from the profile claim's "email" or else the
// payload's own "email" (each in its text form). The token's signature is not checked: the token comes
// straight from the sign-in server and only labels the session. Anything but three dot-separated parts
// whose middle one is base64url-encoded JSON of an object gives the empty identity; a claim that is not an
// object counts as empty. Never fails.
ChatGptIdentity decodeChatGptIdentity(const QString& jwt,
                                      const ChatGptOAuthSettings& settings = ChatGptOAuthSettings::defaults());
