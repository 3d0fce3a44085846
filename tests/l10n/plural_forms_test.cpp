// Counted messages: the CLDR category of a whole number in each language, the form the real tables show
// for it, and that every counted message of every table holds exactly the forms its language's rules can
// choose (a missing one would show "other" where the language says otherwise).

#include "core/app_locale.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/plural_rules.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <set>
#include <string>

using l10n::PluralCategory;

namespace {

const char* nameOf(PluralCategory category) {
  switch (category) {
    case PluralCategory::Zero: return "zero";
    case PluralCategory::One: return "one";
    case PluralCategory::Two: return "two";
    case PluralCategory::Few: return "few";
    case PluralCategory::Many: return "many";
    case PluralCategory::Other: return "other";
  }
  return "?";
}

const AppLocalizations& table(const char* tag) { return lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag))); }

// The numbers every case below is read at.
const qint64 kNumbers[] = {0, 1, 2, 3, 11, 21, 100, 101};

}  // namespace

TEST(PluralRules, WholeNumbersTakeTheirCldrCategory) {
  // CLDR's cardinal rules, per language, for 0, 1, 2, 3, 11, 21, 100 and 101.
  const struct {
    const char* language;
    const char* categories[8];
  } cases[] = {
      {"en", {"other", "one", "other", "other", "other", "other", "other", "other"}},
      {"ar", {"zero", "one", "two", "few", "many", "many", "other", "other"}},
      {"ru", {"many", "one", "few", "few", "many", "one", "many", "one"}},
      {"fr", {"one", "one", "other", "other", "other", "other", "other", "other"}},
      {"pt", {"one", "one", "other", "other", "other", "other", "other", "other"}},
      {"hi", {"one", "one", "other", "other", "other", "other", "other", "other"}},
      {"de", {"other", "one", "other", "other", "other", "other", "other", "other"}},
      {"es", {"other", "one", "other", "other", "other", "other", "other", "other"}},
      {"zh", {"other", "other", "other", "other", "other", "other", "other", "other"}},
      {"zh_Hant", {"other", "other", "other", "other", "other", "other", "other", "other"}},
      {"ja", {"other", "other", "other", "other", "other", "other", "other", "other"}},
      {"ko", {"other", "other", "other", "other", "other", "other", "other", "other"}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
      EXPECT_STREQ(nameOf(l10n::pluralCategory(c.language, kNumbers[i])), c.categories[i])
          << c.language << " " << kNumbers[i];
    }
  }
  // Further edges: Arabic hundreds and their teens, Russian teens, the French and Spanish millions.
  const struct {
    const char* language;
    qint64 number;
    const char* category;
  } edges[] = {{"ar", 102, "other"}, {"ar", 103, "few"}, {"ar", 110, "few"},      {"ar", 111, "many"},
               {"ar", 199, "many"},  {"ar", 200, "other"}, {"ru", 12, "many"},    {"ru", 22, "few"},
               {"ru", 111, "many"},  {"ru", 1000, "many"}, {"fr", 1000000, "many"}, {"es", 1000000, "many"},
               {"pt", 2000000, "many"}, {"fr", 1000001, "other"}, {"en", 1000000, "other"}};
  for (const auto& e : edges) {
    EXPECT_STREQ(nameOf(l10n::pluralCategory(e.language, e.number)), e.category) << e.language << " " << e.number;
  }
}

