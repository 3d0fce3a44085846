/*
 * Checks how stored language tags become the languages in effect for the interface, for speech and
 * for AI output. Most tests share one in-memory store with the code under test, so they can seed
 * raw entries, change them through the notifier and then look at what was stored. An unset choice
 * is resolved on reading: speech and AI output follow the interface language, which follows the
 * platform locale. The notifier writes to the store first and then publishes what it reads back.
 * The last test covers the current locales that are set through free functions instead of a store.
 */
#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"

#include "support/await.h"
#include "support/env_guard.h"
#include "support/in_memory_preference_store.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;
using test_support::PlatformLocaleGuard;

// GoogleTest builds a new fixture for each test, so a test starts with an empty store. The
// platform locale is pinned to Japanese so that the fallback results do not depend on the machine
// running the tests.
class LocalePrefsTest : public ::testing::Test {
 protected:
  // Shared ownership, because the notifier and the provider override hold the same store the test
  // inspects.
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  PlatformLocaleGuard platform{"ja_JP.UTF-8"};
};

TEST_F(LocalePrefsTest, LoadsOnlyTagsThatNameALanguage) {
  // One unusable entry per key; load must treat them as unset instead of throwing.
  store->setString("app_locale", "klingon");
  store->setString("stt_lang_pref", "");
  store->setBool("ai_output_lang_pref", true);  // not a text

  const LocalePrefs prefs = LocalePrefs::load(*store);

  // Equality looks at the choices, not at the resolved languages: the platform's "ja" shows up in
  // app(), stt() and ai() but never becomes a stored choice.
  EXPECT_EQ(prefs, LocalePrefs());
  EXPECT_EQ(prefs.app().tag, "ja");  // follows the platform
  EXPECT_EQ(prefs.stt().tag, "ja");
  EXPECT_EQ(prefs.ai().tag, "ja");
  EXPECT_EQ(store->getString("app_locale"), std::optional<QString>("klingon"));  // left as stored
}

TEST_F(LocalePrefsTest, SpeechAndAiLanguagesFollowTheInterfaceLanguage) {
  store->setString("app_locale", "de");
  store->setString("ai_output_lang_pref", "zh-Hant");
  const LocalePrefs prefs = LocalePrefs::load(*store);
  // appTag() is the choice as an optional, while app() is the language after the fallbacks.
  EXPECT_EQ(prefs.appTag(), std::optional<QString>("de"));
  EXPECT_EQ(prefs.app().tag, "de");
  EXPECT_EQ(prefs.stt().tag, "de");
  EXPECT_EQ(prefs.stt().sttCode, "de");
  EXPECT_EQ(prefs.ai().tag, "zh-Hant");
}

TEST_F(LocalePrefsTest, ChangesAreStoredThenReloaded) {
  auto notifier = std::make_shared<LocalePrefsNotifier>(store);
  awaitTask(notifier->setApp(QString("fr")));
  awaitTask(notifier->setStt(QString("ko")));
  // The arguments are the interface, speech and AI tags, in that order. The new state is in place
  // once the awaited task has ended.
  EXPECT_EQ(notifier->state(), LocalePrefs(QString("fr"), QString("ko"), std::nullopt));
  EXPECT_EQ(notifier->state().stt().sttCode, "ko");

  // Clearing a choice removes its key, so speech follows the interface language "fr" again instead
  // of "ko".
  awaitTask(notifier->setStt(std::nullopt));
  EXPECT_FALSE(store->contains("stt_lang_pref"));
  EXPECT_EQ(notifier->state().stt().tag, "fr");

  // An unknown tag is stored as given and reads as unset.
  awaitTask(notifier->setAi(QString("ZH-HANT")));
  EXPECT_EQ(store->getString("ai_output_lang_pref"), std::optional<QString>("ZH-HANT"));
  // Tags are matched with their case: "zh-Hant" is accepted from the store, "ZH-HANT" is not.
  EXPECT_FALSE(notifier->state().aiTag().has_value());
  EXPECT_EQ(notifier->state().ai().tag, "fr");
}

