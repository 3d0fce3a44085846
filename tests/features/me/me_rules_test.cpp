// The Me tab's rules: the language rows' values and follow labels, the language picker's rows and
// answers, and the ability card's readiness rows and buttons.

#include "core/language/app_languages.h"
#include "features/me/presentation/learner_rules.h"
#include "features/me/widgets/ability_card_rules.h"
#include "features/me/widgets/language_picker_sheet.h"
#include "l10n/l10n.h"

#include "support/app_locale_guard.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks four pure rule functions against tables of cases, with no window or database. Stored
// language preferences go in and the row texts come out. A stored tag becomes the picker's rows,
// and the picker's answer becomes a preference again. Courses with a readiness map become the
// ability card's rows, and two flags become its button states. Expected language names are looked
// up by tag in the same table the rules use; `nameOf` dereferences the lookup unchecked, so it may
// be given only tags the table holds.
QString nameOf(const char* tag) { return AppLanguages::byTag(QString::fromLatin1(tag))->nativeName; }

TEST(LearnerRules, LanguageRowsShowTheLanguageInEffectAndTheFollowLabelsNameWhatIsFollowed) {
  // The app's locale and the platform's differ on purpose: a value wrongly taken from the English
  // interface would not match the German expected below. Both guards must stand before the
  // platform locale is read.
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  test_support::PlatformLocaleGuard german("de_DE.UTF-8");
  const AppLanguage platform = AppLanguages::resolve(AppLocale::platform());
  ASSERT_EQ(platform.tag, QStringLiteral("de"));
  struct Case {
    const char* name;
    LocalePrefs prefs;
    const char* app;
    const char* stt;
    const char* ai;
  };
  // The last case separates the two fallbacks: with only transcription set to "es", the AI
  // language still gives "de", so it follows the app language and not the transcription one.
  const Case cases[] = {
      {"nothing stored: the platform language, followed by the other two", {}, "de", "de", "de"},
      {"an app language only: the other two follow it", {QStringLiteral("ja"), std::nullopt, std::nullopt}, "ja", "ja", "ja"},
      {"each its own", {QStringLiteral("ar"), QStringLiteral("zh-Hant"), QStringLiteral("ko")}, "ar", "zh-Hant", "ko"},
      {"transcription set, app unset", {std::nullopt, QStringLiteral("es"), std::nullopt}, "de", "es", "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LearnerLanguageTexts texts = learnerLanguageTexts(c.prefs, platform);
    EXPECT_EQ(texts.appValue, nameOf(c.app));
    EXPECT_EQ(texts.sttValue, nameOf(c.stt));
    EXPECT_EQ(texts.aiValue, nameOf(c.ai));
    // The device row names the platform's language; the other pickers name the app language in effect.
    EXPECT_EQ(texts.deviceFollow, l10n::tr().followDevice(QStringLiteral("Deutsch")));
    EXPECT_EQ(texts.appFollow, l10n::tr().followAppLanguage(nameOf(c.app)));
  }
}

TEST(LanguagePickerRules, TheCheckMarkFollowsTheStoredTagExactly) {
  const QString follow = QStringLiteral("Device default (English)");
  struct Case {
    const char* name;
    std::optional<QString> current;
    QString checked;  // the tag of the one checked row ("" the follow row); "-" for none
  };
  // The first and last cases differ only in whether the optional holds a value: `std::nullopt`
  // marks the follow row, while a held empty string marks nothing, although the follow row's own
  // tag is empty too.
  const Case cases[] = {
      {"no stored tag: only the follow row", std::nullopt, QString()},
      {"a tag of the table", QStringLiteral("zh-Hant"), QStringLiteral("zh-Hant")},
      {"a tag of no table entry: no row at all", QStringLiteral("sv"), QStringLiteral("-")},
      {"another case of a tag is no match", QStringLiteral("zh-hant"), QStringLiteral("-")},
      {"an empty stored text is a tag, not the follow row", QString(), QStringLiteral("-")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<LanguagePickerRow> rows = languagePickerRows(c.current, follow);
    // The follow row and the 11 languages. This stops the test on a mismatch, before `first()`
    // could be called on an empty list.
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows.first(), (LanguagePickerRow{QString(), follow, !c.current.has_value()}));
    QStringList checked;
    for (const LanguagePickerRow& row : rows) {
      if (row.checked) checked << row.tag;
    }
    // A list holding one empty string (the follow row is checked) is not equal to an empty list
    // (no row is), so the two outcomes stay apart. A second checked row would fail as well.
    EXPECT_EQ(checked, c.checked == QLatin1String("-") ? QStringList() : QStringList{c.checked});
  }
  // The languages in table order, by their native names.
  QStringList tags;
  // `mid(1)` leaves out the follow row, whose label is the follow text and not a language's native
  // name.
  for (const LanguagePickerRow& row : languagePickerRows(std::nullopt, follow).mid(1)) {
    tags << row.tag;
    EXPECT_EQ(row.label, AppLanguages::byTag(row.tag)->nativeName);
  }
  EXPECT_EQ(tags, (QStringList{"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ja", "ko", "zh-Hans", "zh-Hant"}));
}

TEST(LanguagePickerRules, TheAnswerAsAPreference) {
  using Picked = std::optional<std::optional<QString>>;
  struct Case {
    const char* name;
    QVariant answer;
    // Two levels: an empty outer optional means no choice was made, while a filled outer one
    // around an empty inner one means the stored preference is to be removed.
    Picked expected;
  };
  const Case cases[] = {
      {"the follow row removes the preference", QVariant(QString()), Picked(std::optional<QString>())},
      {"a language of the table", QVariant(QStringLiteral("ar")), Picked(QStringLiteral("ar"))},
      {"an unknown tag is no choice", QVariant(QStringLiteral("sv")), std::nullopt},
      {"no text is no choice", QVariant(3), std::nullopt},
      {"nothing is no choice", QVariant(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pickedLanguageTag(c.answer), c.expected);
  }
}

TEST(AbilityCardRules, ReadinessRowsInTheListsOrder) {
  // The ids run 7, then 3, so rows built in the key order of the `QMap` would come out the wrong
  // way round.
  const std::vector<Course> courses{
      Course(7, 1, QStringLiteral("Organic Chemistry"), QString(), QString(), QString(), QDateTime()),
      Course(3, 1, QStringLiteral("<b>Statistics</b>"), QString(), QString(), QString(), QDateTime())};
  // The entry for 99 belongs to no course in the list and must not add a row.
  const QMap<qint64, int> readiness{{3, 63}, {99, 40}};
  const std::vector<ReadinessRow> rows = readinessRows(courses, readiness);
  ASSERT_EQ(rows.size(), 2);
  // A course the map has no entry for: 0 % and an empty bar.
  EXPECT_EQ(rows.at(0), (ReadinessRow{7, QStringLiteral("Organic Chemistry"), 0, 0.0}));
  EXPECT_EQ(rows.at(1).courseId, 3);
  // Markup in a course name comes through unchanged in the row.
  EXPECT_EQ(rows.at(1).name, QStringLiteral("<b>Statistics</b>"));
  EXPECT_EQ(rows.at(1).percent, 63);
  // The fill is the percentage as a fraction: 63 gives 0.63, compared with a tolerance for
  // floating-point rounding.
  EXPECT_DOUBLE_EQ(rows.at(1).fill, 0.63);
  EXPECT_TRUE(readinessRows({}, readiness).empty());
}

TEST(AbilityCardRules, ButtonsNeedCoursesAndExplainIsOffWhileItRuns) {
  struct Case {
    bool hasCourses;
    bool explaining;
    AbilityButtons expected;
  };
  // All four combinations: reset depends on the courses alone, so it stays on while an explanation
  // runs.
  const Case cases[] = {
      {false, false, {.explain = false, .reset = false}},
      {false, true, {.explain = false, .reset = false}},
      {true, false, {.explain = true, .reset = true}},
      {true, true, {.explain = false, .reset = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hasCourses << c.explaining);
    EXPECT_EQ(abilityButtons(c.hasCourses, c.explaining), c.expected);
  }
}

}  // namespace
