// Start-up of the application code: the language preferences are loaded into the container, a store
// that cannot be read does not stop the start, and the root view's state follows the interface and
// AI-output languages (not the speech language), which `l10n::tr()` then follows.

#include "composition/startup/app_startup.h"
#include "composition/startup/penwick_app.h"

#include "core/language/current_locales.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "features/recording/recording_session_notifier.h"
#include "features/shell/pending_shared_audio.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/l10n.h"
#include "models/recording_activity.h"
#include "platform/platform_providers.h"
#include "platform/player/audio_playback_backend.h"
#include "services/storage/app_data_root.h"

#include "support/await.h"
#include "support/env_guard.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/recording_session_rig.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;

namespace {

// The tests compare the address of this result with that of `l10n::tr()`, so they check that the
// very same table object is in use, not merely one with equal texts.
const AppLocalizations& tableOf(const char* language, const char* script = "") {
  return lookupAppLocalizations(AppLocale(QString::fromLatin1(language), QString::fromLatin1(script)));
}

// The current interface and AI-output locales outlive a test's container and root view, so the
// tear-down unsets both; otherwise "de" set by one test would still hold in the next.
class StartupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setCurrentAppLocale(std::nullopt);
    setCurrentAiOutputLocale(std::nullopt);
  }
};

}  // namespace

// The preferences are read right after `startContainer` returns, with nothing awaited in between,
// so the load has to be finished by then.
TEST_F(StartupTest, StoredLanguagesAreInPlaceBeforeAnythingReadsThem) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  store->setString(QString::fromLatin1(preference_keys::kAppLocale), QStringLiteral("ja"));
  store->setString(QString::fromLatin1(preference_keys::kSttLanguage), QStringLiteral("nope"));
  auto container = AppStartup::startContainer([store] { return store; });

  const LocalePrefs prefs = container->read(localePrefsProvider);
  EXPECT_EQ(prefs.appTag(), QStringLiteral("ja"));
  EXPECT_EQ(prefs.sttTag(), std::nullopt);  // a tag that names no language reads as unset
  EXPECT_EQ(container->read(preferenceStoreProvider).get(), store.get());
}

TEST_F(StartupTest, AnUnreadablePreferenceStoreIsLoggedAndTheStartGoesOn) {
  auto store = std::make_shared<InMemoryPreferenceStore>();
  store->setString(QString::fromLatin1(preference_keys::kAppLocale), QStringLiteral("ja"));
  // The failure is switched on only after "ja" is stored, so the default preferences read below
  // come from the failed load and not from an empty store.
  store->failWith(QStringLiteral("disk on fire"));
  auto log = std::make_unique<test_support::LogCapture>();
  auto container = AppStartup::startContainer([store] { return store; });
  // Ending the capture here limits it to the warnings of the start. `warnings()` is static and is
  // read after the capture object is gone.
  log.reset();
  const QStringList& capturedWarnings = test_support::LogCapture::warnings();

  // An assertion that ends the test, because `first()` below needs a list with an element.
  ASSERT_EQ(capturedWarnings.size(), 1);
  EXPECT_TRUE(capturedWarnings.first().startsWith(QStringLiteral("[locale] ")));
  EXPECT_TRUE(capturedWarnings.first().contains(QStringLiteral("disk on fire")));
  EXPECT_EQ(container->read(localePrefsProvider), LocalePrefs());

  // The root view can be built, and later changes still reach the caller as errors.
  PenwickApp app(*container);
  // The constructor does the first build itself, so the count starts at 1 and not at 0.
  EXPECT_EQ(app.buildCount(), 1);
  // The store still fails. The start logs that and goes on, but a change asked for by the user
  // must report it: the exception comes out through `awaitTask`.
  EXPECT_THROW(awaitTask(container->read(localePrefsProvider.notifier)->setApp(QStringLiteral("de"))),
               std::exception);
}

TEST_F(StartupTest, APreferenceStoreThatCannotOpenStillStartsTheApplication) {
  auto log = std::make_unique<test_support::LogCapture>();
  // Here the factory itself throws, so there is no store at all, unlike a store that opens and
  // then fails to read. The return type is spelled out because a body that only throws would be
  // deduced as returning void.
  auto container = AppStartup::startContainer([]() -> std::shared_ptr<PreferenceStore> {
    throw PreferenceStoreError(QStringLiteral("The settings could not be read: denied"));
  });
  log.reset();
  const QStringList& capturedWarnings = test_support::LogCapture::warnings();
  ASSERT_EQ(capturedWarnings.size(), 1);
  EXPECT_EQ(container->read(localePrefsProvider), LocalePrefs());
}

