#include "composition/startup/app_startup.h"

#include "core/language/app_languages.h"
#include "core/language/current_locales.h"
#include "core/language/locale_prefs.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/log_categories.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "features/recording/recording_activity.h"
#include "features/shell/pending_shared_audio.h"
#include "platform/platform_providers.h"
#include "platform/player/audio_playback_backend.h"
#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/net/trusted_roots.h"
#include "services/storage/app_data_root.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

namespace AppStartup {

void initialisePlayback() {
  AudioPlaybackBackend::setDisplayName(QStringLiteral("Tallowin"));
  AudioPlaybackBackend::initialise();
}

void finishPlayback() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  AudioPlaybackBackend::finish(std::chrono::seconds(2));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  QtTextToSpeechEngine::programEnds();
  QtTextToSpeechEngine::waitForThreads(std::max(left, std::chrono::milliseconds(0)));
}

void installTls() { TrustedRoots::loadInBackground(); }

std::vector<rx::Override> wiring() {
  return {
      dataRootProvider.overrideWith(
          [](rx::Ref&) -> std::shared_ptr<DataRoot> { return std::make_shared<AppDataRoot>(); }),
      // The router remembers a shared file as the pending import (the app shell reads and clears it).
      sharedFileSinkProvider.overrideWith([](rx::Ref& ref) -> AppRouter::SharedFileSink {
        rx::ProviderContainer* container = &ref.container();
        return [container](const QString& path) {
          container->read(pendingSharedAudioPathProvider.notifier)->set(path);
        };
      }),
      // Screens that wait for the end of a recording ask the recording feature's session.
      recordingUnderWayOverride(),
  };
}

namespace {

// Opens the store into `store` and loads the language preferences from it; a failure is logged and
// leaves the preferences unset (and `store` empty when the store itself did not open).
LocalePrefs loadLocalePrefs(const std::function<std::shared_ptr<PreferenceStore>()>& openStore,
                            std::shared_ptr<PreferenceStore>& store) {
  try {
    store = openStore();
    return LocalePrefs::load(*store);
  } catch (const std::exception& error) {
    qCWarning(lcLocale).noquote() << "[locale] loading language preferences failed: " + QString::fromUtf8(error.what());
    return LocalePrefs();
  }
}

}  // namespace

std::unique_ptr<rx::ProviderContainer> startContainer(
    const std::function<std::shared_ptr<PreferenceStore>()>& openStore, std::vector<rx::Override> first) {
  std::shared_ptr<PreferenceStore> store;
  LocalePrefs prefs = loadLocalePrefs(openStore, store);
  // The container takes the first override of a provider.
  std::vector<rx::Override> overrides = std::move(first);
  for (rx::Override& own : wiring()) overrides.push_back(std::move(own));
  overrides.push_back(localePrefsOverride(std::move(prefs)));
  // A store that opened is shared with everything else; one that did not is opened again on first use,
  // where its failure reaches the operation that needs it.
  if (store) overrides.push_back(preferenceStoreProvider.overrideWithValue(std::move(store)));
  return std::make_unique<rx::ProviderContainer>(std::move(overrides));
}

void useChosenInterfaceLanguage(const std::function<std::shared_ptr<PreferenceStore>()>& openStore) {
  std::shared_ptr<PreferenceStore> store;
  const LocalePrefs prefs = loadLocalePrefs(openStore, store);
  if (const auto language = AppLanguages::byTag(prefs.appTag())) setCurrentAppLocale(language->locale);
}

}  // namespace AppStartup
