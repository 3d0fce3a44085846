/*
 * Gathers the native language names and both follow labels from the preferences and a platform
 * language that the caller has already resolved.
 */
#include "features/me/presentation/learner_rules.h"

#include "l10n/l10n.h"

LearnerLanguageTexts learnerLanguageTexts(const LocalePrefs& prefs, const AppLanguage& platform) {
  const AppLocalizations& t = l10n::tr();
  const AppLanguage app = prefs.app();
  return {.appValue = app.nativeName,
          .sttValue = prefs.stt().nativeName,
          .aiValue = prefs.ai().nativeName,
          .deviceFollow = t.followDevice(platform.nativeName),
          .appFollow = t.followAppLanguage(app.nativeName)};
}