TEST(PluralForms, TablesShowTheFormOfTheNumber) {
  const struct {
    const char* tag;
    QString (*text)(const AppLocalizations&, int);
    QStringList shown;  // at 0, 1, 2, 3, 11, 21, 100, 101
  } cases[] = {
      {"en", [](const AppLocalizations& t, int n) { return t.lectureCount(n); },
       {"0 classes", "1 class", "2 classes", "3 classes", "11 classes", "21 classes", "100 classes", "101 classes"}},
      {"en", [](const AppLocalizations& t, int n) { return t.materialsUploadedShort(n); },
       {"Uploaded 0 related materials", "Uploaded 1 related material", "Uploaded 2 related materials",
        "Uploaded 3 related materials", "Uploaded 11 related materials", "Uploaded 21 related materials",
        "Uploaded 100 related materials", "Uploaded 101 related materials"}},
      // Arabic: words for none, one and two; the plural for 3 to 10; the singular, accusative for 11 to 99
      // and genitive from 100 on.
      {"ar", [](const AppLocalizations& t, int n) { return t.questionCount(n); },
       {"لا أسئلة", "سؤال واحد", "سؤالان", "3 أسئلة", "11 سؤالًا", "21 سؤالًا", "100 سؤال", "101 سؤال"}},
      {"ar", [](const AppLocalizations& t, int n) { return t.courseCount(n); },
       {"لا مقررات", "مقرر واحد", "مقرران", "3 مقررات", "11 مقررًا", "21 مقررًا", "100 مقرر", "101 مقرر"}},
      // French: zero takes the singular.
      {"fr", [](const AppLocalizations& t, int n) { return t.lectureCount(n); },
       {"0 séance", "1 séance", "2 séances", "3 séances", "11 séances", "21 séances", "100 séances", "101 séances"}},
      {"zh", [](const AppLocalizations& t, int n) { return t.lectureCount(n); },
       {"0 堂课", "1 堂课", "2 堂课", "3 堂课", "11 堂课", "21 堂课", "100 堂课", "101 堂课"}},
      {"zh-Hant", [](const AppLocalizations& t, int n) { return t.questionCount(n); },
       {"0 題", "1 題", "2 題", "3 題", "11 題", "21 題", "100 題", "101 題"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.shown.size(), qsizetype(std::size(kNumbers)));
    for (size_t i = 0; i < std::size(kNumbers); ++i) {
      EXPECT_EQ(c.text(table(c.tag), int(kNumbers[i])), c.shown[qsizetype(i)]) << c.tag << " " << kNumbers[i];
    }
  }
  // Two counts in one message choose their forms apart; the whole millions of French.
  EXPECT_EQ(table("en").reviewStats(1, 2), QStringLiteral("1 question · answered 2 times"));
  EXPECT_EQ(table("en").reviewStats(2, 1), QStringLiteral("2 questions · answered 1 time"));
  EXPECT_EQ(table("fr").lectureCount(1000000), QStringLiteral("1000000 de séances"));
  EXPECT_EQ(table("de").startQuizInScope(1), QStringLiteral("Quiz starten (1 Frage ausgewählt)"));
}

TEST(PluralForms, EveryCountedMessageHoldsExactlyTheFormsItsLanguageChooses) {
  // The categories ICU's rules give whole numbers in each language, from a range wide enough to meet
  // every one of them (Arabic teens of a hundred, the millions of French, Spanish and Portuguese).
  auto categoriesOf = [](const char* language) {
    std::set<std::string> seen;
    for (qint64 n = 0; n <= 300; ++n) seen.insert(nameOf(l10n::pluralCategory(language, n)));
    for (qint64 n : {1000000, 2000000, 1000001}) seen.insert(nameOf(l10n::pluralCategory(language, n)));
    return seen;
  };
  static const QRegularExpression choice(QStringLiteral(R"(\{(\w+), plural,((?:\s*\w+ \{[^{}]*\})+)\s*\})"));
  static const QRegularExpression form(QStringLiteral(R"((\w+) \{[^{}]*\})"));
  int counted = 0;
  // English first: the source table gives the number of choices every complete table holds.
  for (const char* language : {"en", "ar", "de", "es", "fr", "hi", "ja", "ko", "pt", "zh", "zh_Hant"}) {
    SCOPED_TRACE(language);
    const std::set<std::string> wanted = categoriesOf(language);
    QFile file(test_support::sourceDir() + QStringLiteral("/app/l10n/%1.json").arg(QString::fromLatin1(language)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
    int choices = 0;
    for (const auto& [key, value] : json.items()) {
      if (key.starts_with('@')) continue;
      const QString text = QString::fromStdString(value.get<std::string>());
      for (const QRegularExpressionMatch& match : choice.globalMatch(text)) {
        std::set<std::string> forms;
        for (const QRegularExpressionMatch& f : form.globalMatch(match.captured(2))) forms.insert(f.captured(1).toStdString());
        EXPECT_EQ(forms, wanted) << key << " {" << match.captured(1).toStdString() << "}";
        ++choices;
      }
    }
    if (std::string(language) == "en") counted = choices;
    // zh_Hant holds only what differs from the Simplified table.
    if (std::string(language) != "zh_Hant") {
      EXPECT_EQ(choices, counted);
    }
  }
  // The counted messages of the source table: 18 counts and the two statistics lines with two each.
  EXPECT_EQ(counted, 22);
}
