#pragma once

#include "core/language/app_language.h"
#include "core/language/locale_prefs.h"

#include <QString>

// The texts of the Me tab's three language rows: each row's value (the language in effect, so an unset
// preference shows the language it follows) and the two "follow" labels of the language picker.
struct LearnerLanguageTexts {
  QString appValue;
  QString sttValue;
  QString aiValue;
  // The app-language picker's follow row: followDevice with the platform language's native name.
  QString deviceFollow;
  // The transcription and AI-output pickers' follow row: followAppLanguage with the app language's name.
  QString appFollow;

  bool operator==(const LearnerLanguageTexts&) const = default;
};

// `platform`: the language the platform's locale resolves to. Texts in the current interface language.
LearnerLanguageTexts learnerLanguageTexts(const LocalePrefs& prefs, const AppLanguage& platform);
