#pragma once

#include "core/app_locale.h"

#include <QString>

// One of the eleven languages of the application. The same row serves the interface language, the
// speech language and the language of AI output.
struct AppLanguage {
  QString tag;           // stored in the preferences, e.g. "zh-Hant"
  AppLocale locale;      // the interface locale: a language, and the script "Hant" for Traditional Chinese
  QString nativeName;    // shown in pickers
  QString englishName;
  QString sttCode;       // the speech-language code stored in recordings and given to speech engines
  QString speechLocale;  // the operating system's speech locale, e.g. "zh_TW"

  friend bool operator==(const AppLanguage&, const AppLanguage&) = default;
};