// The back end's state is read through static functions, so this test needs no container.
TEST_F(StartupTest, PlaybackBackEndIsNamedAndInitialised) {
  AppStartup::initialisePlayback();
  EXPECT_EQ(AudioPlaybackBackend::displayName(), QStringLiteral("Tallowin"));
  EXPECT_TRUE(AudioPlaybackBackend::isInitialised());
}

// `platformLocale` becomes the value of LC_ALL; `language` and `script` name the text table
// expected for it, with an empty script where the table has none.
struct PlatformCase {
  const char* platformLocale;
  const char* language;
  const char* script;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.platformLocale; }

// Takes the parameter from `WithParamInterface` because `TestWithParam` would bring in a second
// `::testing::Test` base. The locale tear-down is inherited.
class StartupPlatformLocale : public StartupTest, public ::testing::WithParamInterface<PlatformCase> {};

TEST_P(StartupPlatformLocale, WithoutAStoredLanguageTheInterfaceFollowsThePlatform) {
  const auto& c = GetParam();
  // Set before the container and the root view exist, as they look at the platform's language
  // while being built. LC_ALL outranks LANG and the other LC_ variables, so the settings of the
  // machine do not decide the result.
  test_support::EnvGuard lcAll("LC_ALL", QByteArray(c.platformLocale));
  auto store = std::make_shared<InMemoryPreferenceStore>();
  auto container = AppStartup::startContainer([store] { return store; });
  PenwickApp app(*container);
  EXPECT_EQ(&l10n::tr(), &tableOf(c.language, c.script));
}

// A Chinese name without a script is decided by its region: TW and HK give the "Hant" table, CN
// the plain "zh" one. "pt_PT" gets the one "pt" table, and "sv_SE", which has no table, gets
// English.
INSTANTIATE_TEST_SUITE_P(Cases, StartupPlatformLocale,
                         ::testing::Values(PlatformCase{"zh_TW.UTF-8", "zh", "Hant"},
                                           PlatformCase{"zh_HK.UTF-8", "zh", "Hant"},
                                           PlatformCase{"zh_CN.UTF-8", "zh", ""},
                                           PlatformCase{"sv_SE.UTF-8", "en", ""},
                                           PlatformCase{"pt_PT.UTF-8", "pt", ""}));

TEST_F(StartupTest, OnlyTheInterfaceAndAiLanguagesRebuildTheRootView) {
  // Swedish has no table, so the platform's choice is English on every machine, both before a
  // language is set and after it is cleared.
  test_support::EnvGuard lcAll("LC_ALL", QByteArray("sv_SE.UTF-8"));
  auto store = std::make_shared<InMemoryPreferenceStore>();
  auto container = AppStartup::startContainer([store] { return store; });
  PenwickApp app(*container);
  auto notifier = container->read(localePrefsProvider.notifier);
  ASSERT_EQ(app.buildCount(), 1);
  EXPECT_EQ(&l10n::tr(), &tableOf("en"));

  // Each change is awaited before the count is read. The counts add up over the test: 1 from the
  // constructor, still 1 after the speech language, 2 after "de", 3 after "zh-Hant".
  awaitTask(notifier->setStt(QStringLiteral("ja")));
  EXPECT_EQ(app.buildCount(), 1) << "a speech-language change must not rebuild the root view";

  awaitTask(notifier->setApp(QStringLiteral("de")));
  EXPECT_EQ(app.buildCount(), 2);
  EXPECT_EQ(currentAppLocale(), AppLocale(QStringLiteral("de")));
  EXPECT_EQ(&l10n::tr(), &tableOf("de"));
  EXPECT_EQ(app.localeTag(), QStringLiteral("de"));

  awaitTask(notifier->setAi(QStringLiteral("zh-Hant")));
  EXPECT_EQ(app.buildCount(), 3);
  EXPECT_EQ(currentAiOutputLocale(), AppLocale(QStringLiteral("zh"), QStringLiteral("Hant")));

  awaitTask(notifier->setApp(QStringLiteral("ar")));
  EXPECT_TRUE(app.rightToLeft());

  // Clearing the interface language unsets the current locale: the platform decides again.
  awaitTask(notifier->setApp(std::nullopt));
  // Unset is not the same as English: the current locale holds no value, while `tr()` arrives at
  // the English table by way of "sv_SE".
  EXPECT_EQ(currentAppLocale(), std::nullopt);
  EXPECT_EQ(&l10n::tr(), &tableOf("en"));
  EXPECT_FALSE(app.rightToLeft());
}

