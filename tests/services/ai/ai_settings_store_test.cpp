#include "services/ai/ai_settings_store.h"

#include "core/app_error.h"
#include "core/language/current_locales.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/l10n.h"
#include "platform/json_preference_store.h"
#include "platform/keychain_secure_store.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;
using test_support::InMemorySecureStore;

TEST(AiVendor, MembersInListOrderWithTheirStoredNames) {
  QStringList names;
  for (const AiVendor vendor : kAllAiVendors) names.append(aiVendorName(vendor));
  EXPECT_EQ(names, (QStringList{"openai", "chatgptSubscription", "gemini", "anthropic", "openaiCompatible"}));
  EXPECT_EQ(AiSettingsStore::apiKeyKey(AiVendor::gemini), QStringLiteral("ai_api_key_gemini"));
  EXPECT_EQ(AiSettingsStore::legacyApiKeyPreference(AiVendor::chatgptSubscription),
            QStringLiteral("ai_api_key_prefs_chatgptSubscription"));
}

TEST(AiVendor, ParsesOnlyTheExactMemberName) {
  for (const AiVendor vendor : kAllAiVendors) EXPECT_EQ(aiVendorFromName(aiVendorName(vendor)), vendor);
  for (const char* text : {"Gemini", "OPENAI", "claude", " openai", "openai ", "", "chatgpt"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(aiVendorFromName(QString::fromUtf8(text)), std::nullopt);
  }
}

TEST(AiVendor, SuggestedAndDefaultModels) {
  struct Case {
    AiVendor vendor;
    QStringList models;
  };
  const Case cases[] = {
      {AiVendor::openai, {"gpt-5.6-luna", "gpt-4o-mini", "gpt-4o", "gpt-4.1-mini"}},
      {AiVendor::chatgptSubscription, {"gpt-5.5", "gpt-5.6-luna", "gpt-5.6-terra", "gpt-5.6-sol", "gpt-6-astra"}},
      {AiVendor::gemini, {"gemini-2.0-flash", "gemini-1.5-flash", "gemini-1.5-pro"}},
      {AiVendor::anthropic, {"claude-3-5-haiku-latest", "claude-3-5-sonnet-latest"}},
      {AiVendor::openaiCompatible, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(aiVendorName(c.vendor).toStdString());
    EXPECT_EQ(aiVendorSuggestedModels(c.vendor), c.models);
    EXPECT_EQ(aiVendorDefaultModel(c.vendor), c.models.isEmpty() ? QString() : c.models.first());
  }
}

// Labels and hints follow the interface language of the moment they are read.
TEST(AiVendor, LabelsAndHintsFollowTheInterfaceLanguage) {
  const std::optional<AppLocale> previous = currentAppLocale();
  for (const char* tag : {"en", "de", "ja"}) {
    SCOPED_TRACE(tag);
    const AppLocale locale{QString::fromLatin1(tag)};
    setCurrentAppLocale(locale);
    const AppLocalizations& table = lookupAppLocalizations(locale);
    EXPECT_EQ(aiVendorLabel(AiVendor::chatgptSubscription), table.vendorChatgptSubscription());
    EXPECT_EQ(aiVendorLabel(AiVendor::openaiCompatible), table.vendorOpenaiCompatible());
    EXPECT_EQ(aiVendorLabel(AiVendor::openai), QStringLiteral("OpenAI"));
    EXPECT_EQ(aiVendorLabel(AiVendor::gemini), QStringLiteral("Google Gemini"));
    EXPECT_EQ(aiVendorLabel(AiVendor::anthropic), QStringLiteral("Anthropic Claude"));
    EXPECT_EQ(aiVendorCustomModelHint(AiVendor::chatgptSubscription), table.modelHintChatgpt());
    EXPECT_EQ(aiVendorCustomModelHint(AiVendor::openaiCompatible), table.modelHintCompatible());
    for (const AiVendor vendor : {AiVendor::openai, AiVendor::gemini, AiVendor::anthropic}) {
      EXPECT_EQ(aiVendorCustomModelHint(vendor), table.modelHintDefault());
    }
  }
  // The texts really differ between languages, so the loop above saw each switch.
  EXPECT_NE(lookupAppLocalizations(AppLocale(QStringLiteral("de"))).vendorChatgptSubscription(),
            lookupAppLocalizations(AppLocale(QStringLiteral("ja"))).vendorChatgptSubscription());
  setCurrentAppLocale(previous);
}

class AiSettingsStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  AiSettingsStore store{secure, preferences};

  // Another vendor's key, the session and an unrelated preference, none of which a save may touch.
  void storeNeighbours() {
    awaitTask(secure->write(QStringLiteral("ai_api_key_openai"), QStringLiteral("sk-openai")));
    awaitTask(secure->write(QStringLiteral("ai_chatgpt_session"), QStringLiteral("{\"a\":1}")));
    preferences->setString(QStringLiteral("ai_api_key_prefs_openai"), QStringLiteral("sk-old-openai"));
  }
  void expectNeighboursKept() {
    EXPECT_EQ(secure->entries().value(QStringLiteral("ai_api_key_openai")), QStringLiteral("sk-openai"));
    EXPECT_EQ(secure->entries().value(QStringLiteral("ai_chatgpt_session")), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(preferences->getString(QStringLiteral("ai_api_key_prefs_openai")), QStringLiteral("sk-old-openai"));
  }
};

TEST_F(AiSettingsStoreTest, SavingAKeyTrimsItOrDeletesTheKeyAndAlwaysDropsTheLegacyCopy) {
  struct Case {
    const char* name;
    QString input;
    std::optional<QString> stored;
  };
  const Case cases[] = {
      {"plain key", QStringLiteral("sk-ant-123"), QStringLiteral("sk-ant-123")},
      {"blanks around", QStringLiteral(" \t sk-ant-123\n\u3000"), QStringLiteral("sk-ant-123")},
      {"inner blanks kept", QStringLiteral(" a b "), QStringLiteral("a b")},
      {"empty deletes", QString(), std::nullopt},
      {"blanks delete", QStringLiteral("  \t\n\u00A0"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeNeighbours();
    awaitTask(secure->write(QStringLiteral("ai_api_key_anthropic"), QStringLiteral("sk-previous")));
    preferences->setString(QStringLiteral("ai_api_key_prefs_anthropic"), QStringLiteral("sk-legacy"));

    awaitTask(store.saveApiKey(AiVendor::anthropic, c.input));

    const auto entry = secure->entries().constFind(QStringLiteral("ai_api_key_anthropic"));
    EXPECT_EQ(entry == secure->entries().constEnd() ? std::nullopt : std::optional<QString>(*entry), c.stored);
    EXPECT_FALSE(preferences->contains(QStringLiteral("ai_api_key_prefs_anthropic")));
    expectNeighboursKept();
  }
}

TEST_F(AiSettingsStoreTest, AFailingSecureWriteFailsTheSaveAndLeavesTheLegacyCopy) {
  preferences->setString(QStringLiteral("ai_api_key_prefs_gemini"), QStringLiteral("legacy"));
  secure->failWith(QStringLiteral("keyring locked"));
  try {
    awaitTask(store.saveApiKey(AiVendor::gemini, QStringLiteral("new-key")));
    FAIL() << "the save succeeded";
  } catch (const SecureStoreError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("keyring locked"));
  }
  EXPECT_EQ(preferences->getString(QStringLiteral("ai_api_key_prefs_gemini")), QStringLiteral("legacy"));
  EXPECT_EQ(preferences->keys().size(), 1);
}

TEST_F(AiSettingsStoreTest, AFailingSecureDeleteIsIgnoredAndTheLegacyCopiesGoAllTheSame) {
  awaitTask(secure->write(QStringLiteral("ai_api_key_gemini"), QStringLiteral("kept")));
  preferences->setString(QStringLiteral("ai_api_key_prefs_gemini"), QStringLiteral("legacy"));
  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), QStringLiteral("{}"));
  secure->failWith(QStringLiteral("keyring locked"));

  EXPECT_NO_THROW(awaitTask(store.saveApiKey(AiVendor::gemini, QStringLiteral("  "))));
  EXPECT_NO_THROW(awaitTask(store.clearChatGptSession()));

  EXPECT_TRUE(preferences->keys().isEmpty());
  EXPECT_EQ(secure->entries().value(QStringLiteral("ai_api_key_gemini")), QStringLiteral("kept"));
}

TEST_F(AiSettingsStoreTest, AFailingPreferenceStoreReachesTheCaller) {
  preferences->failWith(QStringLiteral("disk full"));
  EXPECT_THROW(awaitTask(store.saveApiKey(AiVendor::openai, QString())), PreferenceStoreError);
  EXPECT_THROW(awaitTask(store.clearChatGptSession()), PreferenceStoreError);
}

TEST_F(AiSettingsStoreTest, ClearingTheSessionRemovesItAndItsLegacyCopyOnly) {
  storeNeighbours();
  awaitTask(secure->write(QStringLiteral("ai_api_key_gemini"), QStringLiteral("sk-gemini")));
  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), QStringLiteral("{\"b\":2}"));

  awaitTask(store.clearChatGptSession());

  EXPECT_FALSE(secure->entries().contains(QStringLiteral("ai_chatgpt_session")));
  EXPECT_FALSE(preferences->contains(QStringLiteral("ai_chatgpt_session_prefs")));
  EXPECT_EQ(secure->entries().keys(), (QStringList{"ai_api_key_gemini", "ai_api_key_openai"}));
  EXPECT_TRUE(preferences->contains(QStringLiteral("ai_api_key_prefs_openai")));
  EXPECT_NO_THROW(awaitTask(store.clearChatGptSession()));  // nothing left to clear
}

