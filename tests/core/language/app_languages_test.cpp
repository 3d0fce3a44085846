/*
 * Checks the table of supported languages and the helpers around it: resolving any locale to a
 * row, looking rows up by tag or speech code, writing timestamps and choosing a speech locale. A
 * row carries several codes for one language, and the row tests tie them together by going from
 * the tag to the row and back through its speech code and its locale. Resolving ends at English
 * when nothing fits, whereas the lookups return no value.
 */
#include "core/language/app_languages.h"
#include "core/language/language_utils.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct ResolveCase {
  const char* input;  // a tag when it contains '-' and no '_' or '.', else a platform locale name
  const char* expectedTag;
};

// The hyphen alone does not decide, because codesets have one too: "zh_TW.UTF-8" and "C.UTF-8" are
// platform names, "zh-Hans-TW" is a tag. A bare "zh" goes to the platform parser.
AppLocale parse(const QString& input) {
  const bool tag = input.contains(u'-') && !input.contains(u'_') && !input.contains(u'.');
  return tag ? AppLocale::fromTag(input) : AppLocale::fromPlatformName(input);
}

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

class AppLanguagesResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(AppLanguagesResolve, PicksTheTableLanguage) {
  const QString input = QString::fromUtf8(GetParam().input);
  EXPECT_EQ(AppLanguages::resolve(parse(input)).tag, QString::fromUtf8(GetParam().expectedTag)) << GetParam().input;
}

// A script that is present shuts out the region even when it is neither Chinese one: "zh-Latn-TW"
// gives "zh-Hans" despite TW. Letter case does not matter here, as "zh-hant-CN" and "ZH_tw" show.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppLanguagesResolve,
    ::testing::Values(
        // Chinese: the script decides; without one, the region.
        ResolveCase{"zh_Hans_TW", "zh-Hans"}, ResolveCase{"zh-Hans-TW", "zh-Hans"}, ResolveCase{"zh_HK", "zh-Hant"},
        ResolveCase{"zh_TW.UTF-8", "zh-Hant"}, ResolveCase{"zh_MO", "zh-Hant"}, ResolveCase{"zh", "zh-Hans"},
        ResolveCase{"zh_CN.UTF-8", "zh-Hans"}, ResolveCase{"zh_SG", "zh-Hans"}, ResolveCase{"zh-Hant", "zh-Hant"},
        ResolveCase{"zh-hant-CN", "zh-Hant"}, ResolveCase{"zh-Latn-TW", "zh-Hans"}, ResolveCase{"ZH_tw", "zh-Hant"},
        // Other languages: the language code alone.
        ResolveCase{"pt_PT.UTF-8", "pt-BR"}, ResolveCase{"pt", "pt-BR"}, ResolveCase{"de_AT", "de"},
        ResolveCase{"ar_EG", "ar"}, ResolveCase{"EN_us", "en"}, ResolveCase{"es_MX", "es"}, ResolveCase{"fr_CA", "fr"},
        ResolveCase{"hi_IN", "hi"}, ResolveCase{"ja_JP.eucJP", "ja"}, ResolveCase{"ko_KR", "ko"},
        // Deprecated codes are read as their current ones, which the table does not hold.
        ResolveCase{"iw_IL", "en"}, ResolveCase{"in_ID", "en"},
        // No row, or no locale at all: English.
        ResolveCase{"sv_SE", "en"}, ResolveCase{"C.UTF-8", "en"}, ResolveCase{"", "en"}));

TEST(AppLanguages, ResolvesNoLocaleToEnglish) { EXPECT_EQ(AppLanguages::resolve(std::nullopt).tag, "en"); }

// The codes of a row can all differ: "zh-Hans" has the speech code "zh-CN", the speech locale
// "zh_CN" and the locale tag "zh".
struct RowCase {
  const char* tag;
  const char* sttCode;
  const char* speechLocale;
  const char* localeTag;
  const char* nativeName;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.tag; }

class AppLanguagesRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(AppLanguagesRows, HasItsCodesAndResolvesItsOwnLocaleToItself) {
  const RowCase& c = GetParam();
  const auto language = AppLanguages::byTag(QString::fromUtf8(c.tag));
  // Ends the test for a missing row, since the lines below dereference it.
  ASSERT_TRUE(language.has_value());
  EXPECT_EQ(language->sttCode, QString::fromUtf8(c.sttCode));
  EXPECT_EQ(language->speechLocale, QString::fromUtf8(c.speechLocale));
  EXPECT_EQ(language->locale.toTag(), QString::fromUtf8(c.localeTag));
  EXPECT_EQ(language->nativeName, QString::fromUtf8(c.nativeName));
  // Compares the whole row, so a speech code shared by two rows would fail for one of them.
  EXPECT_EQ(AppLanguages::bySttCode(language->sttCode), language);
  // The root view maps the locale it is offered through resolve: each supported locale must map back.
  EXPECT_EQ(AppLanguages::resolve(language->locale), *language);
  EXPECT_EQ(LanguageUtils::labelOf(language->sttCode), language->nativeName);
}

INSTANTIATE_TEST_SUITE_P(Table, AppLanguagesRows,
                         ::testing::Values(RowCase{"en", "en", "en_US", "en", "English"},
                                           RowCase{"ar", "ar", "ar_SA", "ar", "العربية"},
                                           RowCase{"de", "de", "de_DE", "de", "Deutsch"},
                                           RowCase{"es", "es", "es_ES", "es", "Español"},
                                           RowCase{"fr", "fr", "fr_FR", "fr", "Français"},
                                           RowCase{"hi", "hi", "hi_IN", "hi", "हिन्दी"},
                                           RowCase{"pt-BR", "pt-BR", "pt_BR", "pt", "Português (Brasil)"},
                                           RowCase{"ja", "ja", "ja_JP", "ja", "日本語"},
                                           RowCase{"ko", "ko", "ko_KR", "ko", "한국어"},
                                           RowCase{"zh-Hans", "zh-CN", "zh_CN", "zh", "简体中文"},
                                           RowCase{"zh-Hant", "zh-TW", "zh_TW", "zh-Hant", "繁體中文"}));

TEST(AppLanguages, KeepsTheTableOrderInEveryList) {
  // Written out by hand, so adding, removing or moving a row of the table means changing this
  // list, the count and the speech codes below.
  const QStringList tags{"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ja", "ko", "zh-Hans", "zh-Hant"};
  QStringList tableTags;
  for (const AppLanguage& language : AppLanguages::all()) tableTags << language.tag;
  EXPECT_EQ(tableTags, tags);
  ASSERT_EQ(AppLanguages::locales().size(), 11);
  EXPECT_EQ(AppLanguages::locales().last(), AppLocale("zh", "Hant"));
  // These are speech codes and not tags, hence "zh-CN" and "zh-TW" at the end.
  EXPECT_EQ(LanguageUtils::transcriptionLangs(),
            QStringList({"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ja", "ko", "zh-CN", "zh-TW"}));
}

// Unlike `resolve`, the lookups respect letter case and have no fallback: "ZH-HANT" finds nothing,
// and neither does an empty, null or absent tag.
TEST(AppLanguages, LooksUpTagsAndSpeechCodesExactly) {
  EXPECT_FALSE(AppLanguages::byTag(QStringLiteral("ZH-HANT")).has_value());
  EXPECT_FALSE(AppLanguages::byTag(QStringLiteral("")).has_value());
  EXPECT_FALSE(AppLanguages::byTag(QString()).has_value());
  EXPECT_FALSE(AppLanguages::byTag(std::optional<QString>()).has_value());
  EXPECT_EQ(AppLanguages::bySttCode(QStringLiteral("zh-TW"))->tag, "zh-Hant");
  EXPECT_FALSE(AppLanguages::bySttCode(QStringLiteral("zh-Hant")).has_value());  // a tag, not a speech code
  EXPECT_FALSE(AppLanguages::bySttCode(QStringLiteral("zh-tw")).has_value());
}

