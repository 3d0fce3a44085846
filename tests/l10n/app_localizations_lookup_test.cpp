// Which table a locale gets, what an unsupported locale raises, and how composite texts insert their
// arguments in every language.

#include "core/app_locale.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/app_localizations_languages.h"
#include "l10n/bidi_isolate.h"
#include "l10n/unsupported_locale_error.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

// Checks the localization tables from the choice of table to the finished text. A language tag is
// turned into an AppLocale, which goes to lookupAppLocalizations or to the delegate, and the two
// have to agree on what is supported. The parameterized test compares the class of the table that
// comes back, while later tests compare its texts, mainly those that insert arguments. The last
// tests call the l10n helpers that strip or add directional characters directly, then look at
// their effect in an Arabic text.
struct LookupCase {
  const char* tag;
  std::optional<std::type_index> table;  // none: unsupported
};

// GoogleTest finds this operator through the parameter's namespace and prints the tag for a
// failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.tag; }

// Wraps the type in an optional so that a row of the table can hold either a class or std::nullopt
// in the same field.
template <typename T>
std::optional<std::type_index> is() {
  return std::type_index(typeid(T));
}

AppLocale locale(const char* tag) { return AppLocale::fromTag(QString::fromUtf8(tag)); }

class AppLocalizationsLookup : public ::testing::TestWithParam<LookupCase> {};

}  // namespace

// A supported row returns early, so the code after the if block runs only for rows without a
// table.
TEST_P(AppLocalizationsLookup, PicksTheLanguageClass) {
  const LookupCase& c = GetParam();
  const AppLocale requested = locale(c.tag);
  if (c.table.has_value()) {
    EXPECT_TRUE(AppLocalizations::delegate.isSupported(requested));
    const AppLocalizations& table = lookupAppLocalizations(requested);
    // For a reference to a polymorphic class typeid gives the class of the object itself, and the
    // comparison is exact: a table of a derived class would not pass for its base.
    EXPECT_EQ(std::type_index(typeid(table)), *c.table);
    return;
  }
  EXPECT_FALSE(AppLocalizations::delegate.isSupported(requested));
  try {
    lookupAppLocalizations(requested);
    // Reached only if the lookup returns. An exception of another type is not caught here, and
    // GoogleTest reports it as a failure of its own.
    ADD_FAILURE() << "an unsupported locale must not give a table";
  } catch (const UnsupportedLocaleError& error) {
    const QString message = QString::fromStdString(error.what());
    // The expected tag comes from requested.toTag() and not from the row, so the check follows the
    // form in which AppLocale writes a tag.
    EXPECT_TRUE(message.contains(QStringLiteral("unsupported locale \"%1\"").arg(requested.toTag()))) << error.what();
    EXPECT_TRUE(message.contains(QStringLiteral("localizations generation tool"))) << error.what();
    EXPECT_TRUE(message.contains(QStringLiteral("reproducible sample"))) << error.what();
  }
}

// Every row runs as a separate test. Among them are a numeric region (es-419), a three-letter
// language (fil) and the empty tag, which must be refused like the others rather than fall back to
// a default language.
INSTANTIATE_TEST_SUITE_P(
    Locales, AppLocalizationsLookup,
    ::testing::Values(
        // The region never counts.
        LookupCase{"en", is<AppLocalizationsEn>()}, LookupCase{"en-US", is<AppLocalizationsEn>()},
        LookupCase{"en-GB", is<AppLocalizationsEn>()}, LookupCase{"pt", is<AppLocalizationsPt>()},
        LookupCase{"pt-BR", is<AppLocalizationsPt>()}, LookupCase{"pt-PT", is<AppLocalizationsPt>()},
        // Traditional Chinese only with the script Hant; a Taiwanese or Hong Kong region alone is not enough.
        LookupCase{"zh-Hant", is<AppLocalizationsZhHant>()}, LookupCase{"zh-Hant-TW", is<AppLocalizationsZhHant>()},
        LookupCase{"zh-Hant-HK", is<AppLocalizationsZhHant>()}, LookupCase{"zh", is<AppLocalizationsZh>()},
        LookupCase{"zh-CN", is<AppLocalizationsZh>()}, LookupCase{"zh-TW", is<AppLocalizationsZh>()},
        LookupCase{"zh-HK", is<AppLocalizationsZh>()}, LookupCase{"zh-Hans-TW", is<AppLocalizationsZh>()},
        LookupCase{"ar", is<AppLocalizationsAr>()}, LookupCase{"de-AT", is<AppLocalizationsDe>()},
        LookupCase{"es-419", is<AppLocalizationsEs>()}, LookupCase{"fr-CA", is<AppLocalizationsFr>()},
        LookupCase{"hi", is<AppLocalizationsHi>()}, LookupCase{"ja", is<AppLocalizationsJa>()},
        LookupCase{"ko", is<AppLocalizationsKo>()},
        // Unsupported.
        LookupCase{"fil", std::nullopt}, LookupCase{"fil-PH", std::nullopt}, LookupCase{"it", std::nullopt},
        LookupCase{"he-IL", std::nullopt}, LookupCase{"", std::nullopt}));