TEST_F(AiSettingsStoreTest, TheProvidedStoreUsesTheSharedStores) {
  rx::ProviderContainer container({
      secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(secure)),
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
  });
  preferences->setString(QStringLiteral("ai_api_key_prefs_openai"), QStringLiteral("legacy"));
  awaitTask(container.read(aiSettingsStoreProvider)->saveApiKey(AiVendor::openai, QStringLiteral("sk-1")));
  EXPECT_EQ(secure->entries().value(QStringLiteral("ai_api_key_openai")), QStringLiteral("sk-1"));
  EXPECT_FALSE(preferences->contains(QStringLiteral("ai_api_key_prefs_openai")));
}

// A usable session of account "acc-1" as stored, and the stored JSON with one member replaced.
ChatGptSession usableSession(const QString& refreshToken = QStringLiteral("rt-1")) {
  return ChatGptSession(QStringLiteral("at-1"), refreshToken, 1'900'000'000'000, QStringLiteral("acc-1"),
                        QStringLiteral("a@b.c"), QStringLiteral("plus"));
}
QString sessionJsonWith(const char* member, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json json = usableSession().toJson();
  json[member] = value;
  return QString::fromStdString(json.dump());
}

TEST_F(AiSettingsStoreTest, LoadGathersTheStoredSettings) {
  const QString session = QString::fromStdString(usableSession().toJson().dump());
  const AiSettings nothing(AiVendor::openai, "gpt-5.6-luna", false, "", false, "");
  struct Case {
    const char* name;
    QMap<QString, QString> preferences;
    QMap<QString, QString> secrets;
    AiSettings expected;
  };
  const Case cases[] = {
      {"nothing stored", {}, {}, nothing},
      {"wrong case", {{"ai_vendor", "Gemini"}}, {}, nothing},
      {"unknown vendor", {{"ai_vendor", "claude"}}, {}, nothing},
      {"vendor default model", {{"ai_vendor", "anthropic"}, {"ai_model", ""}}, {},
       AiSettings(AiVendor::anthropic, "claude-3-5-haiku-latest", false, "", false, "")},
      {"compatible without model", {{"ai_vendor", "openaiCompatible"}}, {},
       AiSettings(AiVendor::openaiCompatible, "", false, "", false, "")},
      {"blank model verbatim", {{"ai_vendor", "gemini"}, {"ai_model", "  "}}, {},
       AiSettings(AiVendor::gemini, "  ", false, "", false, "")},
      {"key of the vendor", {{"ai_vendor", "gemini"}, {"ai_model", "m"}}, {{"ai_api_key_gemini", "g"}},
       AiSettings(AiVendor::gemini, "m", true, "", false, "")},
      {"key with a line break", {{"ai_vendor", "gemini"}, {"ai_model", "m"}}, {{"ai_api_key_gemini", "g\r\nX: 1"}},
       AiSettings(AiVendor::gemini, "m", false, "", false, "")},
      {"key of another vendor only", {{"ai_vendor", "gemini"}}, {{"ai_api_key_openai", "o"}},
       AiSettings(AiVendor::gemini, "gemini-2.0-flash", false, "", false, "")},
      {"base URL as stored", {{"ai_compat_base_url", "http://127.0.0.1:11434/v1"}}, {},
       AiSettings(AiVendor::openai, "gpt-5.6-luna", false, "http://127.0.0.1:11434/v1", false, "")},
      {"usable session", {}, {{"ai_chatgpt_session", session}},
       AiSettings(AiVendor::openai, "gpt-5.6-luna", false, "", true, QStringLiteral("a@b.c（Plus）"))},
      {"session without account", {}, {{"ai_chatgpt_session", sessionJsonWith("accountId", nullptr)}},
       nothing},
      {"empty refresh token", {}, {{"ai_chatgpt_session", sessionJsonWith("refreshToken", "")}},
       nothing},
      {"access token with a line break", {}, {{"ai_chatgpt_session", sessionJsonWith("accessToken", "at\r\nX: 1")}},
       nothing},
      {"account with a line feed", {}, {{"ai_chatgpt_session", sessionJsonWith("accountId", "acc\nX: 1")}}, nothing},
      {"expiry as text", {}, {{"ai_chatgpt_session", sessionJsonWith("expiresAtMs", "1900000000000")}},
       nothing},
      {"not JSON", {}, {{"ai_chatgpt_session", "{not json"}}, nothing},
      {"JSON but no object", {}, {{"ai_chatgpt_session", "[1]"}},
       nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto secureStore = std::make_shared<InMemorySecureStore>();
    auto preferenceStore = std::make_shared<InMemoryPreferenceStore>();
    for (auto it = c.preferences.begin(); it != c.preferences.end(); ++it) preferenceStore->setString(it.key(), *it);
    for (auto it = c.secrets.begin(); it != c.secrets.end(); ++it) awaitTask(secureStore->write(it.key(), *it));
    AiSettingsStore caseStore(secureStore, preferenceStore);

    EXPECT_EQ(awaitTask(caseStore.load()), c.expected);
  }
}

TEST_F(AiSettingsStoreTest, AFailingSecureStoreReadsAsNothingStored) {
  awaitTask(secure->write(QStringLiteral("ai_api_key_openai"), QStringLiteral("sk")));
  awaitTask(secure->write(QStringLiteral("ai_chatgpt_session"),
                          QString::fromStdString(usableSession().toJson().dump())));
  secure->failWith(QStringLiteral("keyring locked"));
  EXPECT_EQ(awaitTask(store.load()), AiSettings(AiVendor::openai, "gpt-5.6-luna", false, "", false, ""));
}

TEST_F(AiSettingsStoreTest, ALegacyKeyCopyIsReturnedAndMovedIntoTheSecureStore) {
  struct Case {
    const char* name;
    std::optional<QString> secureValue;
    std::optional<QString> legacy;
    bool secureFails;
    std::optional<QString> expected;
    std::optional<QString> storedAfter;  // the secure entry afterwards
    bool legacyKept;
  };
  const Case cases[] = {
      {"secure entry wins", QStringLiteral("sk-new"), QStringLiteral("sk-old"), false, QStringLiteral("sk-new"),
       QStringLiteral("sk-new"), true},
      {"legacy only moves", std::nullopt, QStringLiteral(" sk-old \n"), false, QStringLiteral("sk-old"),
       QStringLiteral("sk-old"), false},
      {"empty secure entry", QString(), QStringLiteral("sk-old"), false, QStringLiteral("sk-old"),
       QStringLiteral("sk-old"), false},
      {"failing secure store keeps the copy", std::nullopt, QStringLiteral("sk-old"), true, QStringLiteral("sk-old"),
       std::nullopt, true},
      {"blank legacy copy", std::nullopt, QStringLiteral("   "), false, std::nullopt, std::nullopt, true},
      {"nothing", std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto secureStore = std::make_shared<InMemorySecureStore>();
    auto preferenceStore = std::make_shared<InMemoryPreferenceStore>();
    if (c.secureValue) awaitTask(secureStore->write(QStringLiteral("ai_api_key_anthropic"), *c.secureValue));
    if (c.legacy) preferenceStore->setString(QStringLiteral("ai_api_key_prefs_anthropic"), *c.legacy);
    if (c.secureFails) secureStore->failWith(QStringLiteral("keyring locked"));
    AiSettingsStore caseStore(secureStore, preferenceStore);

    EXPECT_EQ(awaitTask(caseStore.readApiKey(AiVendor::anthropic)), c.expected);

    secureStore->stopFailing();
    const auto entry = secureStore->entries().constFind(QStringLiteral("ai_api_key_anthropic"));
    const std::optional<QString> stored =
        entry == secureStore->entries().constEnd() ? std::nullopt : std::optional<QString>(*entry);
    EXPECT_EQ(stored, c.storedAfter);
    EXPECT_EQ(preferenceStore->contains(QStringLiteral("ai_api_key_prefs_anthropic")), c.legacyKept);
  }
}

TEST_F(AiSettingsStoreTest, ALegacySessionCopyIsReadAndMovedIntoTheSecureStore) {
  const QString json = QString::fromStdString(usableSession().toJson().dump());
  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), json);

  EXPECT_EQ(awaitTask(store.readChatGptSession()), usableSession());
  EXPECT_EQ(secure->entries().value(QStringLiteral("ai_chatgpt_session")), json);
  EXPECT_FALSE(preferences->contains(QStringLiteral("ai_chatgpt_session_prefs")));

  // With the secure store failing the copy is still read, and stays for the next read.
  auto failing = std::make_shared<InMemorySecureStore>();
  failing->failWith(QStringLiteral("keyring locked"));
  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), json);
  EXPECT_EQ(awaitTask(AiSettingsStore(failing, preferences).readChatGptSession()), usableSession());
  EXPECT_TRUE(preferences->contains(QStringLiteral("ai_chatgpt_session_prefs")));
}

