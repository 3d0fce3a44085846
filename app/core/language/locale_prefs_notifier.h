#pragma once

#include "core/language/locale_prefs.h"
#include "core/rx/rx.h"
#include "platform/platform_providers.h"

#include <QCoroTask>

// Changes the language preferences: each change is written to the preference store first, then the
// preferences are loaded again and published as the new state, so the state always shows what the
// store holds after normalisation (an unknown tag reads as unset).
class LocalePrefsNotifier final : public rx::StateNotifier<LocalePrefs> {
 public:
  explicit LocalePrefsNotifier(std::shared_ptr<PreferenceStore> store, LocalePrefs initial = {});

  // Store the tag unchanged, or remove the key when there is none; then reload. A failure of the store
  // reaches the caller and the state keeps its previous value.
  QCoro::Task<void> setApp(std::optional<QString> tag);
  QCoro::Task<void> setStt(std::optional<QString> tag);
  QCoro::Task<void> setAi(std::optional<QString> tag);

  // Loads the preferences and publishes them; after the notifier was disposed the result is dropped.
  QCoro::Task<void> reload();

 private:
  QCoro::Task<void> write(QString key, std::optional<QString> tag);

  std::shared_ptr<PreferenceStore> store_;
};

// The language preferences. Starts with all three tags unset; the entry overrides it with the stored
// preferences (localePrefsOverride) before anything reads it.
extern const rx::StateNotifierProvider<LocalePrefsNotifier> localePrefsProvider;

// The start-up override of localePrefsProvider with preferences loaded before the container starts.
rx::Override localePrefsOverride(LocalePrefs loaded);
