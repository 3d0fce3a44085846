#include "services/ai/ai_prompts.h"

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
  for (const QString& key : {"listSep", "cueHeader", "cueTag", "cueScore", "cueCandidate", "taskCueHeader"}) {
    EXPECT_TRUE(english.contains(key)) << key.toStdString();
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

}  // namespace
