#pragma once

#include <QtGlobal>

namespace l10n {

// The CLDR plural categories. A counted message holds one form per category its language uses for
// whole numbers; "other" is the form every language has.
enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The category that the CLDR cardinal rules of `language` (an ICU locale name such as "ar", "fr" or
// "zh_Hant") give the whole number `count`, read from ICU's plural rules. Other when ICU has no rules
// for the language.
PluralCategory pluralCategory(const char* language, qint64 count);

}  // namespace l10n
