#pragma once

#include "core/language/app_language.h"
#include "platform/preference_keys.h"

#include <QString>

#include <optional>

class PreferenceStore;

// The three language choices: interface (app), speech (stt) and AI output (ai). Each tag is unset or the
// tag of a row of AppLanguages. The speech and AI languages follow the interface language when unset,
// and the interface language follows the platform's locale.
class LocalePrefs {
 public:
  // Stored under preference_keys::kAppLocale, kSttLanguage and kAiOutputLanguage; an unset tag has no key.
  LocalePrefs() = default;
  LocalePrefs(std::optional<QString> appTag, std::optional<QString> sttTag, std::optional<QString> aiTag)
      : appTag_(std::move(appTag)), sttTag_(std::move(sttTag)), aiTag_(std::move(aiTag)) {}

  const std::optional<QString>& appTag() const { return appTag_; }
  const std::optional<QString>& sttTag() const { return sttTag_; }
  const std::optional<QString>& aiTag() const { return aiTag_; }

  // The interface language: the row of appTag, else the language of the platform's current locale.
  AppLanguage app() const;
  // The speech language: the row of sttTag, else app().
  AppLanguage stt() const;
  // The AI-output language: the row of aiTag, else app().
  AppLanguage ai() const;

  // Reads the three keys. A missing key, or a stored text that names no row (also an empty text), reads
  // as unset; the stored value is left as it is. Failures of the store reach the caller.
  static LocalePrefs load(const PreferenceStore& store);

  friend bool operator==(const LocalePrefs&, const LocalePrefs&) = default;

 private:
  std::optional<QString> appTag_;
  std::optional<QString> sttTag_;
  std::optional<QString> aiTag_;
};
