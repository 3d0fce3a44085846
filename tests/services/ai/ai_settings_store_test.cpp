#include "services/ai/ai_settings_store.h"

#include "platform/keychain_secure_store.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"

#include <QDBusConnection>
#include <QUuid>

#include <gtest/gtest.h>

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

}  // namespace
