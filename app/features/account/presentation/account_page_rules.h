#pragma once

#include "services/ai/chatgpt_session.h"

#include <QString>

#include <optional>

// The rules of the account page, apart from its view.
namespace account_page {

// The consent tile's subtitle: the language-model line and the cloud-transcription line, each saying
// "agreed" or "not agreed", one under the other.
QString consentSubtitle(bool llmConsent, bool cloudConsent);

// Whether the consent tile offers to withdraw (its trailing text and its action): only when at least
// one of the two consents is given.
bool consentWithdrawable(bool llmConsent, bool cloudConsent);

// The ChatGPT tile's subtitle and trailing text: the session's account label and "Sign out" with a
// stored session, else "Not signed in" and "Sign in".
QString chatGptSubtitle(const std::optional<ChatGptSession>& session);
QString chatGptTrailing(const std::optional<ChatGptSession>& session);

}  // namespace account_page
