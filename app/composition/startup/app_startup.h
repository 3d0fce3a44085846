#pragma once

#include "core/rx/rx.h"

#include <functional>
#include <memory>
#include <vector>

class PreferenceStore;

// The start-up of the application code, step by step; each step waits for the one before.
namespace AppStartup {

// Names the audio playback back end "Tallowin" and initialises it.
void initialisePlayback();
// At the end of the run, after the service container has gone: gives the released players and read-aloud
// engines two seconds together to close their audio output, then leaves any that wait for a speech or
// sound server that does not answer.
void finishPlayback();

// Installs the trusted-roots override of every HTTP client, its certificates read off the UI thread
// (never fails; logs "[tls] ...").
void installTls();

// What the layers below receive from here: the data root of the platform's folders, the router's sink
// for shared files, which fills the pending shared audio path, and the recording feature's answer to
// whether a recording is under way.
std::vector<rx::Override> wiring();

// Loads the three language preferences from the store and starts the service container with them
// already in place. A store that cannot be read does not stop the application (the data wipe that
// would repair it must stay reachable): the failure is logged as "[locale] ..." and the container
// starts with the three tags unset. The container holds the wiring above.
// `openStore` opens the preference store (opening reads the stored file). `first` come before all of
// that and so replace those providers.
std::unique_ptr<rx::ProviderContainer> startContainer(
    const std::function<std::shared_ptr<PreferenceStore>()>& openStore, std::vector<rx::Override> first = {});

// Puts the interface language the user chose into effect without starting the container (for a copy
// that stops before it): the stored choice, else the platform's language. A store that cannot be read
// is logged as "[locale] ..." and leaves the platform's language in effect.
void useChosenInterfaceLanguage(const std::function<std::shared_ptr<PreferenceStore>()>& openStore);

}  // namespace AppStartup