TEST_F(AiSettingsStoreTest, SavesTheChoicesInThePreferenceStore) {
  awaitTask(store.saveVendorModel(AiVendor::openaiCompatible, QStringLiteral(" llama3.1 ")));
  awaitTask(store.saveBaseUrl(QStringLiteral("  http://127.0.0.1:11434/v1 \t")));
  EXPECT_EQ(preferences->getString(QStringLiteral("ai_vendor")), QStringLiteral("openaiCompatible"));
  EXPECT_EQ(preferences->getString(QStringLiteral("ai_model")), QStringLiteral(" llama3.1 "));
  EXPECT_EQ(preferences->getString(QStringLiteral("ai_compat_base_url")), QStringLiteral("http://127.0.0.1:11434/v1"));
  EXPECT_EQ(awaitTask(store.load()),
            AiSettings(AiVendor::openaiCompatible, " llama3.1 ", false, "http://127.0.0.1:11434/v1", false, ""));

  awaitTask(store.saveBaseUrl(QStringLiteral(" \n ")));
  EXPECT_FALSE(preferences->contains(QStringLiteral("ai_compat_base_url")));
  EXPECT_EQ(awaitTask(store.load()).baseUrl(), QString());
  EXPECT_TRUE(secure->entries().isEmpty());
}

