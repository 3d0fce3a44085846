// The AI settings screen's rules: custom models and their hint, headings and status lines, valid base
// URLs, the save-key decision and the connection test's preconditions with the key and base URL it uses.

#include "features/ai_settings/presentation/ai_settings_rules.h"

#include "l10n/l10n.h"
#include "support/app_locale_guard.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ai_settings_rules::baseUrlStatus;
using ai_settings_rules::chatgptStatus;
using ai_settings_rules::ConnectionTestPlan;
using ai_settings_rules::connectionTestPlan;
using ai_settings_rules::isCustomModel;
using ai_settings_rules::isValidBaseUrl;
using ai_settings_rules::keyHeading;
using ai_settings_rules::keyStatus;
using ai_settings_rules::mayUseStoredKey;
using ai_settings_rules::modelHint;
using ai_settings_rules::SaveKey;
using ai_settings_rules::SaveKeyDecision;
using ai_settings_rules::saveKeyDecision;
using ai_settings_rules::SaveKeyRefused;
using ai_settings_rules::StatusLine;
using ai_settings_rules::TestRefused;
using ai_settings_rules::TestWith;
using ai_settings_rules::TestWithStoredSettings;
using ai_settings_rules::usingCustomModelLine;

// Checks the decisions behind the settings screen by calling the rule functions on plain
// AiSettings values, with no store, server or page set up. settingsOf builds those values; its
// defaults mean no key, no base URL and not signed in, so a case names only what matters to it.
// Tests that compare translated text first hold an English locale guard, because their literals
// match only in that language. Two rules run through the cases: blank input counts as missing, and
// a stored key for the compatible server is used only with the base URL saved beside it.
AiSettings settingsOf(AiVendor vendor, const QString& model, bool hasKey = false, const QString& baseUrl = {},
                      bool signedIn = false, const QString& account = {}) {
  return AiSettings(vendor, model, hasKey, baseUrl, signedIn, account);
}

TEST(AiSettingsRules, CustomModelsAndTheirHintAndLine) {
  // Must come before the table: the l10n::tr() texts in it are fetched while the cases are built.
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  struct Case {
    const char* name;
    AiVendor vendor;
    QString model;
    bool custom;
    // For a preset this is a general hint of the vendor; for a custom model it is the model's own
    // name.
    QString hint;
    QString line;
  };
  // Presets are looked up per vendor, so "gpt-4o" is a preset for openai and custom for anthropic.
  // The comparison is case-sensitive: "Gemini-2.0-flash" with a capital G is custom even for
  // gemini.
  const std::vector<Case> cases{
      {"a preset", AiVendor::openai, "gpt-4o", false, l10n::tr().modelHintDefault(), ""},
      {"the first preset of the plan", AiVendor::chatgptSubscription, "gpt-5.5", false, l10n::tr().modelHintChatgpt(),
       ""},
      {"another vendor's preset is custom here", AiVendor::anthropic, "gpt-4o", true, "gpt-4o",
       "Using custom model: gpt-4o"},
      {"presets match exactly", AiVendor::gemini, "Gemini-2.0-flash", true, "Gemini-2.0-flash",
       "Using custom model: Gemini-2.0-flash"},
      {"every model of the compatible server is custom", AiVendor::openaiCompatible, "llama3.1", true, "llama3.1",
       "Using custom model: llama3.1"},
      {"no model yet on the compatible server: the vendor's hint, no line", AiVendor::openaiCompatible, "", true,
       l10n::tr().modelHintCompatible(), ""},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure, since the three checks below are shared by all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isCustomModel(c.vendor, c.model), c.custom);
    EXPECT_EQ(modelHint(c.vendor, c.model), c.hint);
    EXPECT_EQ(usingCustomModelLine(c.vendor, c.model), c.line);
  }
}