TEST_F(LocalePrefsTest, AStoreFailureReachesTheCallerAndKeepsTheState) {
  auto notifier = std::make_shared<LocalePrefsNotifier>(store);
  awaitTask(notifier->setApp(QString("es")));
  // From here on both writing and reading fail, which covers setApp() and reload() with one
  // setting.
  store->failWith("disk full");
  EXPECT_THROW(awaitTask(notifier->setApp(QString("de"))), PreferenceStoreError);
  EXPECT_THROW(awaitTask(notifier->reload()), PreferenceStoreError);
  // The failed change to "de" leaves no trace, since the state moves only after the store has
  // accepted the write.
  EXPECT_EQ(notifier->state().appTag(), std::optional<QString>("es"));
}

TEST_F(LocalePrefsTest, ProviderStartsUnsetUnlessTheEntryOverridesIt) {
  store->setString("app_locale", "hi");
  {
    rx::ProviderContainer container({preferenceStoreProvider.overrideWithValue(store)});
    // The provider does not read the store by itself: "hi" is stored, yet the state is unset.
    // Whoever creates the container has to load the preferences and pass them in as an override.
    EXPECT_EQ(container.read(localePrefsProvider), LocalePrefs());
  }
  rx::ProviderContainer container({
      preferenceStoreProvider.overrideWithValue(store),
      localePrefsOverride(LocalePrefs::load(*store)),
  });
  EXPECT_EQ(container.read(localePrefsProvider).app().tag, "hi");

  int changes = 0;
  // Selects the speech choice, not the speech language in effect. Setting the interface to "ar"
  // changes what stt() resolves to, but sttTag() stays empty, so the listener is not called.
  auto subscription = container.listen(localePrefsProvider.select([](const LocalePrefs& p) { return p.sttTag(); }),
                                       [&](const std::optional<QString>&) { ++changes; });
  awaitTask(container.read(localePrefsProvider.notifier)->setApp(QString("ar")));
  EXPECT_EQ(changes, 0);
  awaitTask(container.read(localePrefsProvider.notifier)->setStt(QString("ar")));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(container.read(localePrefsProvider), LocalePrefs(QString("ar"), QString("ar"), std::nullopt));
}

TEST_F(LocalePrefsTest, AReloadAfterDisposalIsDropped) {
  // Declared outside the block so that the notifier outlives the container that disposes it.
  std::shared_ptr<LocalePrefsNotifier> notifier;
  {
    rx::ProviderContainer container({preferenceStoreProvider.overrideWithValue(store)});
    notifier = container.read(localePrefsProvider.notifier);
  }
  store->setString("app_locale", "ko");
  EXPECT_NO_THROW(awaitTask(notifier->reload()));
  // The reload ends normally, but "ko" is not taken over because a disposed notifier keeps its
  // last state.
  EXPECT_EQ(notifier->state(), LocalePrefs());
}

TEST(CurrentLocales, FallBackToThePlatformLanguage) {
  PlatformLocaleGuard platform("zh_TW.UTF-8");
  setCurrentAppLocale(std::nullopt);
  // The region decides the script here: zh_TW becomes "zh" with "Hant".
  EXPECT_EQ(effectiveAppLocale(), AppLocale("zh", "Hant"));

  setCurrentAppLocale(AppLocale("de"));
  setCurrentAiOutputLocale(AppLocale("ja"));
  EXPECT_EQ(effectiveAppLocale(), AppLocale("de"));
  EXPECT_EQ(currentAiOutputLocale(), std::optional<AppLocale>(AppLocale("ja")));

  // The values live outside the test, so they are cleared, both for the check below and for tests
  // that run later.
  setCurrentAppLocale(std::nullopt);
  setCurrentAiOutputLocale(std::nullopt);
  {
    PlatformLocaleGuard swedish("sv_SE.UTF-8");
    // Swedish is not taken over as the interface language; English is the last fallback.
    EXPECT_EQ(effectiveAppLocale(), AppLocale("en"));
  }
}

}  // namespace