TEST_F(AiSettingsStoreTest, ValuesThatCannotBeSentAsTheyAreAreRefusedAndNothingChanges) {
  storeNeighbours();
  awaitTask(secure->write(QStringLiteral("ai_api_key_gemini"), QStringLiteral("sk-previous")));
  preferences->setString(QStringLiteral("ai_compat_base_url"), QStringLiteral("http://127.0.0.1:11434/v1"));
  const auto messageOf = [](auto task) -> QString {
    try {
      awaitTask(std::move(task));
    } catch (const AppError& error) {
      return error.message();
    }
    return QStringLiteral("saved");
  };

  for (const QString& key : {QStringLiteral("sk-1\r\nX-Injected: 1"), QStringLiteral("\x01sk")}) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(messageOf(store.saveApiKey(AiVendor::gemini, key)), l10n::tr().enterApiKeyFirst());
  }
  for (const char* url : {"http://user:pw@127.0.0.1:11434/v1", "https://token@api.example.com/v1", " http://u@h/v1 "}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(messageOf(store.saveBaseUrl(QString::fromLatin1(url))), l10n::tr().enterValidUrl());
  }
  ChatGptSession forged(QStringLiteral("at-1"), QStringLiteral("rt-1"), 1'900'000'000'000,
                        QStringLiteral("acc-1\r\nX-Injected: 1"), {}, {});
  EXPECT_EQ(messageOf(store.saveChatGptSession(forged)), l10n::tr().chatgptTokenInvalid());

  EXPECT_EQ(secure->entries().value(QStringLiteral("ai_api_key_gemini")), QStringLiteral("sk-previous"));
  EXPECT_EQ(preferences->getString(QStringLiteral("ai_compat_base_url")), QStringLiteral("http://127.0.0.1:11434/v1"));
  expectNeighboursKept();
}

