// Handing a summary to the ChatGPT web page: the message, the address, what lands on the clipboard and
// what the launcher is asked to open.

#include "core/language/current_locales.h"
#include "core/text_trim.h"
#include "services/ai/ai_prompts.h"
#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/chatgpt_assistant.h"
#include "services/ai/lecture_summary_result.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/recording_clipboard.h"
#include "support/scripted_url_launcher.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using test_support::awaitTask;
using test_support::RecordingClipboard;
using test_support::ScriptedLauncher;

namespace {

// Follows a lecture summary through its hand-over to the ChatGPT page: it is turned into one
// message, the message is copied to the clipboard, and an address is opened that carries it when
// it is short enough. Fakes take the place of clipboard and launcher, so that tests can read what
// reached them. The languages the texts depend on are global state, which the fixture sets to
// English before a test and puts back afterwards.
LectureSummaryResult assistantSummaryOf(QString overview, QStringList keyPoints, QStringList keywords) {
  LectureSummaryResult::Fields fields;
  fields.overview = std::move(overview);
  fields.keyPoints = std::move(keyPoints);
  fields.keywords = std::move(keywords);
  // No test expects German text in a message: its language comes from the current AI output
  // setting, not from the summary's own.
  fields.outputLang = QStringLiteral("de");
  return LectureSummaryResult(std::move(fields));
}

const QString kHeader = QStringLiteral(
    "You are my class study assistant. Below are the key points extracted from one of my classes. Read and "
    "remember them first; I will ask follow-up questions afterwards.\n"
    "Reply in English; first briefly confirm the key points you understood.\n\n");

class ChatGptAssistantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCurrentAppLocale(AppLocale(QStringLiteral("en")));
    // The headings and kHeader are compared as English text, so an AI output language left set by
    // an earlier test would break them.
    setCurrentAiOutputLocale(std::nullopt);
  }
  void TearDown() override {
    setCurrentAppLocale(appLocale_);
    setCurrentAiOutputLocale(aiOutputLocale_);
  }

  std::shared_ptr<RecordingClipboard> clipboard_ = std::make_shared<RecordingClipboard>();
  std::shared_ptr<ScriptedLauncher> launcher_ = std::make_shared<ScriptedLauncher>();
  // Takes the two fakes above, so it must stay declared after them: members are initialized in the
  // order of declaration.
  ChatGptAssistant assistant_{clipboard_, launcher_};

 private:
  // Both values are read while the fixture is constructed, which is before SetUp overwrites them;
  // reading them after the setters would save the test's own values.
  std::optional<AppLocale> appLocale_ = currentAppLocale();
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

