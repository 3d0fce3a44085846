/*
 * Decides, from the vendor, the stored settings and the typed texts, what the AI settings page
 * says and does. Nothing is stored, sent or displayed here: the results are strings, status lines
 * and variants for the caller to act on. The connection test draws on the other rules:
 * connectionTestPlan takes the typed or else the stored base URL, has isValidBaseUrl judge it for
 * a compatible server, and asks mayUseStoredKey before it falls back on the stored key.
 */
#include "features/ai_settings/presentation/ai_settings_rules.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "platform/launcher/url_launcher.h"

#include <QUrl>

namespace ai_settings_rules {

// The comparison is exact, so a suggested name in another letter case counts as custom, and so
// does "" when the list lacks it; the two callers below therefore test for an empty model
// themselves.
bool isCustomModel(AiVendor vendor, const QString& model) { return !aiVendorSuggestedModels(vendor).contains(model); }

QString modelHint(AiVendor vendor, const QString& model) {
  // An empty model gives no hint of its own (the compatible server's model is "" until one is set).
  if (isCustomModel(vendor, model) && !model.isEmpty()) return model;
  return aiVendorCustomModelHint(vendor);
}

QString usingCustomModelLine(AiVendor vendor, const QString& model) {
  if (model.isEmpty() || !isCustomModel(vendor, model)) return {};
  return l10n::tr().usingCustomModel(model);
}

QString keyHeading(AiVendor vendor) {
  if (vendor == AiVendor::openaiCompatible) return l10n::tr().apiKeyOptional();
  return l10n::tr().apiKeyFor(aiVendorLabel(vendor));
}

StatusLine keyStatus(const AiSettings& settings) {
  if (settings.hasApiKey()) return {true, l10n::tr().isSet()};
  return {false, l10n::tr().notSet()};
}

StatusLine baseUrlStatus(const AiSettings& settings) {
  if (settings.hasBaseUrl()) return {true, settings.baseUrl()};
  return {false, l10n::tr().notSet()};
}

StatusLine chatgptStatus(const AiSettings& settings) {
  if (settings.chatgptSessionUsable()) return {true, l10n::tr().signedInAs(settings.chatgptAccountLabel())};
  return {false, l10n::tr().notSignedIn()};
}

bool isValidBaseUrl(const QString& text) {
  const QString trimmed = trimText(text);
  // The browser's test: a valid address whose scheme (QUrl keeps it in lower case) is http or https,
  // with a host.
  return !trimmed.isEmpty() && UrlLauncher::isLaunchable(QUrl(trimmed, QUrl::StrictMode));
}

SaveKeyDecision saveKeyDecision(const QString& typedKey, bool hasApiKey) {
  const QString key = trimText(typedKey);
  if (!key.isEmpty()) return SaveKey{key};
  return SaveKeyRefused{hasApiKey ? l10n::tr().enterNewApiKey() : l10n::tr().enterApiKeyFirst()};
}

namespace {

// The base URL a test goes to: the typed one, else the stored one.
QString testBaseUrl(const AiSettings& settings, const QString& typedBaseUrl) {
  const QString typed = trimText(typedBaseUrl);
  return typed.isEmpty() ? settings.baseUrl() : typed;
}

}  // namespace

bool mayUseStoredKey(const AiSettings& settings, const QString& typedBaseUrl) {
  if (settings.vendor() != AiVendor::openaiCompatible) return true;
  const QString typed = trimText(typedBaseUrl);
  // Compares plain text after trimming: surrounding blanks change nothing, but one extra slash at
  // the end makes it another address and withholds the stored key.
  return typed.isEmpty() || typed == trimText(settings.baseUrl());
}

ConnectionTestPlan connectionTestPlan(const AiSettings& settings, const QString& typedKey,
                                      const QString& typedBaseUrl, const std::optional<QString>& storedKey) {
  const QString model = settings.model();
  // The checks go from model to address to sign-in or key, so when several things are missing the
  // snack names the first in that order.
  if (trimText(model).isEmpty()) return TestRefused{l10n::tr().enterModelFirst()};
  const QString baseUrl = testBaseUrl(settings, typedBaseUrl);
  const AiVendor vendor = settings.vendor();
  if (vendor == AiVendor::openaiCompatible && !isValidBaseUrl(baseUrl)) {
    return TestRefused{l10n::tr().enterValidApiUrlFirst()};
  }
  if (vendor == AiVendor::chatgptSubscription) {
    if (!settings.chatgptSessionUsable()) return TestRefused{l10n::tr().signInChatgptFirst()};
    return TestWithStoredSettings{};
  }
  QString key = trimText(typedKey);
  if (key.isEmpty() && storedKey && mayUseStoredKey(settings, typedBaseUrl)) key = *storedKey;
  // A compatible server may be asked without a key, so for that vendor an empty key goes on into
  // TestWith.
  if (vendor != AiVendor::openaiCompatible && key.isEmpty()) return TestRefused{l10n::tr().enterApiKeyFirst()};
  return TestWith{key, model, vendor, trimText(baseUrl)};
}

QString testPrompt() { return QStringLiteral("請只回覆「OK」"); }

}  // namespace ai_settings_rules