TEST(AppLocalizationsDelegate, LoadGivesAFinishedFutureOfTheLookedUpTable) {
  const auto first = AppLocalizations::delegate.load(locale("zh-Hant-TW"));
  ASSERT_TRUE(first.isFinished());
  // Compares addresses, not texts: zh-Hant-TW through the delegate and zh-Hant through the lookup
  // must lead to the same table object. The finished state is asserted beforehand, so the result
  // is read without waiting.
  EXPECT_EQ(first.result(), &lookupAppLocalizations(locale("zh-Hant")));
  const auto second = AppLocalizations::delegate.load(locale("zh-Hant-TW"));
  ASSERT_TRUE(second.isFinished());
  EXPECT_EQ(second.result()->deleteLabel(), first.result()->deleteLabel());
}

TEST(AppLocalizationsDelegate, ChineseIsSupportedWithAnyScriptOrRegion) {
  // zh-Latn-SG has a script that is neither Hans nor Hant and still counts as supported. Only
  // support is checked here, not which table these tags get.
  for (const char* tag : {"zh", "zh-Hans", "zh-Hant", "zh-Latn-SG", "zh-MO"}) {
    EXPECT_TRUE(AppLocalizations::delegate.isSupported(locale(tag))) << tag;
  }
}

TEST(AppLocalizationsTraditional, OverridesOnlyWhatDiffersFromSimplified) {
  const AppLocalizations& simplified = lookupAppLocalizations(locale("zh"));
  const AppLocalizations& traditional = lookupAppLocalizations(locale("zh-Hant"));
  // Written alike in both scripts: the Traditional table answers with the Simplified text.
  EXPECT_EQ(simplified.cancel(), QStringLiteral("取消"));
  // The two tables must agree here, whereas the delete label below differs in its first character,
  // so a lookup that gave the same table for both tags would fail there.
  EXPECT_EQ(traditional.cancel(), QStringLiteral("取消"));
  EXPECT_EQ(traditional.done(), QStringLiteral("已完成"));
  // Written differently: each has its own.
  EXPECT_EQ(simplified.deleteLabel(), QStringLiteral("删除"));
  EXPECT_EQ(traditional.deleteLabel(), QStringLiteral("刪除"));
  EXPECT_EQ(simplified.exportFailed(QStringLiteral("x")), QStringLiteral("导出失败：x"));
  // For a text with an argument the whole sentence differs between the scripts, while the argument
  // x comes through unchanged.
  EXPECT_EQ(traditional.exportFailed(QStringLiteral("x")), QStringLiteral("匯出失敗：x"));
}

