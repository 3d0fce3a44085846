/*
 * Derives the account page's texts and the withdraw choice from the consent flags and the optional
 * ChatGPT session passed in. Nothing is stored between calls, and the localized strings are looked
 * up anew each time.
 */
#include "features/account/presentation/account_page_rules.h"

#include "l10n/l10n.h"

namespace account_page {

QString consentSubtitle(bool llmConsent, bool cloudConsent) {
  const auto state = [](bool given) { return given ? l10n::tr().consentAgreed() : l10n::tr().consentNotAgreed(); };
  return l10n::tr().consentLlmLine(state(llmConsent)) + QLatin1Char('\n') +
         l10n::tr().consentCloudLine(state(cloudConsent));
}

bool consentWithdrawable(bool llmConsent, bool cloudConsent) { return llmConsent || cloudConsent; }

QString chatGptSubtitle(const std::optional<ChatGptSession>& session) {
  return session ? session->accountLabel() : l10n::tr().notSignedInShort();
}

QString chatGptTrailing(const std::optional<ChatGptSession>& session) {
  return session ? l10n::tr().signOut() : l10n::tr().signIn();
}

}  // namespace account_page