TEST_F(AiSettingsStoreTest, HasBaseUrlIgnoresBlanksAround) {
  EXPECT_TRUE(AiSettings(AiVendor::openaiCompatible, "", false, " http://h ", false, "").hasBaseUrl());
  EXPECT_FALSE(AiSettings(AiVendor::openaiCompatible, "", false, " \t\uFEFF", false, "").hasBaseUrl());
  EXPECT_FALSE(AiSettings(AiVendor::openaiCompatible, "", false, "", false, "").hasBaseUrl());
}

TEST_F(AiSettingsStoreTest, SavingTheSessionWritesItsJsonAndDropsTheLegacyCopy) {
  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), QStringLiteral("{\"old\":1}"));
  awaitTask(store.saveChatGptSession(usableSession(QStringLiteral("rt-2"))));
  EXPECT_EQ(awaitTask(store.readChatGptSession()), usableSession(QStringLiteral("rt-2")));
  EXPECT_FALSE(preferences->contains(QStringLiteral("ai_chatgpt_session_prefs")));

  preferences->setString(QStringLiteral("ai_chatgpt_session_prefs"), QStringLiteral("{\"old\":1}"));
  secure->failWith(QStringLiteral("keyring locked"));
  EXPECT_THROW(awaitTask(store.saveChatGptSession(usableSession(QStringLiteral("rt-3")))), SecureStoreError);
  secure->stopFailing();
  EXPECT_EQ(awaitTask(store.readChatGptSession()), usableSession(QStringLiteral("rt-2")));
  EXPECT_TRUE(preferences->contains(QStringLiteral("ai_chatgpt_session_prefs")));
}