TEST(AiSettingsRules, HeadingsAndStatusLines) {
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  // The compatible server may run without a key, so its heading says so instead of naming the
  // vendor.
  EXPECT_EQ(keyHeading(AiVendor::openaiCompatible), QStringLiteral("API key (optional)"));
  EXPECT_EQ(keyHeading(AiVendor::anthropic), QStringLiteral("API key (Anthropic Claude)"));
  EXPECT_EQ(keyHeading(AiVendor::openai), QStringLiteral("API key (OpenAI)"));

  // The flag tells whether the thing is set and the text is what the line shows. The parentheses
  // around StatusLine keep the comma inside its braces from splitting the macro's arguments.
  EXPECT_EQ(keyStatus(settingsOf(AiVendor::openai, "gpt-4o", true)), (StatusLine{true, "Set"}));
  EXPECT_EQ(keyStatus(settingsOf(AiVendor::openai, "gpt-4o", false)), (StatusLine{false, "Not set"}));
  EXPECT_EQ(baseUrlStatus(settingsOf(AiVendor::openaiCompatible, "", false, "http://10.0.0.2/v1")),
            (StatusLine{true, "http://10.0.0.2/v1"}));
  // Two spaces count as no address, so the line does not show a blank value as set.
  EXPECT_EQ(baseUrlStatus(settingsOf(AiVendor::openaiCompatible, "", false, "  ")), (StatusLine{false, "Not set"}));
  EXPECT_EQ(chatgptStatus(settingsOf(AiVendor::chatgptSubscription, "gpt-5.5", false, "", true, "a@b.example")),
            (StatusLine{true, "Signed in: a@b.example"}));
  EXPECT_EQ(chatgptStatus(settingsOf(AiVendor::chatgptSubscription, "gpt-5.5", false, "", false, "")),
            (StatusLine{false, "Not signed in"}));
}

