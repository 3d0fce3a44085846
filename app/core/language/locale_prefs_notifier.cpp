/*
 * Writes a language choice to the store and publishes what the store then holds. The three setters
 * differ only in their key and share write(), which ends in reload(). The provider and its
 * start-up override build the same notifier, with empty or with loaded preferences.
 */
#include "core/language/locale_prefs_notifier.h"

LocalePrefsNotifier::LocalePrefsNotifier(std::shared_ptr<PreferenceStore> store, LocalePrefs initial)
    : StateNotifier(std::move(initial)), store_(std::move(store)) {}

QCoro::Task<void> LocalePrefsNotifier::setApp(std::optional<QString> tag) {
  return write(QString::fromLatin1(preference_keys::kAppLocale), std::move(tag));
}

QCoro::Task<void> LocalePrefsNotifier::setStt(std::optional<QString> tag) {
  return write(QString::fromLatin1(preference_keys::kSttLanguage), std::move(tag));
}

QCoro::Task<void> LocalePrefsNotifier::setAi(std::optional<QString> tag) {
  return write(QString::fromLatin1(preference_keys::kAiOutputLanguage), std::move(tag));
}

// Key and tag are taken by value, so they live in the coroutine's frame.
QCoro::Task<void> LocalePrefsNotifier::write(QString key, std::optional<QString> tag) {
  // Holds a shared reference for as long as the coroutine runs, so the notifier outlives a
  // suspension.
  const auto keepAlive = weak_from_this().lock();
  if (tag.has_value()) {
    store_->setString(key, *tag);
  } else {
    store_->remove(key);
  }
  // Reached only when the store call did not throw.
  co_await reload();
}

QCoro::Task<void> LocalePrefsNotifier::reload() {
  const auto keepAlive = weak_from_this().lock();
  LocalePrefs loaded = LocalePrefs::load(*store_);
  setState(std::move(loaded));  // dropped once the notifier is disposed
  co_return;
}

rx::Override localePrefsOverride(LocalePrefs loaded) {
  // The factory keeps its own copy of the preferences and gives each notifier it builds a copy of
  // that.
  return localePrefsProvider.overrideWith([loaded = std::move(loaded)](rx::Ref& ref) {
    return std::make_shared<LocalePrefsNotifier>(ref.watch(preferenceStoreProvider), loaded);
  });
}

const rx::StateNotifierProvider<LocalePrefsNotifier> localePrefsProvider(
    "localePrefsProvider",
    [](rx::Ref& ref) { return std::make_shared<LocalePrefsNotifier>(ref.watch(preferenceStoreProvider)); });
