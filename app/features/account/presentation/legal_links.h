#pragma once

#include <QLatin1String>
#include <QString>

class PreferenceStore;

// The addresses of the privacy policy and of the terms of use: settings ("privacy_policy_url",
// "terms_of_use_url"), with these defaults when nothing (or a blank text) is stored.
namespace legal_links {

inline constexpr QLatin1String kDefaultPrivacyPolicyUrl{"https://tallowin.app/privacy"};
inline constexpr QLatin1String kDefaultTermsOfUseUrl{"https://tallowin.app/terms"};

// The stored address, trimmed, else the default (also when the store cannot be read). The address is
// not checked here: the browser launcher opens http and https addresses only.
QString privacyPolicyUrl(const PreferenceStore& preferences);
QString termsOfUseUrl(const PreferenceStore& preferences);

}  // namespace legal_links