TEST(AiSettingsRules, ValidBaseUrls) {
  struct Case {
    QString text;
    bool valid;
  };
  const std::vector<Case> cases{
      {"http://127.0.0.1:11434/v1", true},
      {" https://openrouter.example/api/v1 ", true},
      {"HTTPS://Upper.example/v1", true},
      {"http://[::1]:8080", true},
      {"ftp://x", false},
      {"https://", false},
      {"localhost:8080", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
      {"   ", false},
  };
  // The rows have no names, so the text itself is printed when one fails.
  for (const Case& c : cases) EXPECT_EQ(isValidBaseUrl(c.text), c.valid) << c.text.toStdString();
}

// The second argument does not change what is saved, only which message a refusal carries.
TEST(AiSettingsRules, SaveKeyDecision) {
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  // Trimmed before it is handed on: "  sk-new \n" becomes "sk-new". Both sides are wrapped as
  // SaveKeyDecision so that a key to save and a refusal can be compared as one type.
  EXPECT_EQ(saveKeyDecision(QStringLiteral("  sk-new \n"), false), SaveKeyDecision(SaveKey{"sk-new"}));
  EXPECT_EQ(saveKeyDecision(QStringLiteral("sk-new"), true), SaveKeyDecision(SaveKey{"sk-new"}));
  // With true the user is asked for a new key, with false, in the next check, to enter one first.
  EXPECT_EQ(saveKeyDecision(QStringLiteral(" \t "), true), SaveKeyDecision(SaveKeyRefused{l10n::tr().enterNewApiKey()}));
  EXPECT_EQ(saveKeyDecision(QString(), false), SaveKeyDecision(SaveKeyRefused{l10n::tr().enterApiKeyFirst()}));
}

TEST(AiSettingsRules, ConnectionTestPlans) {
  const test_support::AppLocaleGuard english(QStringLiteral("en"));
  const QString stored = QStringLiteral("http://10.0.0.2:8000/v1");
  const QString other = QStringLiteral("https://other.example/v1");
  struct Case {
    const char* name;
    AiSettings settings;
    QString typedKey;
    QString typedUrl;
    // The key itself is passed separately because AiSettings carries only a flag that one exists;
    // nullopt stands for no stored key.
    std::optional<QString> storedKey;
    ConnectionTestPlan plan;
  };
  // For the compatible server a typed URL replaces the stored one, but the stored key does not
  // follow it: with "sk-s" stored and another URL typed, the test runs against that URL without a
  // key. A typed key does go along, so " sk-t " is sent there as "sk-t". A missing key stops
  // gemini but not the compatible server. The signed-in plan ignores both fields and uses the
  // stored settings. A blank model is refused even though a key is at hand.
  const std::vector<Case> cases{
      {"no model", settingsOf(AiVendor::openai, "  "), "sk", "", "sk-s", TestRefused{l10n::tr().enterModelFirst()}},
      {"compatible without any base URL", settingsOf(AiVendor::openaiCompatible, "llama"), "", "", std::nullopt,
       TestRefused{l10n::tr().enterValidApiUrlFirst()}},
      {"compatible with a typed address of another scheme", settingsOf(AiVendor::openaiCompatible, "llama", false, stored),
       "", "ftp://10.0.0.2/v1", std::nullopt, TestRefused{l10n::tr().enterValidApiUrlFirst()}},
      {"compatible, no key anywhere, stored URL: runs without a key",
       settingsOf(AiVendor::openaiCompatible, "llama", false, stored), "", "", std::nullopt,
       TestWith{"", "llama", AiVendor::openaiCompatible, stored}},
      {"compatible, stored key at the stored URL", settingsOf(AiVendor::openaiCompatible, "llama", true, stored), "",
       "", "sk-s", TestWith{"sk-s", "llama", AiVendor::openaiCompatible, stored}},
      {"compatible, stored key, the stored URL typed again", settingsOf(AiVendor::openaiCompatible, "llama", true, stored),
       "", " " + stored + " ", "sk-s", TestWith{"sk-s", "llama", AiVendor::openaiCompatible, stored}},
      {"compatible, stored key, another URL typed: the stored key stays home",
       settingsOf(AiVendor::openaiCompatible, "llama", true, stored), "", other, "sk-s",
       TestWith{"", "llama", AiVendor::openaiCompatible, other}},
      {"compatible, typed key goes to the typed URL", settingsOf(AiVendor::openaiCompatible, "llama", true, stored),
       " sk-t ", other, "sk-s", TestWith{"sk-t", "llama", AiVendor::openaiCompatible, other}},
      {"plan without a sign-in", settingsOf(AiVendor::chatgptSubscription, "gpt-5.5"), "", "", std::nullopt,
       TestRefused{l10n::tr().signInChatgptFirst()}},
      {"plan signed in: the stored settings",
       settingsOf(AiVendor::chatgptSubscription, "gpt-5.5", false, "", true, "a@b"), "sk-t", other, std::nullopt,
       TestWithStoredSettings{}},
      {"a vendor without a key", settingsOf(AiVendor::gemini, "gemini-1.5-pro"), "  ", "", std::nullopt,
       TestRefused{l10n::tr().enterApiKeyFirst()}},
      {"a vendor's stored key", settingsOf(AiVendor::gemini, "gemini-1.5-pro", true), "", "", "sk-g",
       TestWith{"sk-g", "gemini-1.5-pro", AiVendor::gemini, ""}},
      {"a typed key wins over the stored one", settingsOf(AiVendor::anthropic, "claude-3-5-haiku-latest", true), "sk-t",
       "", "sk-s", TestWith{"sk-t", "claude-3-5-haiku-latest", AiVendor::anthropic, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule only returns a plan, so refusals and the key, model, vendor and URL to use are
    // compared as values and no connection is made.
    EXPECT_EQ(connectionTestPlan(c.settings, c.typedKey, c.typedUrl, c.storedKey), c.plan);
  }
}

// Tests directly the rule that connectionTestPlan's results for the compatible server reflect.
TEST(AiSettingsRules, TheStoredKeyGoesOnlyWhereItWasSaved) {
  const QString stored = QStringLiteral("http://10.0.0.2:8000/v1");
  EXPECT_TRUE(mayUseStoredKey(settingsOf(AiVendor::openaiCompatible, "m", true, stored), ""));
  // Spaces around the typed address are trimmed before it is compared with the stored one.
  EXPECT_TRUE(mayUseStoredKey(settingsOf(AiVendor::openaiCompatible, "m", true, stored), stored + "  "));
  // Apart from that the match is strict: "/v1/" is not "/v1", so a single added slash is enough to
  // withhold the key.
  EXPECT_FALSE(mayUseStoredKey(settingsOf(AiVendor::openaiCompatible, "m", true, stored), stored + "/"));
  EXPECT_FALSE(mayUseStoredKey(settingsOf(AiVendor::openaiCompatible, "m", true, ""), "http://10.0.0.3/v1"));
  // Other vendors send no base URL: what is typed there does not matter.
  EXPECT_TRUE(mayUseStoredKey(settingsOf(AiVendor::openai, "m", true, stored), "http://10.0.0.3/v1"));
}

}  // namespace
