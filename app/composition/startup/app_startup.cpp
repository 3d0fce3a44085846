#include "composition/startup/app_startup.h"

#include "core/log_categories.h"
#include "core/language/locale_prefs.h"
#include "core/language/locale_prefs_notifier.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "features/sharing/pending_shared_audio.h"
#include "platform/platform_providers.h"
#include "platform/player/audio_playback_backend.h"
#include "services/storage/app_data_root.h"
#include "services/net/windows_tls.h"

#include <QDebug>

namespace AppStartup {

void initialisePlayback() {
  AudioPlaybackBackend::setDisplayName(QStringLiteral("Tallowin"));
  AudioPlaybackBackend::initialise();
}

void installTls() { WindowsTls::install(); }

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
  };
}

std::unique_ptr<rx::ProviderContainer> startContainer(
    const std::function<std::shared_ptr<PreferenceStore>()>& openStore) {
  std::shared_ptr<PreferenceStore> store;
  LocalePrefs prefs;
  try {
    store = openStore();
    prefs = LocalePrefs::load(*store);
  } catch (const std::exception& error) {
    qCWarning(lcLocale).noquote() << "[locale] loading language preferences failed: " + QString::fromUtf8(error.what());
  }
  std::vector<rx::Override> overrides = wiring();
  overrides.push_back(localePrefsOverride(std::move(prefs)));
  // A store that opened is shared with everything else; one that did not is opened again on first use,
  // where its failure reaches the operation that needs it.
  if (store) overrides.push_back(preferenceStoreProvider.overrideWithValue(std::move(store)));
  return std::make_unique<rx::ProviderContainer>(std::move(overrides));
}

}  // namespace AppStartup