TEST(AppLocalizationsComposite, InsertsTheWholeArgumentUntouched) {
  const AppLocalizations& english = lookupAppLocalizations(locale("en"));
  // Spaces at both ends and a line break in the middle make trimming or whitespace collapsing
  // visible in the comparison.
  const QString argument = QStringLiteral("  disk full\n  at /tmp/a b.txt  ");
  EXPECT_EQ(english.exportFailed(argument), QStringLiteral("Export failed: ") + argument);
  // An empty argument leaves the fixed part complete, including the space next to the gap: at the
  // end here, at the start in the merged title.
  EXPECT_EQ(english.signedInAs(QString()), QStringLiteral("Signed in: "));
  EXPECT_EQ(english.mergedTitle(QString()), QStringLiteral(" (merged)"));
  EXPECT_EQ(english.connectionOk(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o")),
            QStringLiteral("Connection OK (OpenAI / gpt-4o)"));
  // An "any value" parameter is inserted in its text form.
  EXPECT_EQ(english.whisperCloudUnreachableDetail(QStringLiteral("host:8080"), QVariant(502)),
            QStringLiteral("Cannot reach cloud Whisper (host:8080): 502. Make sure the large-v3 service is running "
                           "and the URL in Me \u2192 Settings is correct."));
  // Exactly one line break means the text has two lines.
  EXPECT_EQ(english.importedNoTranscript().count(QLatin1Char('\n')), 1);
}

TEST(AppLocalizationsComposite, IntegersArePlainAsciiDigitsInEveryLanguage) {
  for (const char* tag : {"ar", "de", "en", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh-Hant"}) {
    const AppLocalizations& table = lookupAppLocalizations(locale(tag));
    // 1200 is large enough to be grouped by a locale-aware formatter, and a result such as 1,200
    // or 1.200 would fail the search for 1200.
    for (const QString& text : {table.charsLabel(1200), table.materialsLimit(1200), table.resendIn(1200),
                                table.quizScore(1200, 1200, 1200)}) {
      EXPECT_TRUE(text.contains(QStringLiteral("1200"))) << tag << " " << text.toStdString();
      for (QChar c : text) {
        // QChar::isDigit also accepts digits of other scripts, for example the Arabic-Indic ones,
        // so the code unit is tested as well. This catches a native digit anywhere in the text,
        // even when 1200 is present too.
        EXPECT_FALSE(c.isDigit() && c.unicode() > 0x7F) << tag << " " << text.toStdString();
      }
    }
  }
  EXPECT_EQ(lookupAppLocalizations(locale("en")).resendIn(60), QStringLiteral("Resend (60s)"));
  EXPECT_EQ(lookupAppLocalizations(locale("de")).resendIn(60), QStringLiteral("Erneut senden (60 s)"));
  // A count of one takes the singular form in English.
  EXPECT_EQ(lookupAppLocalizations(locale("en")).lectureCount(1), QStringLiteral("1 class"));
}

TEST(AppLocalizationsComposite, TextFromOutsideIsShownWithoutExplicitDirectionalFormatting) {
  // Builds a one-character string from its code, which keeps invisible formatting characters
  // readable in the source.
  const auto u = [](char16_t unit) { return QString(QChar(unit)); };
  struct Case {
    const char* name;
    QString stored;
    QString shown;
  };
  // Two ranges are removed, U+202A to U+202E and U+2066 to U+2069, whether or not the characters
  // are paired. In the override case "gnp.exe" would be drawn reversed, so the name would seem to
  // end in "exe.png"; without the override its real order shows. The right-to-left mark U+200F
  // lies outside both ranges and stays. The last case takes the characters directly before and
  // after each range, which catches a bound that is off by one.
  const Case cases[] = {
      {"plain text stays", QStringLiteral("Cell Biology"), QStringLiteral("Cell Biology")},
      {"empty", QString(), QString()},
      {"an override that disguises a file type",
       QStringLiteral("Bidi") + u(0x202E) + QStringLiteral("gnp.exe") + u(0x202C), QStringLiteral("Bidignp.exe")},
      {"left-to-right override and embeddings",
       u(0x202D) + QStringLiteral("a") + u(0x202A) + QStringLiteral("b") + u(0x202B) + QStringLiteral("c") + u(0x202C),
       QStringLiteral("abc")},
      {"isolates, also unpaired", u(0x2066) + QStringLiteral("x") + u(0x2067) + QStringLiteral("y") + u(0x2068) + u(0x2069) + u(0x2069),
       QStringLiteral("xy")},
      {"an Arabic name keeps its letters and marks", QStringLiteral("تاريخ") + u(0x200F) + QStringLiteral(" 101"),
       QStringLiteral("تاريخ") + u(0x200F) + QStringLiteral(" 101")},
      {"neighbours of the ranges stay", u(0x2029) + u(0x202F) + u(0x2065) + u(0x206A), u(0x2029) + u(0x202F) + u(0x2065) + u(0x206A)},
  };
  for (const Case& c : cases) EXPECT_EQ(l10n::displayText(c.stored), c.shown) << c.name;
}

TEST(AppLocalizationsComposite, RightToLeftTextArgumentsAreIsolatedWhenTheyHoldLetters) {
  // U+2068 opens an isolate whose direction follows its first strong character, and U+2069 closes
  // it, so the argument cannot reorder the sentence around it.
  const QString fsi(QChar(0x2068));
  const QString pdi(QChar(0x2069));
  struct Case {
    QString argument;
    QString shown;
  };
  // One letter of either direction is enough to get the marks, as in "h:1", while "(404)" has only
  // digits and neutral characters and stays as it is.
  const Case cases[] = {
      {QString(), QString()},                                    // nothing: no stray marks
      {QStringLiteral("26.2"), QStringLiteral("26.2")},          // a number in text form stays bare
      {QStringLiteral("(404)"), QStringLiteral("(404)")},        // digits and neutrals only
      {QStringLiteral("h:1"), fsi + QStringLiteral("h:1") + pdi},  // a Latin letter
      {QStringLiteral("خطأ"), fsi + QStringLiteral("خطأ") + pdi},  // an Arabic word is isolated too
  };
  for (const Case& c : cases) EXPECT_EQ(l10n::bidiIsolated(c.argument), c.shown) << c.argument.toStdString();

  // Only the right-to-left table isolates; English leaves its argument as it is.
  EXPECT_EQ(lookupAppLocalizations(locale("ar")).exportFailed(QStringLiteral("disk full")),
            QStringLiteral("فشل التصدير: ") + fsi + QStringLiteral("disk full") + pdi);
  // The same argument in the English table must match exactly, so a stray invisible mark would
  // fail the comparison.
  EXPECT_EQ(lookupAppLocalizations(locale("en")).exportFailed(QStringLiteral("disk full")),
            QStringLiteral("Export failed: disk full"));
}