// None of these tests builds a `PenwickApp` or stores a language, so they take a temporary
// directory as their base instead of the locale tear-down.
class StartupWiring : public test_support::TempDirTest {};

TEST_F(StartupWiring, TheApplicationsRouterFillsThePendingSharedAudioPath) {
  const QString audio = tempPath(QStringLiteral("lecture.m4a"));
  {
    // The inner scope closes the file, so its content is written out before the router is given
    // the path.
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
  }
  auto container = AppStartup::startContainer([] { return std::make_shared<InMemoryPreferenceStore>(); });
  const auto router = container->read(appRouterProvider);
  // The router is handed a file URL but ends at "/lectures"; the file itself travels through the
  // provider, as a plain local path.
  router->go(QUrl::fromLocalFile(audio).toString());
  EXPECT_EQ(router->location(), QStringLiteral("/lectures"));
  // The path is not there yet when `go` returns. It is filled in later, which is why the next line
  // has to wait for it.
  EXPECT_EQ(container->read(pendingSharedAudioPathProvider), std::nullopt);
  ASSERT_TRUE(test_support::waitUntil([&] { return container->read(pendingSharedAudioPathProvider).has_value(); }));
  EXPECT_EQ(container->read(pendingSharedAudioPathProvider), audio);
}

TEST_F(StartupWiring, TheDataRootIsThePlatformsResolvedOne) {
  auto container = AppStartup::startContainer([] { return std::make_shared<InMemoryPreferenceStore>(); });
  // The cast gives null for any other kind of data root, such as the fixed one the next test puts
  // in.
  EXPECT_NE(std::dynamic_pointer_cast<AppDataRoot>(container->read(dataRootProvider)), nullptr);
}

TEST_F(StartupWiring, WhetherARecordingIsUnderWayIsTheRecordingSessionsAnswer) {
  test_support::RecordingSessionRig rig(tempPath());
  std::vector<rx::Override> first = rig.overrides();
  // Added to the rig's overrides so that the data root lies in this test's temporary directory as
  // well.
  first.push_back(dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(tempPath())));
  auto container =
      AppStartup::startContainer([] { return std::make_shared<InMemoryPreferenceStore>(); }, std::move(first));
  // No session: none is built to answer.
  EXPECT_FALSE(container->read(recordingUnderWayProvider)());
  // Asks with `exists`, since reading the session provider would itself build the session and
  // spoil the check.
  EXPECT_FALSE(container->exists(recordingSessionProvider));

  const std::shared_ptr<AppDatabase> database = container->read(databaseProvider);
  // The database must be initialised before the statement below: an UPDATE changes rows that exist
  // and adds none.
  awaitTask(container->future(databaseInitProvider));
  awaitTask(database->customStatement(QStringLiteral("UPDATE usage_quotas SET used_minutes = 0, total_minutes = 1000000")));
  // Held to the end of the test, so the session has a listener throughout.
  const rx::Subscription keep = container->listen(recordingSessionProvider, [](const RecordingSessionState&) {});
  const std::shared_ptr<RecordingSessionNotifier> session = container->read(recordingSessionProvider.notifier);
  awaitTask(session->start(std::nullopt));
  awaitTask(session->toggleRecording());
  // Toggling a started session pauses it, and a paused recording still counts as under way.
  ASSERT_EQ(session->state().status, RecordingSessionStatus::paused);
  EXPECT_TRUE(container->read(recordingUnderWayProvider)());
  awaitTask(session->stop());
  // The session provider still has its listener here, so the answer comes from the session's
  // status and not from whether a session exists.
  EXPECT_FALSE(container->read(recordingUnderWayProvider)());
}