TEST_F(ChatGptAssistantTest, MessageHoldsWhatTheSummaryHas) {
  struct Case {
    const char* name;
    LectureSummaryResult summary;
    QString body;  // after the intro, the reply rule and the empty line
  };
  // A section without content gets no heading, and an overview of blanks counts as none. The
  // overview is trimmed, key points are not: " ATP " as the second point gives "2.", the
  // separating blank and then the text's own, hence two blanks.
  const Case cases[] = {
      {"blank overview, two key points",
       assistantSummaryOf(QStringLiteral("   "), {QStringLiteral("Glycolysis"), QStringLiteral(" ATP ")}, {}),
       QStringLiteral("## Key points\n1. Glycolysis\n2.  ATP ")},
      {"overview and keywords",
       assistantSummaryOf(QStringLiteral(" Cells make ATP. "), {}, {QStringLiteral("ATP"), QStringLiteral("NADH")}),
       QStringLiteral("## Class summary\nCells make ATP.\n\n## Keywords\nATP, NADH")},
      {"everything", assistantSummaryOf(QStringLiteral("Overview."), {QStringLiteral("One")}, {QStringLiteral("k")}),
       QStringLiteral("## Class summary\nOverview.\n\n## Key points\n1. One\n\n## Keywords\nk")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last key point's own trailing blank goes with the final trim.
    EXPECT_EQ(ChatGptAssistant::buildKeyPointsPrompt(c.summary), trimText(kHeader + c.body));
  }
}

TEST_F(ChatGptAssistantTest, HeadingsFollowTheCurrentAiOutputLanguage) {
  setCurrentAiOutputLocale(AppLocale(QStringLiteral("ja")));
  const LectureSummaryResult summary =
      assistantSummaryOf(QStringLiteral("x"), {QStringLiteral("y")}, {QStringLiteral("a"), QStringLiteral("b")});
  const AiPrompts ja = AiPrompts::forTag(QStringLiteral("ja"));
  const QString message = ChatGptAssistant::buildKeyPointsPrompt(summary);
  EXPECT_TRUE(message.startsWith(ja.call(QStringLiteral("assistantIntro"))));
  EXPECT_TRUE(message.contains(ja.call(QStringLiteral("assistantKeyPoints")) + QStringLiteral("\n1. y")));
  EXPECT_TRUE(message.endsWith(QStringLiteral("a") + ja.call(QStringLiteral("listSep")) + QStringLiteral("b")));
  // Rules out a Japanese lookup that merely returns the English headings, which the checks above
  // would accept.
  EXPECT_FALSE(message.contains(QStringLiteral("## Key points")));
}

TEST_F(ChatGptAssistantTest, AddressCarriesTheMessageFullyEncoded) {
  // Holds characters with a meaning of their own in an address: a bare & would start a second
  // query item and a bare # would cut the rest off as the fragment. The count of one and the full
  // comparison below catch both.
  const QString message = QStringLiteral("a+b & c=d #1 ?/ü\n2");
  const QUrl url = assistant_.buildChatGptUri(message);
  EXPECT_EQ(url.scheme(), QStringLiteral("https"));
  EXPECT_EQ(url.host(), QStringLiteral("chatgpt.com"));
  EXPECT_EQ(url.path(), QStringLiteral("/"));
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), message);
  EXPECT_EQ(assistant_.buildChatGptUri(std::nullopt).toString(), QStringLiteral("https://chatgpt.com/"));
}

TEST_F(ChatGptAssistantTest, WebHostComesFromThePreferenceWhenItIsABareHost) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    const char* host;
  };
  // Only a plain host name is taken over. A scheme, path, port, user part, leading hyphen, empty
  // label, leading blank or non-ASCII letter makes the value fall back to chatgpt.com as a whole;
  // it is not repaired, so "evil.example/path" does not yield evil.example.
  const Case cases[] = {
      {nullptr, "chatgpt.com"},           {"chat.example.org", "chat.example.org"}, {"localhost", "localhost"},
      {"", "chatgpt.com"},                {"https://evil.example", "chatgpt.com"},  {"evil.example/path", "chatgpt.com"},
      {"evil.example:8080", "chatgpt.com"}, {"user@evil.example", "chatgpt.com"},  {"-bad.example", "chatgpt.com"},
      {"a..b", "chatgpt.com"},            {" chat.example.org", "chatgpt.com"},    {"exämple.org", "chatgpt.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    test_support::InMemoryPreferenceStore store;
    if (c.stored) store.setString(QString::fromLatin1(preference_keys::kChatGptWebHost), QString::fromUtf8(c.stored));
    EXPECT_EQ(ChatGptAssistant::webHostFrom(store), QString::fromUtf8(c.host));
  }
  EXPECT_FALSE(ChatGptAssistant::isBareHostName(QString(64, u'a') + QStringLiteral(".com")));
  EXPECT_TRUE(ChatGptAssistant::isBareHostName(QString(63, u'a') + QStringLiteral(".com")));
}

