/*
 * Keeps the process-wide interface and AI-output locales in step with the language preferences.
 * Both subscriptions and the constructor lead to build(), which reads the preferences afresh. The
 * getters compute from the locale in effect and store nothing, so QML only has to read them again
 * on rebuilt().
 */
#include "composition/startup/penwick_app.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"
#include "l10n/l10n.h"

namespace {

std::optional<AppLocale> localeOfTag(const std::optional<QString>& tag) {
  if (const auto language = AppLanguages::byTag(tag)) return language->locale;
  // build() hands this on to the setters as no choice, instead of skipping them.
  return std::nullopt;
}

}  // namespace

PenwickApp::PenwickApp(rx::ProviderContainer& container, QObject* parent)
    : QObject(parent), container_(container) {
  appTagSubscription_ = container_.listen(
      localePrefsProvider.select([](const LocalePrefs& prefs) { return prefs.appTag(); }),
      [this](const std::optional<QString>&) { build(); });
  aiTagSubscription_ = container_.listen(
      localePrefsProvider.select([](const LocalePrefs& prefs) { return prefs.aiTag(); }),
      [this](const std::optional<QString>&) { build(); });
  build();
}

void PenwickApp::build() {
  const LocalePrefs prefs = container_.read(localePrefsProvider);
  setCurrentAppLocale(localeOfTag(prefs.appTag()));
  setCurrentAiOutputLocale(localeOfTag(prefs.aiTag()));
  // Runs after the interface locale is set, since it resolves the one in effect; the notifications
  // come last, so that texts re-read in response are already in the new language.
  qtTranslations_.use(AppLanguages::resolve(effectiveAppLocale()));
  ++buildCount_;
  l10n::notifyInterfaceLanguageChanged();
  emit rebuilt();
}

QString PenwickApp::localeTag() const {
  // Whatever locale is in effect is replaced by its table language's locale.
  return AppLanguages::resolve(effectiveAppLocale()).locale.toTag();
}

bool PenwickApp::rightToLeft() const {
  return AppLanguages::resolve(effectiveAppLocale()).locale.languageCode() == QLatin1String("ar");
}
