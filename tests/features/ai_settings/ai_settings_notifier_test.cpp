// The AI settings state: each write goes through the real AiSettingsStore (the test keyring) and is read
// back; the guards before the first load; the device-code poll against a loopback sign-in server.

#include "ai_settings_fixture.h"

#include "features/ai_settings/providers/ai_settings_state_error.h"
#include "support/qt_printers.h"

namespace ai_settings_test {
namespace {

// Drives the settings notifier over a real store and checks the outcome in the state it publishes
// and, in several tests, in the keyring or preferences underneath. Most tests put a vendor, model
// or key in storage, wait until settings() holds a value, and only then call the notifier, because
// writes made before the first load fail or do nothing. The last test but one builds its own
// notifier to cover that early phase. Where a call must publish nothing, countPublications
// subscribes first and the count is compared afterwards.
class AiSettingsNotifierTest : public AiSettingsTest {
 protected:
  // Counts the values the provider publishes from now on.
  int publishedCount() const { return published_; }
  // Call this after the first load has finished, or that load's own value is counted too. The
  // count is not set back to zero, so it covers all calls made after it.
  void countPublications() {
    subscription_ = container->listen(aiSettingsProvider, [this](const rx::AsyncValue<AiSettings>&) { ++published_; });
  }
  // The callback writes to published_ through this, so the subscription is replaced by an empty
  // one before the base class takes its own state down.
  void TearDown() override {
    subscription_ = rx::Subscription();
    AiSettingsTest::TearDown();
  }

 private:
  int published_ = 0;
  rx::Subscription subscription_;
};

TEST_F(AiSettingsNotifierTest, TheSameVendorKeepsItsModelAnotherVendorTakesItsDefault) {
  choose(AiVendor::openai, QStringLiteral("my-model"));
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  const auto settingsNotifier = notifier();

  // "my-model" is no vendor default, so falling back to the default when the same vendor is chosen
  // again would show here.
  awaitTask(settingsNotifier->setVendor(AiVendor::openai));
  EXPECT_EQ(settings()->model(), QStringLiteral("my-model"));

  struct Case {
    AiVendor vendor;
    QString model;
  };
  // The cases run in sequence on one notifier, so each one switches away from the vendor before
  // it, the first from openai with "my-model".
  for (const Case& c : {Case{AiVendor::anthropic, "claude-3-5-haiku-latest"}, Case{AiVendor::openaiCompatible, ""},
                        Case{AiVendor::chatgptSubscription, "gpt-5.5"}}) {
    awaitTask(settingsNotifier->setVendor(c.vendor));
    EXPECT_EQ(settings()->vendor(), c.vendor);
    EXPECT_EQ(settings()->model(), c.model);
    EXPECT_EQ(preferences->value(QLatin1String(preference_keys::kAiModel)), PreferenceValue(c.model));
  }
}

// Publication counts tell a skipped write from one that stores the same value and reloads: the
// model alone would look alike in both.
TEST_F(AiSettingsNotifierTest, AnEmptyModelWritesNothingAndDoesNotReload) {
  choose(AiVendor::gemini, QStringLiteral("gemini-1.5-pro"));
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  countPublications();
  const auto settingsNotifier = notifier();

  awaitTask(settingsNotifier->setModel(QString()));
  EXPECT_EQ(publishedCount(), 0);
  EXPECT_EQ(settings()->model(), QStringLiteral("gemini-1.5-pro"));

  awaitTask(settingsNotifier->setModel(QStringLiteral(" spaced ")));  // stored as given
  // Still the same counter: 0 after the empty model, 1 after this write, so one write publishes
  // once.
  EXPECT_EQ(publishedCount(), 1);
  EXPECT_EQ(settings()->model(), QStringLiteral(" spaced "));
}

TEST_F(AiSettingsNotifierTest, KeysArePerVendorAndBlanksDeleteThem) {
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  storeKey(AiVendor::gemini, QStringLiteral("sk-g"));
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  const auto settingsNotifier = notifier();
  // A key is stored, but for gemini; hasApiKey answers for the selected vendor, openai.
  EXPECT_FALSE(settings()->hasApiKey());

  // The key is trimmed before it is stored, unlike a model name: "  sk-o \n" is read back as
  // "sk-o".
  awaitTask(settingsNotifier->setApiKey(QStringLiteral("  sk-o \n")));
  EXPECT_TRUE(settings()->hasApiKey());
  EXPECT_EQ(awaitTask(settingsNotifier->readApiKey()), QStringLiteral("sk-o"));

  awaitTask(settingsNotifier->setVendor(AiVendor::anthropic));
  EXPECT_FALSE(settings()->hasApiKey());
  EXPECT_EQ(awaitTask(settingsNotifier->readApiKey()), std::nullopt);
  awaitTask(settingsNotifier->setVendor(AiVendor::gemini));
  EXPECT_TRUE(settings()->hasApiKey());

  // Only whitespace is left after typing, so the entry is deleted instead of a blank key being
  // stored. That affects gemini, the selected vendor, and leaves openai's "sk-o" in place.
  awaitTask(settingsNotifier->setApiKey(QStringLiteral(" \t ")));
  EXPECT_FALSE(settings()->hasApiKey());
  EXPECT_EQ(storedKey(AiVendor::gemini), std::nullopt);
  EXPECT_EQ(storedKey(AiVendor::openai), QStringLiteral("sk-o"));

  // clearApiKey acts on the selected vendor, so openai has to be chosen again first.
  awaitTask(settingsNotifier->setVendor(AiVendor::openai));
  awaitTask(settingsNotifier->clearApiKey());
  EXPECT_FALSE(settings()->hasApiKey());
  EXPECT_EQ(storedKey(AiVendor::openai), std::nullopt);
}

TEST_F(AiSettingsNotifierTest, TheBaseUrlIsStoredTrimmedAndABlankOneRemoved) {
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  const auto settingsNotifier = notifier();
  awaitTask(settingsNotifier->setBaseUrl(QStringLiteral("  http://10.0.0.2/v1 ")));
  EXPECT_EQ(settings()->baseUrl(), QStringLiteral("http://10.0.0.2/v1"));
  awaitTask(settingsNotifier->setBaseUrl(QStringLiteral("   ")));
  EXPECT_EQ(settings()->baseUrl(), QString());
  // The preference entry itself is gone; the state turns the missing entry into an empty string.
  EXPECT_FALSE(preferences->value(QLatin1String(preference_keys::kAiCompatBaseUrl)).has_value());
}

TEST_F(AiSettingsNotifierTest, AFailedWriteReachesTheCallerAndKeepsTheState) {
  // The failing store goes in before the first load so that the notifier works with it. It fails
  // only from failWith on, which lets the load succeed.
  const auto failing = useFailingSecureStore();
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  const auto settingsNotifier = notifier();
  // A copy, not a reference into the state, so that the comparison after the failed write means
  // something.
  const AiSettings before = *settings();
  failing->failWith(QStringLiteral("keyring locked"));
  EXPECT_THROW(awaitTask(settingsNotifier->setApiKey(QStringLiteral("sk-o"))), std::exception);
  EXPECT_EQ(*settings(), before);
}

TEST_F(AiSettingsNotifierTest, BeforeTheFirstLoadKeysFailAndOtherWritesDoNothing) {
  // A notifier whose load has not run: what the screen meets while the first load is still running.
  auto unloaded = std::make_shared<AiSettingsNotifier>(std::make_shared<AiSettingsStore>(secure, preferences),
                                                       preferences, AiSignInOptions{port, clock, sleeper});
  ASSERT_EQ(unloaded->current(), nullptr);
  // Caught by hand rather than with EXPECT_THROW because the message is checked as well;
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    awaitTask(unloaded->setApiKey(QStringLiteral("sk-o")));
    ADD_FAILURE() << "stored a key";
  } catch (const AiSettingsStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().settingsNotLoaded());
  }
  EXPECT_THROW(awaitTask(unloaded->clearApiKey()), AiSettingsStateError);
  awaitTask(unloaded->setVendor(AiVendor::gemini));
  awaitTask(unloaded->setModel(QStringLiteral("m")));
  awaitTask(unloaded->setBaseUrl(QStringLiteral("http://10.0.0.2/v1")));
  EXPECT_EQ(awaitTask(unloaded->readApiKey()), std::nullopt);
  unloaded->cancelChatGptLogin();  // no sign-in in progress: nothing happens
  EXPECT_TRUE(preferences->keys().contains(QLatin1String(preference_keys::kChatGptSignInServerUrl)));
  EXPECT_FALSE(preferences->value(QLatin1String(preference_keys::kAiVendor)).has_value());
  EXPECT_FALSE(preferences->value(QLatin1String(preference_keys::kAiCompatBaseUrl)).has_value());
  // Every vendor is checked, since a key filed under the wrong one would otherwise go unnoticed.
  for (const AiVendor owner : kAllAiVendors) EXPECT_EQ(storedKey(owner), std::nullopt);
  EXPECT_EQ(unloaded->current(), nullptr);
}