TEST_F(ChatGptAssistantTest, OpensWithTheMessageUpToTheLimit) {
  // Gives the length of everything but the key point's text. With an empty point the message ends
  // in "1.", since the final trim takes the blank after it.
  const QString fixed = ChatGptAssistant::buildKeyPointsPrompt(assistantSummaryOf(QString(), {QString()}, {}));
  struct Case {
    qsizetype length;
    AssistantOpenStatus status;
    bool withQuery;
  };
  // 5500 is the last length that still travels in the address. With one character more the page is
  // opened without a query, and the message is on the clipboard only.
  const Case cases[] = {{5500, AssistantOpenStatus::prefilled, true}, {5501, AssistantOpenStatus::copiedOnly, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // One key point padded so that the whole message has exactly the length wanted.
    const qsizetype pad = c.length - fixed.size() - 1;  // the blank after "1." comes back with the text
    // If fixed were 300 long, 5500 would need 5199 letters: 300 + 1 + 5199.
    const LectureSummaryResult summary = assistantSummaryOf(QString(), {QString(pad, u'x')}, {});
    ASSERT_EQ(ChatGptAssistant::buildKeyPointsPrompt(summary).size(), c.length);
    launcher_->opened_.clear();
    EXPECT_EQ(awaitTask(assistant_.openWithKeyPoints(summary)), c.status);
    EXPECT_EQ(clipboard_->text_, ChatGptAssistant::buildKeyPointsPrompt(summary));
    ASSERT_EQ(launcher_->opened_.size(), 1);
    EXPECT_EQ(launcher_->opened_[0].hasQuery(), c.withQuery);
    if (c.withQuery) {
      EXPECT_EQ(QUrlQuery(launcher_->opened_[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), clipboard_->text_);
    }
  }
}

TEST_F(ChatGptAssistantTest, KeywordsAloneTouchNothing) {
  const LectureSummaryResult summary = assistantSummaryOf(QStringLiteral("  "), {}, {QStringLiteral("ATP")});
  EXPECT_EQ(awaitTask(assistant_.openWithKeyPoints(summary)), AssistantOpenStatus::empty);
  // The text the fake clipboard starts with, as nothing in this test sets it; finding it again
  // shows that no copy was made.
  EXPECT_EQ(clipboard_->text_, QStringLiteral("what the user copied before"));
  EXPECT_TRUE(launcher_->opened_.isEmpty());
}

TEST_F(ChatGptAssistantTest, FailedLaunchLeavesTheMessageOnTheClipboard) {
  launcher_->answer_ = false;
  const LectureSummaryResult summary = assistantSummaryOf(QStringLiteral("Overview."), {}, {});
  EXPECT_EQ(awaitTask(assistant_.openWithKeyPoints(summary)), AssistantOpenStatus::launchFailed);
  EXPECT_EQ(clipboard_->text_, ChatGptAssistant::buildKeyPointsPrompt(summary));
  EXPECT_EQ(ChatGptAssistant::snackOf(AssistantOpenStatus::launchFailed),
            QStringLiteral("Could not open ChatGPT (the content was copied to the clipboard)"));
}

TEST_F(ChatGptAssistantTest, SnacksFollowTheInterfaceLanguage) {
  const auto& t = l10n::tr();
  EXPECT_EQ(ChatGptAssistant::snackOf(AssistantOpenStatus::prefilled), t.assistantPrefilled());
  EXPECT_EQ(ChatGptAssistant::snackOf(AssistantOpenStatus::copiedOnly), t.assistantCopiedOnly());
  EXPECT_EQ(ChatGptAssistant::snackOf(AssistantOpenStatus::empty), t.assistantEmpty());
  setCurrentAppLocale(AppLocale(QStringLiteral("de")));
  EXPECT_EQ(ChatGptAssistant::snackOf(AssistantOpenStatus::empty), l10n::tr().assistantEmpty());
  // Without this the German comparison would also pass if both sides had stayed English.
  EXPECT_NE(ChatGptAssistant::snackOf(AssistantOpenStatus::empty), QStringLiteral("Key points for this class have not been generated yet"));
}

}  // namespace
