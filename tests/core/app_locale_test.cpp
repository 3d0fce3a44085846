/*
 * Checks how a locale text is split into language, script and region, for tags and for POSIX
 * names. One parameterised test picks the parser by the row's flag and compares all three parts,
 * so a part absent from the input must come out empty and not be guessed.
 */
#include "core/app_locale.h"

#include <gtest/gtest.h>

struct LocaleCase {
  const char* input;
  bool platformName;  // parse as a POSIX locale name instead of a tag
  const char* language;
  const char* script;
  const char* region;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class AppLocaleParsing : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(AppLocaleParsing, KeepsOnlyWhatWasGiven) {
  const auto& c = GetParam();
  const QString input = QString::fromUtf8(c.input);
  const AppLocale locale = c.platformName ? AppLocale::fromPlatformName(input) : AppLocale::fromTag(input);
  EXPECT_EQ(locale.languageCode(), QString::fromUtf8(c.language));
  EXPECT_EQ(locale.scriptCode(), QString::fromUtf8(c.script));
  EXPECT_EQ(locale.regionCode(), QString::fromUtf8(c.region));
}

// A codeset and a modifier are dropped: "sr_RS.UTF-8@latin" gives "sr" and "RS" but no script. "C"
// and "POSIX" name no language, so every part is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppLocaleParsing,
    ::testing::Values(LocaleCase{"zh-Hant-TW", false, "zh", "Hant", "TW"},
                      LocaleCase{"zh_TW", false, "zh", "", "TW"},  // no invented script
                      LocaleCase{"pt-BR", false, "pt", "", "BR"},
                      LocaleCase{"es-419", false, "es", "", "419"},
                      LocaleCase{"en", false, "en", "", ""},
                      LocaleCase{"", false, "", "", ""},
                      LocaleCase{"12-34", false, "", "", ""},
                      LocaleCase{"zh_TW.UTF-8", true, "zh", "", "TW"},
                      LocaleCase{"sr_RS.UTF-8@latin", true, "sr", "", "RS"},
                      LocaleCase{"zh_Hans_TW", true, "zh", "Hans", "TW"},
                      LocaleCase{"C.UTF-8", true, "", "", ""},
                      LocaleCase{"POSIX", true, "", "", ""}));