// Against the real Secret Service (./test.sh runs a private, unlocked gnome-keyring). The entries go to
// a service name of their own, so a developer's stored keys are never touched.
TEST(AiSettingsStoreKeyring, SavesTrimmedKeyAndDeletesItWithABlankOne) {
  const bool testEnvironment = qEnvironmentVariableIsSet("TALLOWIN_TEST_ENV_ROOT");
  if (!QDBusConnection::sessionBus().isConnected()) {
    if (testEnvironment) FAIL() << "the test environment has no D-Bus session bus";
    GTEST_SKIP() << "no D-Bus session bus";
  }
  const QString service = QStringLiteral("Tallowin-test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
  auto keyring = std::make_shared<KeychainSecureStore>(service);
  auto preferences = std::make_shared<InMemoryPreferenceStore>();
  AiSettingsStore store(keyring, preferences);
  const QString key = AiSettingsStore::apiKeyKey(AiVendor::anthropic);

  awaitTask(store.saveApiKey(AiVendor::anthropic, QStringLiteral("  sk-ant-ünï-🔑 \n")));
  EXPECT_EQ(awaitTask(keyring->read(key)), std::optional<QString>(QStringLiteral("sk-ant-ünï-🔑")));

  awaitTask(store.saveApiKey(AiVendor::anthropic, QStringLiteral("   ")));
  EXPECT_EQ(awaitTask(keyring->read(key)), std::nullopt);
  EXPECT_NO_THROW(awaitTask(store.saveApiKey(AiVendor::anthropic, QString())));  // already gone
}

// A key and a session saved through one store object are read by a new one from the real keyring, and
// the preference file on disk holds none of their text.
TEST(AiSettingsStoreKeyring, SecretsReachTheKeyringOnlyAndOutliveTheStoreObject) {
  const bool testEnvironment = qEnvironmentVariableIsSet("TALLOWIN_TEST_ENV_ROOT");
  if (!QDBusConnection::sessionBus().isConnected()) {
    if (testEnvironment) FAIL() << "the test environment has no D-Bus session bus";
    GTEST_SKIP() << "no D-Bus session bus";
  }
  const QString service = QStringLiteral("Tallowin-test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
  const ChatGptSession session(QStringLiteral("at-secret-7731"), QStringLiteral("rt-secret-8842"), 1'900'000'000'000,
                               QStringLiteral("acc-9"), QString(), QStringLiteral("pro"));
  {
    AiSettingsStore writer(std::make_shared<KeychainSecureStore>(service),
                           std::make_shared<JsonPreferenceStore>(preferencesPath));
    awaitTask(writer.saveVendorModel(AiVendor::anthropic, QStringLiteral("claude-3-5-haiku-latest")));
    awaitTask(writer.saveApiKey(AiVendor::anthropic, QStringLiteral(" sk-ant-secret-5519 ")));
    awaitTask(writer.saveChatGptSession(session));
  }
  AiSettingsStore reader(std::make_shared<KeychainSecureStore>(service),
                         std::make_shared<JsonPreferenceStore>(preferencesPath));
  EXPECT_EQ(awaitTask(reader.readApiKey(AiVendor::anthropic)),
            std::optional<QString>(QStringLiteral("sk-ant-secret-5519")));
  EXPECT_EQ(awaitTask(reader.readChatGptSession()), session);
  EXPECT_EQ(awaitTask(reader.load()),
            AiSettings(AiVendor::anthropic, "claude-3-5-haiku-latest", true, "", true, QStringLiteral("Pro")));

  QFile file(preferencesPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray onDisk = file.readAll();
  EXPECT_TRUE(onDisk.contains("anthropic"));  // the file is the one written
  for (const QByteArray& secret : {QByteArray("sk-ant-secret-5519"), QByteArray("at-secret-7731"),
                                  QByteArray("rt-secret-8842")}) {
    EXPECT_FALSE(onDisk.contains(secret)) << secret.constData();
  }

  awaitTask(reader.saveApiKey(AiVendor::anthropic, QString()));
  awaitTask(reader.clearChatGptSession());
  EXPECT_EQ(awaitTask(reader.readChatGptSession()), std::nullopt);
}

}  // namespace
