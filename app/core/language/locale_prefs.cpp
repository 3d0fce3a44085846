/*
 * Reads the three language tags from the store and turns each into a table row, following the
 * fallbacks from speech and AI output to the interface language and on to the platform.
 */
#include "core/language/locale_prefs.h"

#include "core/language/app_languages.h"
#include "platform/preference_store.h"

namespace {

std::optional<QString> knownTag(const PreferenceStore& store, const char* key) {
  std::optional<QString> stored = store.getString(QString::fromLatin1(key));
  // Lets only tags of the table through, compared with case.
  if (!stored.has_value() || !AppLanguages::byTag(*stored).has_value()) return std::nullopt;
  return stored;
}

}  // namespace

AppLanguage LocalePrefs::app() const {
  if (auto language = AppLanguages::byTag(appTag_)) return *language;
  // Asked again on each call, so an unset choice follows a change of the platform's locale.
  return AppLanguages::resolve(AppLocale::platform());
}

AppLanguage LocalePrefs::stt() const {
  if (auto language = AppLanguages::byTag(sttTag_)) return *language;
  return app();
}

AppLanguage LocalePrefs::ai() const {
  if (auto language = AppLanguages::byTag(aiTag_)) return *language;
  return app();
}

LocalePrefs LocalePrefs::load(const PreferenceStore& store) {
  return LocalePrefs(knownTag(store, preference_keys::kAppLocale), knownTag(store, preference_keys::kSttLanguage),
                     knownTag(store, preference_keys::kAiOutputLanguage));
}