struct TimestampCase {
  qint64 milliseconds;
  const char* text;
};

void PrintTo(const TimestampCase& c, std::ostream* out) { *out << c.milliseconds << " ms"; }

class FormatTimestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(FormatTimestamp, GivesMinutesAndSeconds) {
  EXPECT_EQ(LanguageUtils::formatTimestamp(GetParam().milliseconds), QString::fromUtf8(GetParam().text));
}

// Part seconds are cut off, not rounded: 59,999 ms is "00:59". Minutes are never carried into
// hours: 3,725,000 ms is 3,725 s, or 62 × 60 + 5, so "62:05". Both fields have at least two
// digits, and a negative time reads as zero.
INSTANTIATE_TEST_SUITE_P(Cases, FormatTimestamp,
                         ::testing::Values(TimestampCase{0, "00:00"}, TimestampCase{999, "00:00"},
                                           TimestampCase{59'999, "00:59"}, TimestampCase{60'000, "01:00"},
                                           TimestampCase{600'000, "10:00"}, TimestampCase{3'599'999, "59:59"},
                                           TimestampCase{3'600'000, "60:00"}, TimestampCase{3'725'000, "62:05"},
                                           TimestampCase{360'000'000, "6000:00"}, TimestampCase{-1'500, "00:00"}));

struct SpeechLocaleCase {
  const char* code;
  QStringList available;
  const char* expected;
};

// Prints the list too, because the same code appears in several cases that differ only in what is
// available.
void PrintTo(const SpeechLocaleCase& c, std::ostream* out) {
  *out << c.code << " among [" << c.available.join(", ").toStdString() << "]";
}

class MatchSpeechLocale : public ::testing::TestWithParam<SpeechLocaleCase> {};

TEST_P(MatchSpeechLocale, PrefersTheSameLocaleThenTheSameLanguage) {
  const SpeechLocaleCase& c = GetParam();
  EXPECT_EQ(LanguageUtils::matchSpeechLocale(QString::fromUtf8(c.code), c.available), QString::fromUtf8(c.expected));
}

// The code is first turned into its speech locale, so "en" looks for "en_US" and passes over the
// earlier "EN-gb". Hyphen and underscore count as equal. A match is returned as the list spells
// it; without one the result is the speech locale with an underscore, as in "zh_TW" for an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchSpeechLocale,
    ::testing::Values(SpeechLocaleCase{"zh-TW", {"en-US", "zh-TW"}, "zh-TW"},
                      SpeechLocaleCase{"zh-TW", {"en-US", "zh-CN"}, "zh-CN"},
                      SpeechLocaleCase{"zh-TW", {"en-US"}, "zh_TW"},
                      SpeechLocaleCase{"zh-TW", {}, "zh_TW"},
                      SpeechLocaleCase{"en", {"de_DE", "EN-gb", "en_US"}, "en_US"},  // exact (case-blind) first
                      SpeechLocaleCase{"en", {"de_DE", "EN-gb"}, "EN-gb"},           // then the language, as written
                      SpeechLocaleCase{"pt-BR", {"pt-PT", "pt-BR"}, "pt-BR"},
                      SpeechLocaleCase{"sv-SE", {"sv_FI"}, "sv_FI"},
                      SpeechLocaleCase{"sv-SE", {"en_US"}, "sv_SE"}));

// "sv" has no row, so its label is the code itself and its speech locale is the code with the
// hyphen made an underscore. The last two codes are in the table.
TEST(LanguageUtils, FallsBackToTheCodeOutsideTheTable) {
  EXPECT_EQ(LanguageUtils::labelOf(QStringLiteral("sv")), "sv");
  EXPECT_EQ(LanguageUtils::toSpeechLocale(QStringLiteral("sv-SE")), "sv_SE");
  EXPECT_EQ(LanguageUtils::toSpeechLocale(QStringLiteral("zh-CN")), "zh_CN");
  EXPECT_EQ(LanguageUtils::toSpeechLocale(QStringLiteral("pt-BR")), "pt_BR");
}

}  // namespace