TEST_F(AiSettingsNotifierTest, ADeviceCodePollStoresTheSessionOnlyOnceConfirmed) {
  ASSERT_TRUE(waitUntil([&] { return settings().has_value(); }));
  const auto settingsNotifier = notifier();
  // The sign-in server confirms at the second poll: the first returns false and publishes nothing,
  // the second returns true and the session becomes usable.
  confirmAtPoll = 2;
  const ChatGptDeviceCode code = awaitTask(settingsNotifier->startChatGptDeviceLogin());
  EXPECT_EQ(code.userCode, QStringLiteral("WXYZ-7788"));
  EXPECT_EQ(code.verificationUrl, signIn.url(QStringLiteral("/codex/device")));
  countPublications();

  EXPECT_FALSE(awaitTask(settingsNotifier->pollChatGptDeviceLogin(code)));
  EXPECT_EQ(publishedCount(), 0);
  EXPECT_FALSE(settings()->chatgptSessionUsable());

  EXPECT_TRUE(awaitTask(settingsNotifier->pollChatGptDeviceLogin(code)));
  EXPECT_TRUE(settings()->chatgptSessionUsable());
  // Only the start is compared, as the label may carry more than the address.
  EXPECT_TRUE(settings()->chatgptAccountLabel().startsWith(QStringLiteral("a@b.example")));

  awaitTask(settingsNotifier->logoutChatGpt());
  EXPECT_FALSE(settings()->chatgptSessionUsable());
  // Read from the store, so that signing out is shown to remove the saved session and not just to
  // change the state.
  EXPECT_FALSE(awaitTask(store->readChatGptSession()).has_value());
}

}  // namespace
}  // namespace ai_settings_test
