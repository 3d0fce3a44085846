#pragma once

#include "core/app_locale.h"
#include "l10n/app_localizations.h"

#include <QFuture>

// Loads the message tables by locale, the way the interface asks for them: which locales are supported,
// the table of a locale (available at once), and whether a new delegate must reload (never: the tables
// are constants). Its one instance is `AppLocalizations::delegate`.
class AppLocalizationsDelegate {
 public:
  // True when the language code is one of ar, de, en, es, fr, hi, ja, ko, pt, zh; script and region are
  // not looked at.
  bool isSupported(const AppLocale& locale) const;

  // A future that is already finished when returned, holding `lookupAppLocalizations(locale)`.
  QFuture<const AppLocalizations*> load(const AppLocale& locale) const;

  bool shouldReload(const AppLocalizationsDelegate& old) const;
};

// The message table of a locale: Traditional Chinese for "zh" with the script "Hant", otherwise the
// table of the language code alone (the region never counts: "zh-TW" without a script is Simplified,
// "pt-PT" is Brazilian Portuguese, "en-GB" is English). The tables are stateless constants that live as
// long as the process, so the reference stays valid and may be read from any thread.
// Throws UnsupportedLocaleError for any other language.
const AppLocalizations& lookupAppLocalizations(const AppLocale& locale);
