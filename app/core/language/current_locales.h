#pragma once

#include "core/app_locale.h"

#include <optional>

// Two process-wide locales, written only by the root view each time it builds: the locale of the chosen
// interface language and of the chosen AI-output language, each unset when no language was chosen.
std::optional<AppLocale> currentAppLocale();
void setCurrentAppLocale(std::optional<AppLocale> locale);
std::optional<AppLocale> currentAiOutputLocale();
void setCurrentAiOutputLocale(std::optional<AppLocale> locale);

// The interface locale in effect: currentAppLocale when set, else the locale of the table language that
// the platform's locale resolves to.
AppLocale effectiveAppLocale();
