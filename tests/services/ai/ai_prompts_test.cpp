#include "services/ai/ai_prompts.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "support/env_guard.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QStringList placeholdersOf(const QString& text) {
  QStringList names;
  auto matches = QRegularExpression(QStringLiteral("%(\\w+)%")).globalMatch(text);
  while (matches.hasNext()) names.append(matches.next().captured(1));
  names.sort();
  return names;
}

TEST(AiPrompts, ElevenTablesWithTheSameKeysAndPlaceholders) {
  EXPECT_EQ(AiPrompts::tags(), (QStringList{"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ja", "ko", "zh-Hans", "zh-Hant"}));
  const AiPrompts::Table& english = AiPrompts::forTag(QStringLiteral("en")).table();
  for (const char* key :
       {"listSep", "cueHeader", "cueTag", "cueScore", "cueCandidate", "taskCueHeader", "sttCourse", "sttTerms"}) {
    EXPECT_TRUE(english.contains(QString::fromLatin1(key))) << key;
  }
  for (const QString& tag : AiPrompts::tags()) {
    const AiPrompts prompts = AiPrompts::forTag(tag);
    EXPECT_EQ(prompts.tag(), tag);
    EXPECT_EQ(QSet<QString>(prompts.table().keyBegin(), prompts.table().keyEnd()),
              QSet<QString>(english.keyBegin(), english.keyEnd()))
        << tag.toStdString();
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
      const QString text = prompts.table().value(it.key());
      EXPECT_FALSE(text.trimmed().isEmpty()) << tag.toStdString() << " " << it.key().toStdString();
      EXPECT_EQ(placeholdersOf(text), placeholdersOf(it.value())) << tag.toStdString() << " " << it.key().toStdString();
      EXPECT_FALSE(text.contains(u'\n')) << tag.toStdString() << " " << it.key().toStdString();
    }
  }
}

TEST(AiPrompts, FixedRowsOfTheCueBlocks) {
  const auto call = [](const char* tag, const char* key) {
    return AiPrompts::forTag(QString::fromUtf8(tag)).call(QString::fromUtf8(key));
  };
  for (const char* tag : {"ja", "zh-Hans", "zh-Hant"}) {
    EXPECT_EQ(call(tag, "listSep"), QStringLiteral("、")) << tag;
    EXPECT_TRUE(call(tag, "cueCandidate").endsWith(u'：')) << tag;
  }
  EXPECT_EQ(call("ar", "listSep"), QStringLiteral("، "));
  for (const char* tag : {"en", "de", "es", "fr", "hi", "pt-BR", "ko"}) {
    EXPECT_EQ(call(tag, "listSep"), QStringLiteral(", ")) << tag;
  }
  for (const char* tag : {"en", "ar", "de", "es", "fr", "hi", "pt-BR", "ko"}) {
    EXPECT_TRUE(call(tag, "cueCandidate").endsWith(QStringLiteral(": "))) << tag;
  }
  EXPECT_EQ(call("zh-Hant", "cueCandidate"), QStringLiteral("候選內容："));
  EXPECT_EQ(call("fr", "cueCandidate"), QStringLiteral("contenu candidat : "));
  EXPECT_EQ(call("en", "cueTag"), QStringLiteral("teacher stated"));
  EXPECT_EQ(call("en", "cueCandidate"), QStringLiteral("candidate content: "));
}

TEST(AiPrompts, CallFillsOnlyTheGivenPlaceholders) {
  const AiPrompts en = AiPrompts::forTag(QStringLiteral("en"));
  EXPECT_EQ(en.call(QStringLiteral("cueScore"), {{QStringLiteral("score"), 40}}), QStringLiteral("worth 40 points"));
  // Without values the template comes back as stored.
  EXPECT_TRUE(en.call(QStringLiteral("cueHeader")).contains(QStringLiteral("%count%")));
  // A value holding a placeholder is inserted literally; an unknown name leaves the placeholder.
  EXPECT_EQ(en.call(QStringLiteral("cueScore"), {{QStringLiteral("score"), QStringLiteral("%count%")}}),
            QStringLiteral("worth %count% points"));
  EXPECT_EQ(en.call(QStringLiteral("cueScore"), {{QStringLiteral("count"), 3}}), QStringLiteral("worth %score% points"));
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("zh-Hant")).call(QStringLiteral("cueScore"), {{QStringLiteral("score"), qint64{12}}}),
            QStringLiteral("佔 12 分"));
  // Unknown keys give the empty text; unknown tags the English table.
  EXPECT_EQ(en.call(QStringLiteral("noSuchKey"), {{QStringLiteral("x"), 1}}), QString());
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("it")).tag(), QStringLiteral("en"));
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("it")).call(QStringLiteral("cueTag")), QStringLiteral("teacher stated"));
}

TEST(AiPrompts, SpeechRecognitionLines) {
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("en")).call(QStringLiteral("sttCourse"), {{QStringLiteral("name"), QStringLiteral("Signals")}}),
            QStringLiteral("This course is Signals."));
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("en")).call(QStringLiteral("sttTerms"), {{QStringLiteral("terms"), QStringLiteral("a, b")}}),
            QStringLiteral("Common terms: a, b"));
  EXPECT_EQ(AiPrompts::forTag(QStringLiteral("zh-Hant")).call(QStringLiteral("sttCourse"), {{QStringLiteral("name"), QStringLiteral("訊號與系統")}}),
            QStringLiteral("本課程是訊號與系統。"));
}

// Restores the two current locales after a test that sets them.
class AiPromptsCurrentTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setCurrentAppLocale(appLocale_);
    setCurrentAiOutputLocale(aiOutputLocale_);
  }

 private:
  std::optional<AppLocale> appLocale_ = currentAppLocale();
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

TEST_F(AiPromptsCurrentTest, CurrentFollowsTheAiOutputThenTheInterfaceThenThePlatformLanguage) {
  test_support::PlatformLocaleGuard platform("sv_SE.UTF-8");  // a language outside the eleven
  setCurrentAiOutputLocale(std::nullopt);
  setCurrentAppLocale(std::nullopt);
  EXPECT_EQ(AiPrompts::current().tag(), QStringLiteral("en"));
  {
    test_support::PlatformLocaleGuard japanese("ja_JP.UTF-8");
    EXPECT_EQ(AiPrompts::current().tag(), QStringLiteral("ja"));
  }
  setCurrentAppLocale(AppLocale(QStringLiteral("de")));
  EXPECT_EQ(AiPrompts::current().tag(), QStringLiteral("de"));
  setCurrentAiOutputLocale(AppLocale(QStringLiteral("zh"), QStringLiteral("Hant")));
  EXPECT_EQ(AiPrompts::current().tag(), QStringLiteral("zh-Hant"));
}

TEST_F(AiPromptsCurrentTest, ForSttCodeTakesTheLanguageOfTheCode) {
  setCurrentAiOutputLocale(AppLocale(QStringLiteral("ko")));
  for (const AppLanguage& language : AppLanguages::all()) {
    EXPECT_EQ(AiPrompts::forSttCode(language.sttCode).tag(), language.tag) << language.sttCode.toStdString();
  }
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("zh-TW")).tag(), QStringLiteral("zh-Hant"));
  // A code of no language (exact match only), or none, gives the current table.
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("xx-YY")).tag(), QStringLiteral("ko"));
  EXPECT_EQ(AiPrompts::forSttCode(QStringLiteral("zh-tw")).tag(), QStringLiteral("ko"));
  EXPECT_EQ(AiPrompts::forSttCode(std::nullopt).tag(), QStringLiteral("ko"));
}

}  // namespace
